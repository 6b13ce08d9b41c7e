// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/chart_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "telemetry/frame_decoder.h"
#include "telemetry/load/log_decoder.h"
#include "tests/support/sample_lines.h"
#include "tests/chart/mixed_log.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

// Frame numbers in the order BuildSeries put its points, which is the order the cases compare.
std::vector<std::uint32_t> Frames(const ChartSeries& series) {
  std::vector<std::uint32_t> frames;
  for (const ChartPoint& point : series.points) frames.push_back(point.frame);
  return frames;
}

// The x of each point, in the same order, to check where each frame was placed on the axis.
std::vector<double> Xs(const ChartSeries& series) {
  std::vector<double> xs;
  for (const ChartPoint& point : series.points) xs.push_back(point.x);
  return xs;
}

// AxisTicks chooses count places; TickLabel formats each one using the whole Ticks. The step then
// decides the format, such as "12:00" against "12:00:00" below.
std::vector<std::string> TickTexts(ChartAxis axis, double low, double high) {
  const Ticks ticks = AxisTicks(axis, low, high);
  std::vector<std::string> texts;
  for (int i = 0; i < ticks.count; ++i) texts.push_back(TickLabel(axis, ticks.At(i), ticks));
  return texts;
}

constexpr double kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC

// Each axis: which frames, where, and what is left out.
TEST(ChartSeries, OnEachAxis) {
  const test::TempDir dir;
  const std::string log = dir / "pass.txt";
  test::WriteFile(log, test::kMixedLog);
  Pass state;
  InitChannels(state.Channels);
  LoadSettings settings;
  settings.write_report = false;
  // The report is off so that loading writes no report file beside the log.
  ASSERT_TRUE(LoadTelemetryFile(state, log, settings).ok());
  const FrameStore& frames = state.Frames;
  // Reception times are worked out once for the whole store and passed by pointer to each
  // reception-time series.
  const std::vector<double> times = ReceptionTimes(frames);
  const struct {
    int channel;
    ChartAxis axis;
    std::vector<std::uint32_t> frames;
    std::vector<double> xs;
    std::size_t left_out;
  } cases[] = {
      {0, ChartAxis::kFrameNumber, {1, 3, 5}, {1, 3, 5}, 0},
      // Lower-case "analog" is charted with the analog frames.
      {12, ChartAxis::kFrameNumber, {2, 4}, {2, 4}, 0},
      {0, ChartAxis::kReceptionTime, {1, 5}, {kNoon, kNoon + 120}, 1},
      {12, ChartAxis::kReceptionTime, {2, 4}, {kNoon + 30, kNoon + 90}, 0},
      // In the order of time, not of frames.
      {0, ChartAxis::kOnBoardTime, {3, 1, 5}, {60, 100, 120}, 0},
      {12, ChartAxis::kOnBoardTime, {}, {}, 0},
  };
  // The trace names channel and axis, because both loop variables vary from case to case.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << ", axis " << static_cast<int>(c.axis));
    const ChartSeries series = BuildSeries(frames, c.channel, c.axis, &times);
    EXPECT_EQ(Frames(series), c.frames);
    EXPECT_EQ(Xs(series), c.xs);
    // left_out counts frames that have a value but no place on the axis. Channel 0's frame 3 has
    // no reception time, so it is left out once.
    EXPECT_EQ(series.left_out, c.left_out);
  }
  // No times are passed for the frame-number axis; channel 7's first value there must come out as
  // -0.5.
  EXPECT_DOUBLE_EQ(BuildSeries(frames, 7, ChartAxis::kFrameNumber).points.front().value, -0.5);
  // The analog channel 12 has no on-board time, which matches its empty on-board series above.
  EXPECT_FALSE(AxisShowsChannel(ChartAxis::kOnBoardTime, 12));
  EXPECT_TRUE(AxisShowsChannel(ChartAxis::kOnBoardTime, 11));
}

