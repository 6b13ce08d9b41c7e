// SPDX-License-Identifier: GPL-3.0-or-later
// What thinning a series for any view needs, worked out once per series:
// the extremes of each block of points, the frames each block holds, where
// the repaired points are and each block's statistics. A redraw then costs
// the pixel columns and a few blocks each, not every point in view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "chart/chart_data.h"
#include "chart/column_trace.h"
#include "chart/view_statistics.h"

namespace nevo {

class SeriesIndex {
 public:
  SeriesIndex() = default;
  // Over points, in the order of x; every later call must pass the same
  // points.
  explicit SeriesIndex(std::span<const ChartPoint> points);

  // The points of [begin, end) exactly as DecimateMinMax thins them: the
  // same pixel columns, and in each the same first smallest and first
  // largest value.
  [[nodiscard]] std::vector<ChartPoint> Thinned(std::span<const ChartPoint> points, std::size_t begin,
                                                std::size_t end, int columns) const;
  // The points of [begin, end) by pixel column, column k holding the x from
  // origin + k / per_column up to the next column's: each column that holds
  // a value, in order. Columns far beyond the view are counted as if at
  // most 2^30 away, which changes nothing drawn.
  [[nodiscard]] std::vector<ColumnPoints> Columns(std::span<const ChartPoint> points, std::size_t begin,
                                                  std::size_t end, double origin, double per_column) const;
  // The repaired points of [begin, end), in order; none when there are
  // more than limit.
  [[nodiscard]] std::vector<ChartPoint> Repaired(std::span<const ChartPoint> points, std::size_t begin,
                                                 std::size_t end, std::size_t limit) const;
  // The least and the greatest x of the points whose frame lies in
  // [first, last]; none when no point's does. Blocks wholly inside or
  // outside cost a compare each, so this is a few blocks' scan where
  // frames follow x nearly in order (any axis of a log).
  [[nodiscard]] std::optional<std::pair<double, double>> XRangeOfFrames(std::span<const ChartPoint> points,
                                                                        std::uint32_t first, std::uint32_t last) const;
  // The statistics of points [begin, end), as adding each one that counts
  // would give them (up to rounding): the blocks wholly inside are joined,
  // only the two partial ones scanned.
  [[nodiscard]] ViewStatistics Statistics(std::span<const ChartPoint> points, std::size_t begin,
                                          std::size_t end) const;

 private:
  // Points per block: a column scans at most two partial blocks.
  static constexpr std::size_t kBlock = 64;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The first smallest and first largest value of points [begin, end),
  // as DecimateMinMax's scan of one column finds them.
  void Extremes(std::span<const ChartPoint> points, std::size_t begin, std::size_t end, std::size_t& low,
                std::size_t& high) const;
  // The least and the greatest value of points [begin, end), NaN left out;
  // false when there is no other value.
  bool LowAndHigh(std::span<const ChartPoint> points, std::size_t begin, std::size_t end, double& low,
                  double& high) const;

  std::size_t m_size = 0;
  // Per block, the first point of its smallest and of its largest value,
  // leaving NaN out; kNone when the block has no other value.
  std::vector<std::uint32_t> m_block_low;
  std::vector<std::uint32_t> m_block_high;
  // Per block, its least and its greatest frame.
  std::vector<std::uint32_t> m_block_first_frame;
  std::vector<std::uint32_t> m_block_last_frame;
  std::vector<std::uint32_t> m_repaired;  // the positions of repaired points
  std::vector<ViewStatistics> m_block_statistics;
};

}  // namespace nevo
