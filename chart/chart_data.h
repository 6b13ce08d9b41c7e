// SPDX-License-Identifier: GPL-3.0-or-later
// What the channel chart shows, worked out without widgets: the series of
// a channel on each kind of x axis, round ticks and their labels, the value
// range, the thinning of a million points to the pixels that show them,
// and the readout of a point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/memory_blocks.h"

namespace nevo {

// What the chart's x axis shows.
enum class ChartAxis {
  kFrameNumber,    // the frame's number in the log
  kReceptionTime,  // the prefix "yyyymmddhhmmss:" as seconds since 1970, UTC
  kOnBoardTime,    // the sensor frame's own time stamp, in seconds
};

struct ChartPoint {
  double x;             // on the chart's axis
  double value;
  std::uint32_t frame;  // counted from 1
  // A sensor line that lost digits, which the decoder filled with zeros:
  // its value is no real reading.
  bool repaired = false;
};

// A long series in huge pages where the system has them: a million points
// then cost a few page faults, not thousands.
using ChartPoints = std::vector<ChartPoint, HugePageAllocator<ChartPoint>>;

struct ChartSeries {
  int channel = 0;
  ChartAxis axis = ChartAxis::kFrameNumber;
  std::size_t store_frames = 0;  // the frames in the store when it was built
  ChartPoints points;  // in the order of x
  // Frames of the channel's kind that have no place on the axis (no
  // reception time in their prefix).
  std::size_t left_out = 0;
};

// Whether the axis can show a channel: on-board time exists only for the
// sensor channels.
[[nodiscard]] bool AxisShowsChannel(ChartAxis axis, int channel);

// Every frame's reception time, or NaN where its prefix gives none; worked
// out once a load, when the reception-time axis is first asked for.
[[nodiscard]] std::vector<double> ReceptionTimes(const FrameStore& frames);
// Adds the times of the frames after the first times.size(), which a
// followed log has added since.
void ExtendReceptionTimes(const FrameStore& frames, std::vector<double>& times);

// One point per frame that carries the channel, as the chart counts kinds
// (an "analog" in any letter case makes an analog frame). reception_times
// is needed for the reception-time axis only.
[[nodiscard]] ChartSeries BuildSeries(const FrameStore& frames, int channel, ChartAxis axis,
                                      const std::vector<double>* reception_times = nullptr);
// The same into series, whose memory is used again: a million points a
// switch would otherwise each time be new memory the system must clear.
void BuildSeries(const FrameStore& frames, int channel, ChartAxis axis, const std::vector<double>* reception_times,
                 ChartSeries& series);
// Adds the frames stored since series was built (a log that grows).
void ExtendSeries(const FrameStore& frames, const std::vector<double>* reception_times, ChartSeries& series);

// Ticks at round places: first, first + step, ... (count of them).
struct Ticks {
  double first = 0;
  double step = 1;
  int count = 0;
  [[nodiscard]] double At(int i) const { return first + step * i; }
};

// Round ticks inside [low, high] at least min_count apart: steps of 1, 2 or
// 5 times a power of ten for numbers (whole steps for frame numbers), and
// whole seconds, minutes, hours or days for times.
[[nodiscard]] Ticks AxisTicks(ChartAxis axis, double low, double high, int min_count = 4);
[[nodiscard]] Ticks NumberTicks(double low, double high, int min_count = 4, bool whole = false);
// The label of a tick, the same for every user: "120", "12:30:00"
// (reception time, with the date where the step is a day or more),
// "13d 06:00:00" (on-board time).
[[nodiscard]] std::string TickLabel(ChartAxis axis, double value, const Ticks& ticks);
[[nodiscard]] std::string NumberLabel(double value, double step);

// The value axis for samples from low to high: widened to round ticks at
// both ends, so the same samples always give the same axis.
struct ValueRange {
  double low = 0;
  double high = 1;
  Ticks ticks;
};
[[nodiscard]] ValueRange NiceValueRange(double low, double high);

// The points with x in [first, last], with one more on each side so that a
// line runs to the edges. Points must be in the order of x.
[[nodiscard]] std::span<const ChartPoint> PointsInView(std::span<const ChartPoint> points, double first, double last);

// At most two points per pixel column: the smallest and the largest value
// of the points in the column, in order, so that no spike disappears.
[[nodiscard]] std::vector<ChartPoint> DecimateMinMax(std::span<const ChartPoint> points, int columns);

// The point whose x is nearest to x (a real sample, never an
// interpolation); none when there are none. Points in the order of x.
[[nodiscard]] std::optional<ChartPoint> NearestPoint(std::span<const ChartPoint> points, double x);

// What hovering a point shows: "frame 21: 5.055 V", the value written as the
// channel's value box writes it; on a time axis with the time too ("frame
// 21, 2008-05-13 12:10:30 UTC: 5.055 V", "frame 3, on-board 01d 00:00:30:
// 30"), and "(repaired line)" after the value of a repaired line.
[[nodiscard]] std::string HoverText(const ChannelTable& channels, int channel, const ChartPoint& point,
                                    ChartAxis axis = ChartAxis::kFrameNumber);
// Its two halves: where the point is ("frame 21, 2008-05-13 12:10:30 UTC")
// and what it reads ("5.055 V (repaired line)").
[[nodiscard]] std::string HoverPlace(const ChartPoint& point, ChartAxis axis);
[[nodiscard]] std::string HoverValue(const ChannelTable& channels, int channel, const ChartPoint& point);

// The cursor's readout of one sample per series, one line each. A chart of
// one series reads as HoverText; of several, each line names its series:
// where all samples are of one frame, that frame once in a header and
// "Battery Input: 5.055 V" below it, otherwise "frame 21: 5.055 V  Battery
// Input" (sensor and analog frames are never the same).
struct CursorSample {
  int channel = 0;
  ChartPoint point;
};
struct CursorReadout {
  std::string header;               // empty: none
  std::vector<std::string> lines;  // one per sample, in their order
};
[[nodiscard]] CursorReadout CursorText(const ChannelTable& channels, ChartAxis axis,
                                       const std::vector<CursorSample>& samples, bool several_series);

}  // namespace nevo
