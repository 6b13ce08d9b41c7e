// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_selection.h"

#include <algorithm>
#include <cmath>

#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// The name trimmed, with the unit in parentheses only when it has one: a name "Bus " with unit "V"
// gives "Bus (V)".
QString NameAndUnit(const ChannelTable& channels, int channel) {
  const ChannelRecord& record = channels[static_cast<std::size_t>(channel)];
  QString text = FromLogText(record.Name).trimmed();
  if (!record.Unit.empty()) text += QStringLiteral(" (") + FromLogText(record.Unit) + QStringLiteral(")");
  return text;
}

}  // namespace

// Replaces the whole selection with this one channel.
void ChartSelection::Select(int channel) { m_channels = {channel}; }

bool ChartSelection::Contains(int channel) const {
  return std::find(m_channels.begin(), m_channels.end(), channel) != m_channels.end();
}

// Returns the reason when the toggle is refused, and nothing when it is done. A removal always
// leaves one channel. An addition is refused only when the chosen channels already use two
// distinct units and the new unit is neither of them. With V and A chosen, another V channel is
// added, but a C channel is refused.
std::optional<QString> ChartSelection::Toggle(const ChannelTable& channels, int channel) {
  if (Contains(channel)) {
    if (m_channels.size() == 1) return QStringLiteral("The chart shows one channel at the least.");
    // One erase is enough: an addition first checks Contains, so a channel is never held twice.
    m_channels.erase(std::find(m_channels.begin(), m_channels.end(), channel));
    return std::nullopt;
  }
  // The chosen channels' distinct units, each kept once in first-seen order.
  std::vector<std::string> units;
  for (const int c : m_channels) {
    const std::string& unit = channels[static_cast<std::size_t>(c)].Unit;
    if (std::find(units.begin(), units.end(), unit) == units.end()) units.push_back(unit);
  }
  const std::string& unit = channels[static_cast<std::size_t>(channel)].Unit;
  // With fewer than two units, any new unit still fits on the second axis.
  if (units.size() >= 2 && std::find(units.begin(), units.end(), unit) == units.end()) {
    QStringList shown;
    for (const int c : m_channels) shown << NameAndUnit(channels, c);
    // The sun sensors' readings have no unit: an axis of their own all the same.
    const bool unitless = std::any_of(m_channels.begin(), m_channels.end(),
                                      [&](int c) { return channels[static_cast<std::size_t>(c)].Unit.empty(); }) ||
                          unit.empty();
    return QStringLiteral("The chart has two value axes, each for one unit") +
           (unitless ? QStringLiteral(" (the sun sensors' readings, which have none, count as one)") : QString()) +
           QStringLiteral(", and both are taken by ") + shown.join(QStringLiteral(", ")) + QStringLiteral(". ") +
           NameAndUnit(channels, channel) + QStringLiteral(" needs a third.");
  }
  m_channels.push_back(channel);
  return std::nullopt;
}

// True only if the on-board time axis shows every chosen channel; an empty selection gives true.
bool ChartSelection::OnBoardTimePossible() const {
  return std::all_of(m_channels.begin(), m_channels.end(),
                     [](int c) { return AxisShowsChannel(ChartAxis::kOnBoardTime, c); });
}

// Falls back to frame numbers while a chosen channel lacks on-board time. m_axis itself is kept,
// so the axis comes back once the selection allows it.
ChartAxis ChartSelection::ShownAxis() const {
  return m_axis == ChartAxis::kOnBoardTime && !OnBoardTimePossible() ? ChartAxis::kFrameNumber : m_axis;
}

// A shared source of times comes first. Otherwise the own list is made on first use and extended
// on every call to cover frames added since.
const std::vector<double>& ChartSelection::ReceptionTimesOf(const FrameStore& frames) {
  if (m_shared_times) return m_shared_times();
  if (!m_reception_times) m_reception_times.emplace();
  ExtendReceptionTimes(frames, *m_reception_times);
  return *m_reception_times;
}

void ChartSelection::BuildSeries(const FrameStore& frames, std::vector<ChartSeries>& series) {
  const ChartAxis axis = ShownAxis();
  // The old series are moved out so their buffers can be reused. The new list follows the
  // selection's order.
  std::vector<ChartSeries> old = std::move(series);
  series.clear();
  for (const int channel : m_channels) {
    const auto same = std::find_if(old.begin(), old.end(), [&](const ChartSeries& one) {
      // Kept only while not stale, for the same channel and axis, and built from no more frames
      // than the store now holds. A store that has shrunk forces a rebuild.
      return !m_stale && one.channel == channel && one.axis == axis && one.store_frames <= frames.size();
    });
    if (same != old.end()) {
      // Kept, with the frames added since (a followed log grows).
      const std::vector<double>* times = axis == ChartAxis::kReceptionTime ? &ReceptionTimesOf(frames) : nullptr;
      ExtendSeries(frames, times, *same);
      series.push_back(std::move(*same));
      old.erase(same);
      continue;
    }
    // Built into the memory of a series no longer shown, where there is one.
    ChartSeries built;
    // Takes the last unused old series. Its content is rebuilt by the free BuildSeries.
    if (!old.empty()) {
      built = std::move(old.back());
      old.pop_back();
    }
    const std::vector<double>* times = axis == ChartAxis::kReceptionTime ? &ReceptionTimesOf(frames) : nullptr;
    nevo::BuildSeries(frames, channel, axis, times, built);
    series.push_back(std::move(built));
  }
  // Cleared only after a full pass, so the next build can keep series again.
  m_stale = false;
}

QString ChartSelection::EmptyText(const Pass& state, const std::vector<ChartSeries>& series) const {
  // No frame count at all means nothing was loaded; zero means a loaded but empty log.
  if (!state.FrameCount()) return QStringLiteral("No log loaded");
  if (*state.FrameCount() == 0) return QStringLiteral("The log holds no frames");
  std::size_t left_out = 0;
  for (const ChartSeries& one : series) left_out += one.left_out;
  // Points were dropped for lack of a reception time.
  if (left_out > 0) return QStringLiteral("No frame of this kind has a reception time in its prefix");
  // Channels below kFirstAnalogChannel count as sensor channels.
  const bool any_sensor = std::any_of(m_channels.begin(), m_channels.end(), [](int c) { return c < kFirstAnalogChannel; });
  const bool any_analog = std::any_of(m_channels.begin(), m_channels.end(), [](int c) { return c >= kFirstAnalogChannel; });
  if (any_sensor && any_analog) return QStringLiteral("No frames in this log");
  return any_analog ? QStringLiteral("No analog frames in this log") : QStringLiteral("No sensor frames in this log");
}

std::optional<double> ChartSelection::MarkerX(const FrameStore& frames, std::size_t n) {
  if (n < 1 || n > frames.size()) return std::nullopt;
  switch (ShownAxis()) {
    case ChartAxis::kFrameNumber:
      return static_cast<double>(n);
    case ChartAxis::kOnBoardTime:
      // Analog frames give no marker on this axis.
      if (frames.IsAnalog(n)) return std::nullopt;
      return frames.TimeStamp(n);
    case ChartAxis::kReceptionTime: {
      // n counts from 1, hence n - 1. A NaN entry means the frame has no reception time, so no
      // marker.
      const double x = ReceptionTimesOf(frames)[n - 1];
      if (std::isnan(x)) return std::nullopt;
      return x;
    }
  }
  return std::nullopt;
}

}  // namespace nevo
