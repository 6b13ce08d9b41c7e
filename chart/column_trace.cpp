// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/column_trace.h"

#include <algorithm>

namespace nevo {

std::vector<ColumnRun> ColumnTrace(std::span<const ColumnPoints> columns, long first, long count) {
  // Each run starts empty (low 1 above high 0); a negative count gives no runs.
  std::vector<ColumnRun> runs(static_cast<std::size_t>(std::max(0L, count)));
  const long end = first + std::max(0L, count);
  // Columns outside the view are dropped; a and b may come in either order, and the run widens to
  // cover both.
  const auto add = [&](long column, double a, double b) {
    if (column < first || column >= end) return;
    ColumnRun& run = runs[static_cast<std::size_t>(column - first)];
    const double low = std::min(a, b), high = std::max(a, b);
    if (run.Empty()) {
      run = {low, high};
    } else {
      run.low = std::min(run.low, low);
      run.high = std::max(run.high, high);
    }
  };
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnPoints& here = columns[i];
    add(here.column, here.low, here.high);
    if (i == 0) continue;
    const ColumnPoints& before = columns[i - 1];
    const double from = static_cast<double>(before.column) + 0.5;
    const double to = static_cast<double>(here.column) + 0.5;
    // The join's value at x, straight from before.last to here.first. For example, with before in
    // column 2 ending at 10 and here in column 4 starting at 20, from is 2.5, to is 4.5, and at(3)
    // is 12.5.
    const auto at = [&](double x) { return before.last + (here.first - before.last) * (x - from) / (to - from); };
    // Only the columns in view: a point far outside costs nothing more.
    const long last_column = std::min(here.column, end - 1);
    // In that example, column 2 gets 10 to 12.5, column 3 gets 12.5 to 17.5, and column 4 gets
    // 17.5 to 20, so neighbouring runs touch.
    for (long k = std::max(before.column, first); k <= last_column; ++k) {
      add(k, at(std::max(from, static_cast<double>(k))), at(std::min(to, static_cast<double>(k + 1))));
    }
  }
  return runs;
}

}  // namespace nevo