// At least four labels, at round places, the same for everyone.
TEST(ChartTicks, AreRoundAndEnough) {
  using Labels = std::vector<std::string>;
  const struct {
    ChartAxis axis;
    double low, high;
    Labels labels;
  } cases[] = {
      {ChartAxis::kFrameNumber, 1, 124, {"20", "40", "60", "80", "100", "120"}},
      {ChartAxis::kFrameNumber, 1, 9, {"2", "4", "6", "8"}},
      {ChartAxis::kOnBoardTime, 86400, 90000,
       {"01d 00:00:00", "01d 00:15:00", "01d 00:30:00", "01d 00:45:00", "01d 01:00:00"}},
      {ChartAxis::kReceptionTime, kNoon, kNoon + 3570, {"12:00", "12:15", "12:30", "12:45"}},
      {ChartAxis::kReceptionTime, kNoon, kNoon + 50, {"12:00:00", "12:00:15", "12:00:30", "12:00:45"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TickTexts(c.axis, c.low, c.high), c.labels) << c.low << " to " << c.high;
  }
  // Even a range of a million frames is kept to five labels.
  EXPECT_EQ(TickTexts(ChartAxis::kFrameNumber, 1, 1000000).size(), 5u);
  // A range of several days is labelled by date. Its first label falls on the midnight twelve
  // hours before kNoon.
  EXPECT_EQ(TickTexts(ChartAxis::kReceptionTime, kNoon - 43200, kNoon + 5 * 86400).front(), "2008-05-13");
}

// The value range is widened outward to round ticks, even when low equals high, and still gets 4
// to 11 ticks.
TEST(ChartValueRange, HasRoundTicksAtBothEnds) {
  for (const auto& [low, high] : {std::pair{-20.25, 36.9}, std::pair{0.0, 0.0}, std::pair{41.51, 41.53},
                                  std::pair{-3.0, -3.0}}) {
    SCOPED_TRACE(testing::Message() << low << " to " << high);
    const ValueRange range = NiceValueRange(low, high);
    EXPECT_TRUE(range.low <= low && range.high >= high);
    EXPECT_TRUE(range.ticks.count >= 4 && range.ticks.count <= 11) << range.ticks.count;
    EXPECT_DOUBLE_EQ(range.ticks.At(0), range.low);
    // The last tick is compared with a tolerance, since it is built from steps and can differ from
    // high in the last bits.
    EXPECT_LT(std::fabs(range.ticks.At(range.ticks.count - 1) - range.high), 1e-9);
  }
}

TEST(ChartNumberLabel, HasTheStepsDecimalsAndNoNegativeZero) {
  const ValueRange temperatures = NiceValueRange(-20.25, 36.9);
  // -20.25 widens down to -30, and a whole-number step gives the label no decimals.
  EXPECT_EQ(NumberLabel(temperatures.low, temperatures.ticks.step), "-30");
  // A step of 0.1 allows one decimal, which hides the float error in 0.30000000000000004.
  EXPECT_EQ(NumberLabel(0.30000000000000004, 0.1), "0.3");
  // A tiny negative value rounds to zero and is written without a minus sign.
  EXPECT_EQ(NumberLabel(-1e-17, 0.1), "0.0");
}

// Min–max decimation keeps at most two points per column, so 700 columns give at most 1400 points.
// Each extreme survives.
TEST(ChartDecimation, KeepsEverySpike) {
  std::vector<ChartPoint> points;
  // Frame n sits at index n - 1, so index 54321 holds frame 54322.
  for (std::uint32_t n = 1; n <= 100000; ++n) points.push_back({double(n), 1.0, n});
  points[54321].value = 500;  // one frame's spike
  points[77777].value = -3;
  const auto drawn = DecimateMinMax(points, 700);
  EXPECT_LE(drawn.size(), 1400u);
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const ChartPoint& p) { return p.frame == 54322 && p.value == 500; }));
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const ChartPoint& p) { return p.frame == 77778 && p.value == -3; }));
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end(), [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; }));
  EXPECT_EQ(drawn.front().frame, 1u);
  // Fifty points in 700 columns come back all fifty, unreduced.
  EXPECT_EQ(DecimateMinMax(std::span(points).first(50), 700).size(), 50u);
  // The view includes one point beyond each edge: x from 10.5 to 20 yields frames 10 to 21, so the
  // line reaches both borders.
  EXPECT_EQ(PointsInView(points, 10.5, 20).front().frame, 10u);
  EXPECT_EQ(PointsInView(points, 10.5, 20).back().frame, 21u);
}

