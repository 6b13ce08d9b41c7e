// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/column_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "chart/series_index.h"

namespace nevo {
namespace {

// A run expected: none where low is NaN.
struct Span {
  double low, high;
};

// Each column's own values, and the joins halved between neighbours or laid
// straight across empty columns; only the columns asked for.
TEST(ColumnTrace, CoversEachColumnAndItsJoins) {
  const double none = NAN;
  const struct {
    const char* name;
    std::vector<ColumnPoints> columns;
    long first, count;
    std::vector<Span> runs;
  } cases[] = {
      {"nothing", {}, 0, 2, {{none, none}, {none, none}}},
      {"a step: half the rise in each column", {{0, 0, 0, 0, 0}, {1, 10, 10, 10, 10}}, 0, 2, {{0, 5}, {5, 10}}},
      {"a spike of one point stays whole; its neighbours stay flat",
       {{0, 0, 0, 0, 0}, {1, 0, 100, 0, 0}, {2, 0, 0, 0, 0}},
       0,
       3,
       {{0, 0}, {0, 100}, {0, 0}}},
      {"the join leaves from the last point and reaches the first",
       {{0, -4, 4, 4, 4}, {1, -2, 2, -2, 2}},
       0,
       2,
       {{-4, 4}, {-2, 2}}},
      {"empty columns between: a straight line across",
       {{0, 0, 0, 0, 0}, {4, 8, 8, 8, 8}},
       0,
       5,
       {{0, 1}, {1, 3}, {3, 5}, {5, 7}, {7, 8}}},
      {"points far outside: only the columns asked for",
       {{-1000, 0, 0, 0, 0}, {1000, 2000, 2000, 2000, 2000}},
       2,
       2,
       {{1001.5, 1002.5}, {1002.5, 1003.5}}},
      {"columns before and after those asked for", {{-1, 0, 0, 0, 0}, {3, 8, 8, 8, 8}}, 0, 1, {{1, 3}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ColumnRun> runs = ColumnTrace(c.columns, c.first, c.count);
    ASSERT_EQ(runs.size(), c.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (std::isnan(c.runs[i].low)) {
        EXPECT_TRUE(runs[i].Empty()) << "column " << i;
      } else {
        ASSERT_FALSE(runs[i].Empty()) << "column " << i;
        EXPECT_DOUBLE_EQ(runs[i].low, c.runs[i].low) << "column " << i;
        EXPECT_DOUBLE_EQ(runs[i].high, c.runs[i].high) << "column " << i;
      }
    }
  }
}

// Over a noisy series with gaps, spikes of one point and jumps in x, at
// columns of one point to columns of many blocks: every value lies in its
// column's run (no spike is lost, however it falls between columns), and
// neighbouring runs touch (the line has no holes).
TEST(ColumnTrace, NoValueIsLostAndNoHoleOpens) {
  std::mt19937 random(20081205);
  std::normal_distribution<double> noise(0, 1);
  std::uniform_int_distribution<int> chance(0, 999);
  ChartPoints points;
  double x = 0;
  for (std::uint32_t i = 0; i < 50000; ++i) {
    x += chance(random) == 0 ? 300 : 0.37;
    double value = noise(random);
    if (chance(random) == 1) value = 40;                                        // a spike
    // A gap; the first and the last point stay values, so that the line
    // spans every column.
    if (chance(random) == 2 && i > 0 && i + 1 < 50000) value = std::numeric_limits<double>::quiet_NaN();
    points.push_back({x, value, i + 1});
  }
  const SeriesIndex index(points);
  for (const double per_column : {2.5, 1.0, 0.1, 0.003}) {
    for (const double shift : {0.0, 0.5, 0.93}) {
      const double origin = points.front().x - shift / per_column;
      const long count = static_cast<long>(std::floor((points.back().x - origin) * per_column)) + 1;
      const std::vector<ColumnRun> runs =
          ColumnTrace(index.Columns(points, 0, points.size(), origin, per_column), 0, count);
      SCOPED_TRACE(testing::Message() << "per column " << per_column << ", shift " << shift);
      for (const ChartPoint& point : points) {
        if (std::isnan(point.value)) continue;
        const auto column = static_cast<std::size_t>(std::floor((point.x - origin) * per_column));
        ASSERT_LT(column, runs.size());
        ASSERT_FALSE(runs[column].Empty()) << "frame " << point.frame;
        ASSERT_LE(runs[column].low, point.value) << "frame " << point.frame;
        ASSERT_GE(runs[column].high, point.value) << "frame " << point.frame;
      }
      for (std::size_t k = 1; k < runs.size(); ++k) {
        if (runs[k - 1].Empty() || runs[k].Empty()) continue;
        ASSERT_LE(runs[k - 1].low, runs[k].high + 1e-9) << "column " << k;
        ASSERT_LE(runs[k].low, runs[k - 1].high + 1e-9) << "column " << k;
      }
      // Between the first and the last column no run is empty: the line
      // crosses every column, gaps in x included.
      for (const ColumnRun& run : runs) ASSERT_FALSE(run.Empty());
    }
  }
}

}  // namespace
}  // namespace nevo
