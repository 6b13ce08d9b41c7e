// SPDX-License-Identifier: GPL-3.0-or-later
// A series of more points than the plot has pixel columns, drawn as one run
// of pixels per column: the values its line passes through there, from the
// least to the greatest. The runs cover what the line through every point
// would cover at a width of one pixel, and cost the plot's width, not the
// points.
#pragma once

#include <span>
#include <vector>

namespace nevo {

// The points of one pixel column (column k holds the x from origin +
// k / per_column up to the next column's): their least and greatest value
// and the values of the first and the last of them in the order of x. Gaps
// (NaN values) are left out; a column of gaps alone has no ColumnPoints.
struct ColumnPoints {
  long column = 0;
  double low = 0;
  double high = 0;
  double first = 0;
  double last = 0;
};

// The values the line covers in one pixel column, low to high; none when
// low > high.
struct ColumnRun {
  double low = 1;
  double high = 0;
  [[nodiscard]] bool Empty() const { return !(low <= high); }
};

// The runs of columns first to first + count - 1 of the line through
// columns (in the order of their column): each column's own points, and the
// part of each join to a neighbour that falls in it. A join runs straight
// from a column's last point, at the column's middle, to the next column's
// first point, at its middle, across the empty columns between: so that
// neighbouring runs always touch, and a spike of one point keeps its height.
[[nodiscard]] std::vector<ColumnRun> ColumnTrace(std::span<const ColumnPoints> columns, long first, long count);

}  // namespace nevo
