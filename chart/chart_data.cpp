// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/chart_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "telemetry/reception_time.h"
#include "telemetry/text_encoding.h"
#include "telemetry/value_text.h"

namespace nevo {

namespace {

// Time axes count in seconds, so these are the seconds in a minute, an hour and a day.
constexpr double kMinute = 60, kHour = 3600, kDay = 86400;

// Round steps of time, from a second to a day; longer spans count days.
constexpr std::array<double, 17> kTimeSteps = {1,          2,         5,         10,       15,       30,
                                               kMinute,    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute,
                                               30 * kMinute, kHour,   2 * kHour,   3 * kHour,  6 * kHour,
                                               12 * kHour};

// The ticks of step inside [low, high].
Ticks TicksOf(double low, double high, double step) {
  Ticks ticks;
  ticks.step = step;
  // The first multiple of step at or above low; the 1e-9 keeps a low that rounding has put just
  // above a multiple from skipping it. For low 3, high 17 and step 5 this gives 5.
  ticks.first = std::ceil(low / step - 1e-9) * step;
  // Ticks from first through high: floor((17 - 5) / 5) + 1 = 3, namely 5, 10 and 15. The max gives
  // zero when first lies beyond high.
  ticks.count = std::max(0, static_cast<int>(std::floor((high - ticks.first) / step + 1e-9)) + 1);
  return ticks;
}

// The largest step from the candidates that still gives min_count ticks.
template <typename Steps>
Ticks LargestStep(double low, double high, int min_count, const Steps& steps) {
  // Steps must ascend. Starting from the smallest step gives a result even when no step reaches
  // min_count. The loop stops at the first step with too few ticks: over 0 to 100 with at least 4
  // ticks, 50 gives 3, so 20 is kept.
  Ticks best = TicksOf(low, high, steps.front());
  for (const double step : steps) {
    const Ticks ticks = TicksOf(low, high, step);
    if (ticks.count < min_count) break;
    best = ticks;
  }
  return best;
}

Ticks TimeTicks(double low, double high, int min_count) {
  std::vector<double> steps(kTimeSteps.begin(), kTimeSteps.end());
  // After the fixed steps up to 12 hours come 1, 2 and 5 times each power of ten of days, from 1
  // day to 5e7 days: 24 more steps.
  for (double days = 1; days <= 1e7; days *= 10) {
    for (const double factor : {1.0, 2.0, 5.0}) steps.push_back(days * factor * kDay);
  }
  return LargestStep(low, high, min_count, steps);
}

}  // namespace

bool AxisShowsChannel(ChartAxis axis, int channel) {
  // Analog channels have no on-board time axis; every channel shows on the other axes.
  return axis != ChartAxis::kOnBoardTime || channel < kFirstAnalogChannel;
}

std::vector<double> ReceptionTimes(const FrameStore& frames) {
  std::vector<double> times;
  ExtendReceptionTimes(frames, times);
  return times;
}

void ExtendReceptionTimes(const FrameStore& frames, std::vector<double>& times) {
  // Only the first call makes room for all: later ones add a few frames.
  if (times.empty()) times.reserve(frames.size());
  // Starts after the frames already covered, so repeated calls only add new frames. times[n-1]
  // belongs to frame n, and a frame without a reception time gets NaN so that later frames keep
  // their places.
  for (std::size_t n = times.size() + 1; n <= frames.size(); ++n) {
    const std::optional<std::int64_t> time = ReceptionTime(frames.Prefix(n));
    times.push_back(time ? static_cast<double>(*time) : std::numeric_limits<double>::quiet_NaN());
  }
}

ChartSeries BuildSeries(const FrameStore& frames, int channel, ChartAxis axis,
                        const std::vector<double>* reception_times) {
  ChartSeries series;
  BuildSeries(frames, channel, axis, reception_times, series);
  return series;
}

void BuildSeries(const FrameStore& frames, int channel, ChartAxis axis, const std::vector<double>* reception_times,
                 ChartSeries& series) {
  series.channel = channel;
  series.axis = axis;
  // A store_frames of zero makes ExtendSeries start again from frame 1.
  series.store_frames = 0;
  series.points.clear();
  series.left_out = 0;
  const bool analog_channel = channel >= kFirstAnalogChannel;
  // An analog channel has a point per analog frame at most, and any other channel one per
  // remaining frame, so the reservation fits either kind.
  series.points.reserve(analog_channel ? frames.ChartAnalogCount() : frames.size() - frames.ChartAnalogCount());
  ExtendSeries(frames, reception_times, series);
}

void ExtendSeries(const FrameStore& frames, const std::vector<double>* reception_times, ChartSeries& series) {
  const std::size_t first = series.store_frames + 1;
  // Updated before the early return, so a series whose axis hides its channel still counts all
  // frames as seen and does not rescan them.
  series.store_frames = frames.size();
  if (!AxisShowsChannel(series.axis, series.channel) || first > frames.size()) return;
  const std::size_t old_points = series.points.size();
  const ChartAxis axis = series.axis;
  frames.ForEachChartValue(
      series.channel, series.channel >= kFirstAnalogChannel,
      [&](std::size_t n, double value) {
        double x = static_cast<double>(n);
        if (axis == ChartAxis::kReceptionTime) {
          // Frames past the end of the time list, or with a NaN time, are left out of the line and
          // only counted.
          x = reception_times != nullptr && n <= reception_times->size() ? (*reception_times)[n - 1]
                                                                         : std::numeric_limits<double>::quiet_NaN();
          if (std::isnan(x)) {
            ++series.left_out;
            return;
          }
        } else if (axis == ChartAxis::kOnBoardTime) {
          x = frames.TimeStamp(n);
        }
        const SensorRepair repair = frames.Repair(n);
        // Only the kFailed55 and kFailed54 repairs mark a point as repaired.
        series.points.push_back({x, value, static_cast<std::uint32_t>(n),
                                 repair == SensorRepair::kFailed55 || repair == SensorRepair::kFailed54});
      },
      first);
  // Times may run backwards (a reset clock, logs of several stations): the
  // line is drawn in the order of time.
  const auto by_x = [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; };
  const auto added = series.points.begin() + static_cast<std::ptrdiff_t>(old_points);
  // Checks only from the last old point onward: if the new points are in order and none comes
  // before the old end, no sort is needed. stable_sort keeps frame order among points with equal
  // x.
  if (!std::is_sorted(added == series.points.begin() ? added : added - 1, series.points.end(), by_x)) {
    std::stable_sort(series.points.begin(), series.points.end(), by_x);
  }
}

Ticks NumberTicks(double low, double high, int min_count, bool whole) {
  // An empty, reversed or NaN range becomes a span of 1, so the logarithm below has a positive
  // argument.
  if (!(high > low)) high = low + 1;
  std::vector<double> steps;
  // Candidates are 1, 2 and 5 times powers of ten, from about a thousandth of the span up to ten
  // times it. For 0 to 37 they run from 0.01 to 200.
  const double smallest = std::pow(10.0, std::floor(std::log10((high - low) / 1000)));
  for (double power = smallest; power <= (high - low) * 10; power *= 10) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      // For whole numbers, steps below 1 are dropped.
      if (!whole || power * factor >= 1) steps.push_back(power * factor);
    }
  }
  if (steps.empty()) steps.push_back(1);
  return LargestStep(low, high, min_count, steps);
}

