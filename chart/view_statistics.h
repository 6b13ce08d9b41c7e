// SPDX-License-Identifier: GPL-3.0-or-later
// The minimum, maximum, mean and standard deviation of a series' values
// over the frames in view, and how the legend writes them. Which points
// count is decided here; SeriesIndex keeps them per block, so that a view
// of a million frames costs a few thousand blocks joined, not a scan.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <string>

#include "chart/chart_data.h"
#include "telemetry/channel_table.h"

namespace nevo {

class SeriesIndex;

class ViewStatistics {
 public:
  // Only readings count: a gap (a NaN value) and a repaired line, whose
  // value is zeros the decoder filled in, are left out.
  [[nodiscard]] static bool Counts(const ChartPoint& point) { return !point.repaired && !std::isnan(point.value); }

  void Add(double value);
  // The values of other as if added one by one (up to rounding): the
  // moments of two blocks joined without going through their values.
  void Merge(const ViewStatistics& other);

  [[nodiscard]] std::size_t Count() const { return m_count; }
  // Each of these is NaN without a value.
  [[nodiscard]] double Minimum() const { return m_count > 0 ? m_minimum : NAN; }
  [[nodiscard]] double Maximum() const { return m_count > 0 ? m_maximum : NAN; }
  [[nodiscard]] double Mean() const { return m_count > 0 ? m_mean : NAN; }
  // The spread of the values themselves (over n, not n - 1): 0 for one
  // value, never an estimate beyond what is shown.
  [[nodiscard]] double StandardDeviation() const;

 private:
  std::size_t m_count = 0;
  double m_minimum = 0;
  double m_maximum = 0;
  double m_mean = 0;
  double m_squares = 0;  // the sum of squared distances from the mean
};

// The statistics of the points with x in [first, last] (the frames whose
// point is drawn); points in the order of x, index built over them.
[[nodiscard]] ViewStatistics StatisticsInView(std::span<const ChartPoint> points, const SeriesIndex& index,
                                              double first, double last);

// "min 4.98  max 5.12  mean 5.051  sd 0.031 V": the least and greatest
// value as the channel's value box writes them, the mean and the standard
// deviation with three decimals (they are no readings of their own), the
// unit once; "no frames in view" without a value.
[[nodiscard]] std::string StatisticsText(const ChannelTable& channels, int channel, const ViewStatistics& statistics);

}  // namespace nevo
