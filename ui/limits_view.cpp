// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/limits_view.h"

#include "telemetry/limits/limit_watch.h"
#include "telemetry/pass.h"
#include "telemetry/reception_time.h"
#include "ui/alarms_model.h"
#include "ui/alarms_panel.h"
#include "ui/channel_panel.h"

namespace nevo {

// The model is a child of this object and the panel a child of the window; the panel's FrameChosen
// is passed straight on.
LimitsView::LimitsView(QWidget* window, const Pass& pass, ChannelPanel& panel,
                       std::function<void(const QString&, const QString&)> notify)
    : QObject(window),
      m_pass(pass),
      m_channels(panel),
      m_notify(std::move(notify)),
      m_model(new AlarmsModel(this)),
      m_panel(new AlarmsPanel(window, *m_model)) {
  connect(m_panel, &AlarmsPanel::FrameChosen, this, &LimitsView::FrameChosen);
}

void LimitsView::Apply(const Limits& limits) {
  m_limits = limits;
  // Clearing m_told lets every red violation be announced again under the new limits.
  m_told = {};
  m_model->Reset(m_pass, limits);
  m_panel->ShowLimitsSet(AnyLimits(limits));
  // The frame already shown is judged again against the new limits.
  ShowFrame(m_shown);
}

void LimitsView::Grew() {
  // Extend returns only the rows added since the last call.
  for (const AlarmRow& row : m_model->Extend(m_pass)) {
    bool& told = m_told[static_cast<std::size_t>(row.event.channel)];
    // Returning within a limit clears the flag, so red, red, within, red gives two notifications.
    if (row.event.state == LimitState::kWithin) told = false;
    // Yellow states are never announced, and a red one only once until it clears.
    if (!IsRed(row.event.state) || told) continue;
    told = true;
    ChannelTable channels;
    InitChannels(channels);
    QString text = QStringLiteral("Frame ") + QString::number(row.frame);
    // The reception time is left out when the frame has none.
    if (row.received != kNoReceptionTime) {
      text += QStringLiteral(", ") +
              QString::fromStdString(FormatReceptionTime(row.received, TimeDetail::kSeconds)) + QStringLiteral(" UTC");
    }
    text += QStringLiteral(": ") + QString::fromStdString(LimitEventText(channels, m_limits, row.event));
    if (m_notify) m_notify(QStringLiteral("A red limit was passed"), text);
  }
}

void LimitsView::ShowFrame(std::size_t frame) {
  m_shown = frame;
  std::array<LimitState, kChannelCount> states{};
  std::array<QString, kChannelCount> words;
  // Frame 0, a frame past the end, or no limits leaves every state at its default and every word
  // empty, which clears the boxes' marks.
  if (frame != 0 && frame <= m_pass.Frames.size() && AnyLimits(m_limits)) {
    const FrameRecord record = m_pass.Frames[frame];
    // Only the channels the frame carries stand against their limits.
    const int first = record.Analog ? kFirstAnalogChannel : 0;
    const int end = record.Analog ? kChannelCount : kFirstAnalogChannel;
    for (int c = first; c < end; ++c) {
      const std::optional<ChannelLimits>& limits = m_limits[static_cast<std::size_t>(c)];
      if (!limits) continue;
      const LimitState state = limits->StateOf(record.Values[static_cast<std::size_t>(c)]);
      states[static_cast<std::size_t>(c)] = state;
      // Words are built only for channels that are not within their limits.
      if (state != LimitState::kWithin) {
        words[static_cast<std::size_t>(c)] =
            QString::fromStdString(LimitStateWords(m_limits, {c, state, LimitState::kWithin, 0}));
      }
    }
  }
  m_channels.ShowLimitStates(states, words);
}

std::array<std::uint64_t, kChannelCount> LimitsView::Onsets() const { return m_model->Onsets(); }

}  // namespace nevo