Ticks AxisTicks(ChartAxis axis, double low, double high, int min_count) {
  switch (axis) {
    case ChartAxis::kFrameNumber:
      return NumberTicks(low, high, min_count, true);
    case ChartAxis::kReceptionTime:
    case ChartAxis::kOnBoardTime:
      return TimeTicks(low, high, min_count);
  }
  // Reached only by an axis value outside the cases above.
  return NumberTicks(low, high, min_count);
}

std::string NumberLabel(double value, double step) {
  // As many decimals as the step has, and no "-0".
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  // A value within a millionth of a step of zero prints as 0, so -1e-12 at step 0.01 gives "0.00".
  if (std::fabs(value) < step * 1e-6) value = 0;
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

std::string TickLabel(ChartAxis axis, double value, const Ticks& ticks) {
  switch (axis) {
    case ChartAxis::kFrameNumber:
      return NumberLabel(value, ticks.step);
    case ChartAxis::kReceptionTime: {
      const auto seconds = static_cast<std::int64_t>(std::llround(value));
      // With steps of a day or more, ticks show the date alone.
      if (ticks.step >= kDay) return FormatReceptionTime(seconds, TimeDetail::kDate);
      const std::string text = FormatReceptionTime(seconds, ticks.step >= kMinute ? TimeDetail::kMinutes : TimeDetail::kSeconds);
      // The time of day, with the date only where a day begins.
      const bool midnight = seconds % static_cast<std::int64_t>(kDay) == 0;
      return midnight ? text : text.substr(11);
    }
    case ChartAxis::kOnBoardTime:
      return FormatTimeStamp(std::llround(value));
  }
  return {};
}

// Non-finite input gives a default ValueRange.
ValueRange NiceValueRange(double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high)) return {};
  if (low == high) {
    // One value: an axis of round ticks around it.
    const double room = low == 0 ? 1 : std::pow(10.0, std::floor(std::log10(std::fabs(low))));
    low -= room;
    high += room;
  }
  // Four to ten ticks, the first and last at the ends.
  Ticks ticks = NumberTicks(low, high, 4);
  ValueRange range;
  // The ends move outward to whole steps, and the count is worked out again from them. For 3 to 17
  // the step is 2, so the range is 2 to 18 with 9 ticks.
  range.low = std::floor(low / ticks.step + 1e-9) * ticks.step;
  range.high = std::ceil(high / ticks.step - 1e-9) * ticks.step;
  ticks.first = range.low;
  ticks.count = static_cast<int>(std::llround((range.high - range.low) / ticks.step)) + 1;
  range.ticks = ticks;
  return range;
}

