// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/series_index.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace nevo {

namespace {

// The end of the run of points from i on that lie in i's column. Points
// are in the order of x, so a column's points follow each other: its end is
// found by galloping, then halving. A column holds about as many points as
// the one before (hint) where x is even, so the search starts just short
// of there: a few points near the end are looked at, not some twenty spread
// over the column, each a miss of the cache on a long series.
template <typename ColumnOf>
std::size_t ColumnEnd(std::size_t i, std::size_t end, const ColumnOf& column_of, std::size_t hint) {
  const auto column = column_of(i);
  std::size_t inside = i, outside = end;
  bool found_outside = false;
  if (hint > 2 && hint - 2 < end - i) {
    const std::size_t guess = i + hint - 2;
    if (column_of(guess) == column) {
      inside = guess;
    } else {
      outside = guess;
      found_outside = true;
    }
  }
  if (!found_outside) {
    std::size_t step = 1;
    while (inside + step < end && column_of(inside + step) == column) {
      inside += step;
      step *= 2;
    }
    outside = std::min(end, inside + step);
  }
  while (outside - inside > 1) {
    const std::size_t middle = inside + (outside - inside) / 2;
    (column_of(middle) == column ? inside : outside) = middle;
  }
  return outside;
}

}  // namespace

SeriesIndex::SeriesIndex(std::span<const ChartPoint> points) : m_size(points.size()) {
  const std::size_t blocks = (points.size() + kBlock - 1) / kBlock;
  m_block_low.assign(blocks, kNone);
  m_block_high.assign(blocks, kNone);
  m_block_first_frame.assign(blocks, UINT32_MAX);
  m_block_last_frame.assign(blocks, 0);
  m_block_statistics.assign(blocks, ViewStatistics());
  for (std::size_t block = 0; block < blocks; ++block) {
    std::uint32_t low = kNone, high = kNone;
    const std::size_t end = std::min(points.size(), (block + 1) * kBlock);
    for (std::size_t i = block * kBlock; i < end; ++i) {
      m_block_first_frame[block] = std::min(m_block_first_frame[block], points[i].frame);
      m_block_last_frame[block] = std::max(m_block_last_frame[block], points[i].frame);
      const double value = points[i].value;
      if (ViewStatistics::Counts(points[i])) m_block_statistics[block].Add(value);
      if (points[i].repaired) m_repaired.push_back(static_cast<std::uint32_t>(i));
      if (std::isnan(value)) continue;
      if (low == kNone || value < points[low].value) low = static_cast<std::uint32_t>(i);
      if (high == kNone || value > points[high].value) high = static_cast<std::uint32_t>(i);
    }
    m_block_low[block] = low;
    m_block_high[block] = high;
  }
}

void SeriesIndex::Extremes(std::span<const ChartPoint> points, std::size_t begin, std::size_t end,
                           std::size_t& low, std::size_t& high) const {
  // A NaN first value compares false with every other one and stays alone,
  // as in DecimateMinMax.
  low = high = begin;
  const auto take = [&](std::size_t i) {
    if (points[i].value < points[low].value) low = i;
    if (points[i].value > points[high].value) high = i;
  };
  // In the order of the points, and only a smaller or larger value
  // replaces one found before: the first of equal values stays.
  const std::size_t first_whole = (begin + kBlock - 1) / kBlock;  // the first block from begin on
  const std::size_t end_whole = end / kBlock;
  if (first_whole >= end_whole) {
    for (std::size_t i = begin + 1; i < end; ++i) take(i);
    return;
  }
  for (std::size_t i = begin + 1; i < first_whole * kBlock; ++i) take(i);
  for (std::size_t block = first_whole; block < end_whole; ++block) {
    if (m_block_low[block] == kNone) continue;
    if (points[m_block_low[block]].value < points[low].value) low = m_block_low[block];
    if (points[m_block_high[block]].value > points[high].value) high = m_block_high[block];
  }
  for (std::size_t i = end_whole * kBlock; i < end; ++i) take(i);
}

std::vector<ChartPoint> SeriesIndex::Thinned(std::span<const ChartPoint> points, std::size_t begin, std::size_t end,
                                             int columns) const {
  assert(points.size() == m_size && begin <= end && end <= points.size());
  if (columns <= 0 || end - begin <= 2 * static_cast<std::size_t>(columns)) {
    return std::vector<ChartPoint>(points.begin() + static_cast<std::ptrdiff_t>(begin),
                                   points.begin() + static_cast<std::ptrdiff_t>(end));
  }
  // The columns as DecimateMinMax counts them, to the same rounding.
  const double first = points[begin].x;
  const double span = points[end - 1].x - first;
  const double per_column = span > 0 ? columns / span : 0;
  const auto column_of = [&](std::size_t i) { return static_cast<long>((points[i].x - first) * per_column); };
  std::vector<ChartPoint> out;
  out.reserve(2 * static_cast<std::size_t>(columns) + 2);
  std::size_t i = begin, hint = 0;
  while (i < end) {
    const std::size_t outside = ColumnEnd(i, end, column_of, hint);
    hint = outside - i;
    std::size_t low = 0, high = 0;
    Extremes(points, i, outside, low, high);
    out.push_back(points[std::min(low, high)]);
    if (low != high) out.push_back(points[std::max(low, high)]);
    i = outside;
  }
  return out;
}

