// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/series_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "chart/chart_data.h"

namespace nevo {
namespace {

// The frames of points: each point's frame is its own.
std::vector<std::uint32_t> Frames(const std::vector<ChartPoint>& points) {
  std::vector<std::uint32_t> frames;
  for (const ChartPoint& point : points) frames.push_back(point.frame);
  return frames;
}

// A series of count points whose x repeat and jump, whose values are whole
// numbers of levels (so that equal extremes occur) and NaN at nan_every,
// with some repaired points.
ChartPoints MakeSeries(std::size_t count, std::size_t nan_every, int levels) {
  std::mt19937 random(20080513);
  std::uniform_int_distribution<int> level(-levels, levels), repeat(0, 5), repaired(0, 40);
  ChartPoints points;
  double x = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (repeat(random) != 0) x += repeat(random) == 5 ? 250 : 1;
    double value = level(random) * 0.5;
    if (nan_every != 0 && i % nan_every == 0) value = std::numeric_limits<double>::quiet_NaN();
    points.push_back({x, value, static_cast<std::uint32_t>(i + 1), repaired(random) == 0});
  }
  return points;
}

std::vector<ChartPoint> PlainRepaired(std::span<const ChartPoint> points, std::size_t limit) {
  std::vector<ChartPoint> repaired;
  for (const ChartPoint& point : points) {
    if (point.repaired) repaired.push_back(point);
  }
  if (repaired.size() > limit) repaired.clear();
  return repaired;
}

// The index thins any run of points exactly as the plain scan does, and
// finds the same repaired points.
TEST(SeriesIndex, ThinsAsThePlainScan) {
  const struct {
    std::size_t nan_every;
    int levels;
  } series[] = {{0, 3}, {0, 400}, {7, 400}, {1000, 3}, {1000, 2000}};
  for (const auto [nan_every, levels] : series) {
    const ChartPoints points = MakeSeries(20000, nan_every, levels);
    const SeriesIndex index(points);
    struct Range {
      std::size_t begin, end;
      int columns;
    };
    std::vector<Range> ranges = {
        {0, 0, 700},          // nothing in view
        {500, 501, 700},      // one point
        {0, 20000, 700},      // the whole series
        {0, 20000, 1},        // one column
        {0, 20000, 0},        // no width yet: every point
        {64, 128, 3},         // block edges
        {63, 4097, 5},
        {1000, 1000 + 2 * 9, 9},  // just few enough to keep all
        {1000, 1000 + 2 * 9 + 1, 9},
    };
    std::mt19937 random(static_cast<unsigned>(nan_every + levels));
    for (int i = 0; i < 300; ++i) {
      std::size_t begin = std::uniform_int_distribution<std::size_t>(0, points.size())(random);
      std::size_t end = std::uniform_int_distribution<std::size_t>(0, points.size())(random);
      if (begin > end) std::swap(begin, end);
      // Columns of a few points to columns of many blocks.
      const int per_column = std::uniform_int_distribution<int>(1, 1000)(random);
      ranges.push_back({begin, end, std::max(1, static_cast<int>((end - begin) / per_column))});
    }
    for (const Range& range : ranges) {
      SCOPED_TRACE(testing::Message() << "NaN every " << nan_every << ", levels " << levels << ", points " << range.begin << " to "
                                      << range.end << ", columns " << range.columns);
      const std::span<const ChartPoint> run = std::span<const ChartPoint>(points).subspan(range.begin, range.end - range.begin);
      EXPECT_EQ(Frames(index.Thinned(points, range.begin, range.end, range.columns)),
                Frames(DecimateMinMax(run, range.columns)));
      for (const std::size_t limit : {std::size_t{0}, std::size_t{3}, std::size_t{300}}) {
        EXPECT_EQ(Frames(index.Repaired(points, range.begin, range.end, limit)), Frames(PlainRepaired(run, limit)));
      }
    }
  }
}

// Equal x in one column, a NaN first in a column, and nothing at all.
TEST(SeriesIndex, EdgeSeries) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<ChartPoints> cases(3);
  for (std::uint32_t i = 0; i < 300; ++i) cases[0].push_back({5, (i * 37 % 11) - 5.0, i + 1});
  for (std::uint32_t i = 0; i < 300; ++i) cases[1].push_back({double(i), i % 50 == 0 ? nan : double(i % 13), i + 1});
  for (const ChartPoints& points : cases) {
    const SeriesIndex index(points);
    for (const int columns : {1, 2, 10, 149, 150}) {
      SCOPED_TRACE(testing::Message() << points.size() << " points, columns " << columns);
      EXPECT_EQ(Frames(index.Thinned(points, 0, points.size(), columns)), Frames(DecimateMinMax(points, columns)));
    }
  }
}