std::span<const ChartPoint> PointsInView(std::span<const ChartPoint> points, double first, double last) {
  const auto by_x = [](const ChartPoint& p, double x) { return p.x < x; };
  // points must be sorted by x. nextafter makes the end the first point beyond last, so a point
  // exactly at last stays inside.
  auto begin = std::lower_bound(points.begin(), points.end(), first, by_x);
  auto end = std::lower_bound(begin, points.end(), std::nextafter(last, HUGE_VAL), by_x);
  // One point more on each side, so the line runs on to the edges of the view. For points at x 1
  // to 10 and a view of 3.5 to 6, the span covers x 3 to 7.
  if (begin != points.begin()) --begin;
  if (end != points.end()) ++end;
  return {begin, end};
}

std::vector<ChartPoint> DecimateMinMax(std::span<const ChartPoint> points, int columns) {
  // Up to two points per column are returned unchanged, as a copy.
  if (columns <= 0 || points.size() <= 2 * static_cast<std::size_t>(columns)) {
    return std::vector<ChartPoint>(points.begin(), points.end());
  }
  const double first = points.front().x;
  const double span = points.back().x - first;
  // Points map to columns by their x. A span of zero puts every point in column 0, which gives at
  // most two points out.
  const double per_column = span > 0 ? columns / span : 0;
  std::vector<ChartPoint> out;
  out.reserve(2 * static_cast<std::size_t>(columns) + 2);
  std::size_t i = 0;
  while (i < points.size()) {
    const auto column = static_cast<long>((points[i].x - first) * per_column);
    std::size_t low = i, high = i, j = i + 1;
    for (; j < points.size() && static_cast<long>((points[j].x - first) * per_column) == column; ++j) {
      if (points[j].value < points[low].value) low = j;
      if (points[j].value > points[high].value) high = j;
    }
    // Each column keeps its lowest and highest points, and the earlier one goes first so that x
    // stays in order.
    out.push_back(points[std::min(low, high)]);
    if (low != high) out.push_back(points[std::max(low, high)]);
    i = j;
  }
  return out;
}

std::optional<ChartPoint> NearestPoint(std::span<const ChartPoint> points, double x) {
  if (points.empty()) return std::nullopt;
  const auto after = std::lower_bound(points.begin(), points.end(), x,
                                      [](const ChartPoint& p, double value) { return p.x < value; });
  // An x before the first point or after the last gives that end point.
  if (after == points.begin()) return *after;
  if (after == points.end()) return points.back();
  const auto before = after - 1;
  // A tie goes to the earlier point: with points at 10 and 20, x = 15 gives 10.
  return x - before->x <= after->x - x ? *before : *after;
}

std::string HoverPlace(const ChartPoint& point, ChartAxis axis) {
  std::string text = "frame " + std::to_string(point.frame);
  if (axis == ChartAxis::kReceptionTime) {
    text += ", " + FormatReceptionTime(std::llround(point.x), TimeDetail::kSeconds) + " UTC";
  } else if (axis == ChartAxis::kOnBoardTime) {
    text += ", on-board " + FormatTimeStamp(std::llround(point.x));
  }
  return text;
}

std::string HoverValue(const ChannelTable& channels, int channel, const ChartPoint& point) {
  std::string text = ChannelValueText(channel, point.value);
  const std::string& unit = channels[static_cast<std::size_t>(channel)].Unit;
  // Units are kept in Windows-1252 and converted to UTF-8 for display.
  if (!unit.empty()) text += " " + Windows1252ToUtf8(unit);
  if (point.repaired) text += " (repaired line)";
  return text;
}

std::string HoverText(const ChannelTable& channels, int channel, const ChartPoint& point, ChartAxis axis) {
  return HoverPlace(point, axis) + ": " + HoverValue(channels, channel, point);
}

CursorReadout CursorText(const ChannelTable& channels, ChartAxis axis, const std::vector<CursorSample>& samples,
                         bool several_series) {
  CursorReadout readout;
  const auto name = [&](int channel) {
    std::string text = Windows1252ToUtf8(channels[static_cast<std::size_t>(channel)].Name);
    const auto last = text.find_last_not_of(' ');
    text.erase(last == std::string::npos ? 0 : last + 1);
    // If a name is all spaces, the erase leaves it empty, find_first_not_of gives npos, and min
    // turns that into size, so substr returns an empty string without throwing.
    return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
  };
  // Two or more samples from the same frame share one header with the frame and time, and each
  // line then gives only the name and value.
  const bool one_frame = samples.size() > 1 && std::all_of(samples.begin(), samples.end(), [&](const CursorSample& s) {
                           return s.point.frame == samples.front().point.frame;
                         });
  if (one_frame) readout.header = HoverPlace(samples.front().point, axis);
  for (const CursorSample& sample : samples) {
    if (one_frame) {
      readout.lines.push_back(name(sample.channel) + ": " + HoverValue(channels, sample.channel, sample.point));
    } else if (several_series) {
      // With several series, each line gives its place and value followed by the channel's name;
      // with a single series, the name is left off.
      readout.lines.push_back(HoverText(channels, sample.channel, sample.point, axis) + "  " + name(sample.channel));
    } else {
      readout.lines.push_back(HoverText(channels, sample.channel, sample.point, axis));
    }
  }
  return readout;
}

}  // namespace nevo