// A sensor line the decoder filled with zeros is marked in every sensor
// channel's series; whole lines are not.
TEST(ChartSeries, MarksRepairedLines) {
  FrameStore frames;
  for (const std::string_view line : {test::kSensorLine, test::kShortSensorLine, test::kAnalogLine, test::kSensorLine}) {
    DecodeLine(line, false, frames);
  }
  // Channels 0 and 6 each get three points from the three sensor lines; the analog line adds none.
  // Only the short line's point, the second, is marked repaired.
  for (const int channel : {0, 6}) {
    const ChartSeries series = BuildSeries(frames, channel, ChartAxis::kFrameNumber);
    ASSERT_EQ(series.points.size(), 3u);
    EXPECT_FALSE(series.points[0].repaired);
    EXPECT_TRUE(series.points[1].repaired);
    EXPECT_FALSE(series.points[2].repaired);
  }
}

// Hovering finds the real sample and writes it as the value box does.
TEST(ChartHover, FindsTheRealSampleAndWritesItAsTheBoxDoes) {
  // Each point is x, value, frame.
  const std::vector<ChartPoint> points = {{1, 10, 1}, {3, 30, 3}, {9, 5.0549450549450547, 9}};
  const struct {
    double x;
    std::uint32_t frame;
  } nearest[] = {{0, 1}, {2.2, 3}, {5.9, 3}, {7, 9}, {1e9, 9}};
  // The nearest point is found by x alone. 5.9 is nearer 3 than 9, 7 is nearer 9, and x outside
  // the points falls to the end point.
  for (const auto& c : nearest) EXPECT_EQ(NearestPoint(points, c.x)->frame, c.frame) << "x " << c.x;
  // An empty set of points finds nothing.
  EXPECT_FALSE(NearestPoint({}, 1));
  ChannelTable channels;
  InitChannels(channels);
  // The unit and the decimals depend on the channel: volts get three decimals, °C one, and channel
  // 0 has no unit.
  EXPECT_EQ(HoverText(channels, 12, points[2]), "frame 9: 5.055 V");
  EXPECT_EQ(HoverText(channels, 6, points[0]), "frame 1: 10.0 \u00B0C");
  EXPECT_EQ(HoverText(channels, 0, points[1]), "frame 3: 30");
  // On time axes the time too; a repaired line says so.
  const ChartPoint received{1210680630, 5.0549450549450547, 21};
  EXPECT_EQ(HoverText(channels, 12, received, ChartAxis::kReceptionTime), "frame 21, 2008-05-13 12:10:30 UTC: 5.055 V");
  // The fourth member marks a repaired point. The on-board axis writes 86430 seconds as "01d
  // 00:00:30".
  EXPECT_EQ(HoverText(channels, 0, {86430, 30, 3, true}, ChartAxis::kOnBoardTime),
            "frame 3, on-board 01d 00:00:30: 30 (repaired line)");
}

// The cursor reads one sample per series: alone as the hover does, of one
// frame under that frame, of several frames each with its own.
TEST(ChartHover, TheCursorReadsEachSeries) {
  ChannelTable channels;
  InitChannels(channels);
  const ChartPoint sensor{1210680630, 30, 21};
  const ChartPoint analog{1210680660, 5.0549450549450547, 22};
  const struct {
    const char* what;
    std::vector<CursorSample> samples;
    bool several;
    std::string header;
    std::vector<std::string> lines;
  } cases[] = {
      {"one series", {{6, sensor}}, false, "", {"frame 21, 2008-05-13 12:10:30 UTC: 30.0 \u00B0C"}},
      {"one shown of several", {{6, sensor}}, true, "", {"frame 21, 2008-05-13 12:10:30 UTC: 30.0 \u00B0C  Temp Sensor 1"}},
      {"one frame",
       {{0, sensor}, {6, sensor}},
       true,
       "frame 21, 2008-05-13 12:10:30 UTC",
       {"Sun Sensor 1 (+Z): 30", "Temp Sensor 1: 30.0 \u00B0C"}},
      {"two frames",
       {{6, sensor}, {12, analog}},
       true,
       "",
       {"frame 21, 2008-05-13 12:10:30 UTC: 30.0 \u00B0C  Temp Sensor 1",
        "frame 22, 2008-05-13 12:11:00 UTC: 5.055 V  Reg Power 5V"}},
  };
  for (const auto& c : cases) {
    // With several false, one sample reads as the hover text does. With several true, a lone
    // sample adds its channel's name after two spaces, and samples of one frame share a header.
    // Otherwise each frame gets its own line.
    const CursorReadout readout = CursorText(channels, ChartAxis::kReceptionTime, c.samples, c.several);
    EXPECT_EQ(readout.header, c.header) << c.what;
    EXPECT_EQ(readout.lines, c.lines) << c.what;
  }
}

}  // namespace
}  // namespace nevo