bool SeriesIndex::LowAndHigh(std::span<const ChartPoint> points, std::size_t begin, std::size_t end, double& low,
                             double& high) const {
  low = HUGE_VAL;
  high = -HUGE_VAL;
  const auto scan = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      // NaN compares false both ways and is left out.
      low = std::min(low, points[i].value);
      high = std::max(high, points[i].value);
    }
  };
  const std::size_t first_whole = (begin + kBlock - 1) / kBlock;
  const std::size_t end_whole = end / kBlock;
  if (first_whole >= end_whole) {
    scan(begin, end);
  } else {
    scan(begin, first_whole * kBlock);
    for (std::size_t block = first_whole; block < end_whole; ++block) {
      if (m_block_low[block] == kNone) continue;
      low = std::min(low, points[m_block_low[block]].value);
      high = std::max(high, points[m_block_high[block]].value);
    }
    scan(end_whole * kBlock, end);
  }
  return low <= high;
}

std::vector<ColumnPoints> SeriesIndex::Columns(std::span<const ChartPoint> points, std::size_t begin, std::size_t end,
                                               double origin, double per_column) const {
  assert(points.size() == m_size && begin <= end && end <= points.size());
  constexpr double kFar = 1073741824.0;  // 2^30 columns: a long on every system
  const auto column_of = [&](std::size_t i) {
    return static_cast<long>(std::clamp(std::floor((points[i].x - origin) * per_column), -kFar, kFar));
  };
  std::vector<ColumnPoints> out;
  std::size_t i = begin, hint = 0;
  while (i < end) {
    const std::size_t outside = ColumnEnd(i, end, column_of, hint);
    hint = outside - i;
    ColumnPoints column{column_of(i), 0, 0, 0, 0};
    if (LowAndHigh(points, i, outside, column.low, column.high)) {
      std::size_t first = i, last = outside - 1;
      while (std::isnan(points[first].value)) ++first;
      while (std::isnan(points[last].value)) --last;
      column.first = points[first].value;
      column.last = points[last].value;
      out.push_back(column);
    }
    i = outside;
  }
  return out;
}

std::vector<ChartPoint> SeriesIndex::Repaired(std::span<const ChartPoint> points, std::size_t begin, std::size_t end,
                                              std::size_t limit) const {
  assert(points.size() == m_size && begin <= end && end <= points.size());
  const auto from = std::lower_bound(m_repaired.begin(), m_repaired.end(), begin);
  const auto to = std::lower_bound(from, m_repaired.end(), end);
  std::vector<ChartPoint> out;
  if (static_cast<std::size_t>(to - from) > limit) return out;
  out.reserve(static_cast<std::size_t>(to - from));
  for (auto at = from; at != to; ++at) out.push_back(points[*at]);
  return out;
}

ViewStatistics SeriesIndex::Statistics(std::span<const ChartPoint> points, std::size_t begin, std::size_t end) const {
  assert(points.size() == m_size && begin <= end && end <= points.size());
  ViewStatistics statistics;
  const auto scan = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (ViewStatistics::Counts(points[i])) statistics.Add(points[i].value);
    }
  };
  const std::size_t first_whole = (begin + kBlock - 1) / kBlock;
  const std::size_t end_whole = end / kBlock;
  if (first_whole >= end_whole) {
    scan(begin, end);
    return statistics;
  }
  scan(begin, first_whole * kBlock);
  for (std::size_t block = first_whole; block < end_whole; ++block) statistics.Merge(m_block_statistics[block]);
  scan(end_whole * kBlock, end);
  return statistics;
}

std::optional<std::pair<double, double>> SeriesIndex::XRangeOfFrames(std::span<const ChartPoint> points,
                                                                     std::uint32_t first, std::uint32_t last) const {
  assert(points.size() == m_size);
  const auto inside = [&](const ChartPoint& point) { return point.frame >= first && point.frame <= last; };
  // Points are in the order of x: the least x is the first point inside
  // from the front, the greatest the first from the back.
  const std::size_t blocks = m_block_first_frame.size();
  std::optional<std::size_t> low;
  for (std::size_t block = 0; block < blocks && !low; ++block) {
    if (m_block_last_frame[block] < first || m_block_first_frame[block] > last) continue;
    const std::size_t end = std::min(m_size, (block + 1) * kBlock);
    for (std::size_t i = block * kBlock; i < end && !low; ++i) {
      if (inside(points[i])) low = i;
    }
  }
  if (!low) return std::nullopt;
  for (std::size_t block = blocks; block-- > *low / kBlock;) {
    if (m_block_last_frame[block] < first || m_block_first_frame[block] > last) continue;
    for (std::size_t i = std::min(m_size, (block + 1) * kBlock); i-- > block * kBlock;) {
      if (inside(points[i])) return std::make_pair(points[*low].x, points[i].x);
    }
  }
  return std::make_pair(points[*low].x, points[*low].x);
}

}  // namespace nevo
