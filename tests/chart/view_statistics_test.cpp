// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/view_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chart/series_index.h"

namespace nevo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What a user would work out by hand: the values that are readings, their
// mean, then the mean squared distance from it, in long double.
struct Plain {
  std::size_t count = 0;
  double minimum = kNaN, maximum = kNaN, mean = kNaN, deviation = kNaN;
};
Plain PlainScan(const ChartPoints& points, double first, double last) {
  std::vector<long double> values;
  for (const ChartPoint& point : points) {
    if (point.x >= first && point.x <= last && !point.repaired && !std::isnan(point.value)) values.push_back(point.value);
  }
  Plain plain;
  plain.count = values.size();
  if (values.empty()) return plain;
  long double sum = 0;
  for (const long double value : values) sum += value;
  const long double mean = sum / values.size();
  long double squares = 0;
  for (const long double value : values) squares += (value - mean) * (value - mean);
  plain.minimum = static_cast<double>(*std::min_element(values.begin(), values.end()));
  plain.maximum = static_cast<double>(*std::max_element(values.begin(), values.end()));
  plain.mean = static_cast<double>(mean);
  plain.deviation = static_cast<double>(std::sqrt(squares / values.size()));
  return plain;
}

void ExpectSame(const ViewStatistics& got, const Plain& want, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(got.Count(), want.count);
  if (want.count == 0) {
    EXPECT_TRUE(std::isnan(got.Minimum()) && std::isnan(got.Mean()) && std::isnan(got.StandardDeviation()));
    return;
  }
  EXPECT_EQ(got.Minimum(), want.minimum);
  EXPECT_EQ(got.Maximum(), want.maximum);
  const double scale = std::max(1.0, std::fabs(want.mean));
  EXPECT_NEAR(got.Mean(), want.mean, 1e-12 * scale);
  // Values of a million with a spread of a hundredth keep eight digits of
  // the spread in a double; a sum of squares would keep none.
  EXPECT_NEAR(got.StandardDeviation(), want.deviation, 1e-6 * want.deviation);
}

// Small series and views: the frames in view are those with x in the view,
// ends included; gaps and repaired lines are no readings.
TEST(ViewStatistics, OverTheFramesInView) {
  const ChartPoints series = {{1, 4.0, 1},  {2, kNaN, 2}, {3, 6.0, 3},   {4, 0.0, 4, true},
                              {5, 5.0, 5},  {6, 5.0, 6},  {7, -1.0, 7}, {8, kNaN, 8}};
  const SeriesIndex index(series);
  const struct {
    const char* what;
    double first, last;
    std::size_t count;
    double minimum, maximum, mean, deviation;
  } cases[] = {
      {"empty view between points", 1.2, 1.8, 0, kNaN, kNaN, kNaN, kNaN},
      {"left of every point", -10, 0.5, 0, kNaN, kNaN, kNaN, kNaN},
      {"one point, on the view's ends", 3, 3, 1, 6, 6, 6, 0},
      {"a gap alone", 2, 2, 0, kNaN, kNaN, kNaN, kNaN},
      {"a repaired line alone", 3.5, 4.5, 0, kNaN, kNaN, kNaN, kNaN},
      {"gaps and a repaired line left out", 1, 5, 3, 4, 6, 5, std::sqrt(2.0 / 3)},
      {"everything", 0, 9, 5, -1, 6, 19.0 / 5, std::sqrt((0.04 + 4.84 + 1.44 + 1.44 + 23.04) / 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewStatistics got = StatisticsInView(series, index, c.first, c.last);
    ASSERT_EQ(got.Count(), c.count);
    if (c.count == 0) {
      EXPECT_TRUE(std::isnan(got.Minimum()) && std::isnan(got.Maximum()));
      continue;
    }
    EXPECT_EQ(got.Minimum(), c.minimum);
    EXPECT_EQ(got.Maximum(), c.maximum);
    EXPECT_DOUBLE_EQ(got.Mean(), c.mean);
    EXPECT_NEAR(got.StandardDeviation(), c.deviation, 1e-12);
  }
  // A series without points.
  const ChartPoints none;
  EXPECT_EQ(StatisticsInView(none, SeriesIndex(none), 0, 1).Count(), 0u);
}

// A million points through the index equal a plain scan, for views that
// cut blocks anywhere, and for values far from zero with a small spread
// (where a sum of squares would cancel).
TEST(ViewStatistics, AMillionPointsThroughTheIndexAsAPlainScan) {
  std::mt19937 random(20080513);
  std::normal_distribution<double> noise(0, 0.01);
  std::uniform_int_distribution<int> kind(0, 200);
  ChartPoints points;
  for (std::uint32_t i = 1; i <= 1000000; ++i) {
    const int k = kind(random);
    const double value = k == 0 ? kNaN : 1e6 + 5 + noise(random) + (i % 5000 == 0 ? 0.5 : 0);
    points.push_back({static_cast<double>(i), value, i, k == 1});
  }
  const SeriesIndex index(points);
  const struct {
    const char* what;
    double first, last;
  } views[] = {{"everything", 0, 2e6}, {"inside one block", 70, 100}, {"across blocks", 63.5, 999937.2},
               {"two partial blocks", 100, 150}, {"the last points", 999990, 1e6}};
  for (const auto& view : views) {
    ExpectSame(StatisticsInView(points, index, view.first, view.last), PlainScan(points, view.first, view.last),
               view.what);
  }
}

TEST(ViewStatistics, ReadsAsTheChannelsValues) {
  ChannelTable channels;
  InitChannels(channels);
  ViewStatistics sun;
  for (const double value : {100.0, 250.0, 120.0}) sun.Add(value);
  EXPECT_EQ(StatisticsText(channels, 0, sun), "min 100  max 250  mean 156.667  sd 66.5");
  ViewStatistics volts;
  for (const double value : {5.0, 5.25}) volts.Add(value);
  EXPECT_EQ(StatisticsText(channels, 12, volts), "min 5.0  max 5.25  mean 5.125  sd 0.125 V");
  EXPECT_EQ(StatisticsText(channels, 12, ViewStatistics()), "no frames in view");
}

}  // namespace
}  // namespace nevo