// Columns of pixels give each column's extremes and its first and last
// value as the plain scan finds them, gaps left out, at any origin.
TEST(SeriesIndex, ColumnsAsThePlainScan) {
  for (const std::size_t nan_every : {std::size_t{0}, std::size_t{7}, std::size_t{1}}) {
    const ChartPoints points = MakeSeries(20000, nan_every, 400);
    const SeriesIndex index(points);
    std::mt19937 random(static_cast<unsigned>(nan_every));
    for (int i = 0; i < 100; ++i) {
      std::size_t begin = std::uniform_int_distribution<std::size_t>(0, points.size())(random);
      std::size_t end = std::uniform_int_distribution<std::size_t>(0, points.size())(random);
      if (begin > end) std::swap(begin, end);
      // A column of part of a point's x to one of thousands of points.
      const double per_column = std::pow(10.0, std::uniform_real_distribution<double>(-4, 0.5)(random));
      const double origin = points[begin == end ? 0 : begin].x - std::uniform_real_distribution<double>(0, 3)(random);
      SCOPED_TRACE(testing::Message() << "NaN every " << nan_every << ", points " << begin << " to " << end
                                      << ", per column " << per_column << ", origin " << origin);
      std::vector<ColumnPoints> plain;
      for (std::size_t p = begin; p < end; ++p) {
        const double value = points[p].value;
        if (std::isnan(value)) continue;
        const auto column = static_cast<long>(std::floor((points[p].x - origin) * per_column));
        if (plain.empty() || plain.back().column != column) {
          plain.push_back({column, value, value, value, value});
          continue;
        }
        plain.back().low = std::min(plain.back().low, value);
        plain.back().high = std::max(plain.back().high, value);
        plain.back().last = value;
      }
      const std::vector<ColumnPoints> columns = index.Columns(points, begin, end, origin, per_column);
      ASSERT_EQ(columns.size(), plain.size());
      for (std::size_t c = 0; c < plain.size(); ++c) {
        EXPECT_EQ(columns[c].column, plain[c].column);
        EXPECT_EQ(columns[c].low, plain[c].low);
        EXPECT_EQ(columns[c].high, plain[c].high);
        EXPECT_EQ(columns[c].first, plain[c].first);
        EXPECT_EQ(columns[c].last, plain[c].last);
      }
    }
  }
}

// The x range of a span of frames is the plain scan's, whether the frames
// follow x in order (the frame-number axis) or run back now and then (a
// time axis).
TEST(SeriesIndex, XRangeOfFrames) {
  ChartPoints shuffled = MakeSeries(5000, 0, 3);
  for (std::size_t i = 0; i + 1 < shuffled.size(); i += 37) std::swap(shuffled[i].frame, shuffled[i + 1].frame);
  std::swap(shuffled[10].frame, shuffled[4000].frame);
  for (const ChartPoints& points : {MakeSeries(5000, 0, 3), shuffled}) {
    const SeriesIndex index(points);
    const struct {
      std::uint32_t first, last;
    } spans[] = {{1, 5000}, {0, 0}, {5001, 9000}, {64, 64}, {11, 4001}, {1, 1}, {4999, 7000}, {300, 200}};
    for (const auto [first, last] : spans) {
      SCOPED_TRACE(testing::Message() << "frames " << first << " to " << last);
      std::optional<std::pair<double, double>> plain;
      for (const ChartPoint& point : points) {
        if (point.frame < first || point.frame > last) continue;
        if (!plain) plain = std::make_pair(point.x, point.x);
        plain->first = std::min(plain->first, point.x);
        plain->second = std::max(plain->second, point.x);
      }
      EXPECT_EQ(index.XRangeOfFrames(points, first, last), plain);
    }
  }
}

}  // namespace
}  // namespace nevo
