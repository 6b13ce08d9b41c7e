// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/view_statistics.h"

#include <algorithm>

#include "chart/series_index.h"
#include "telemetry/text_encoding.h"
#include "telemetry/value_text.h"

namespace nevo {

// The first value sets both bounds; otherwise the default zeros would take part in the
// comparisons.
void ViewStatistics::Add(double value) {
  if (m_count == 0) {
    m_minimum = m_maximum = value;
  } else {
    m_minimum = std::min(m_minimum, value);
    m_maximum = std::max(m_maximum, value);
  }
  // One step of the running mean and squares, which stay exact where a sum
  // of squares would cancel (values far from zero with a small spread).
  ++m_count;
  // Delta is taken against the old mean, and the next line's value - m_mean against the new one.
  // For values 1 then 3, the mean goes 1 then 2, and squares goes 0 then 0 + 2 * 1 = 2, so the
  // deviation is sqrt(2 / 2) = 1.
  const double delta = value - m_mean;
  m_mean += delta / static_cast<double>(m_count);
  m_squares += delta * (value - m_mean);
}

void ViewStatistics::Merge(const ViewStatistics& other) {
  // An empty other changes nothing, and an empty this takes all of other, its bounds included.
  if (other.m_count == 0) return;
  if (m_count == 0) {
    *this = other;
    return;
  }
  const double ours = static_cast<double>(m_count);
  const double theirs = static_cast<double>(other.m_count);
  const double both = ours + theirs;
  const double delta = other.m_mean - m_mean;
  m_minimum = std::min(m_minimum, other.m_minimum);
  m_maximum = std::max(m_maximum, other.m_maximum);
  m_mean += delta * theirs / both;
  // The squares of both halves are added, plus delta² · n1 · n2 / n for the gap between their
  // means. For {1} and {3} this gives 0 + 0 + 4 · 1 · 1 / 2 = 2, the same as Add.
  m_squares += other.m_squares + delta * delta * ours * theirs / both;
  m_count += other.m_count;
}

double ViewStatistics::StandardDeviation() const {
  if (m_count == 0) return NAN;
  // Clamping at zero keeps a slightly negative rounding result out of sqrt.
  return std::sqrt(std::max(0.0, m_squares) / static_cast<double>(m_count));
}

ViewStatistics StatisticsInView(std::span<const ChartPoint> points, const SeriesIndex& index, double first,
                                double last) {
  // Lower_bound finds the first x ≥ first and upper_bound the first x > last, so both ends are
  // included. The two positions go to index.Statistics as the half-open pair [begin, end).
  const auto begin = std::lower_bound(points.begin(), points.end(), first,
                                      [](const ChartPoint& p, double x) { return p.x < x; });
  const auto end = std::upper_bound(begin, points.end(), last, [](double x, const ChartPoint& p) { return x < p.x; });
  return index.Statistics(points, static_cast<std::size_t>(begin - points.begin()),
                          static_cast<std::size_t>(end - points.begin()));
}

std::string StatisticsText(const ChannelTable& channels, int channel, const ViewStatistics& statistics) {
  if (statistics.Count() == 0) return "no frames in view";
  std::string text = "min ";
  text += ChannelValueText(channel, statistics.Minimum());
  text += "  max ";
  text += ChannelValueText(channel, statistics.Maximum());
  text += "  mean ";
  AppendThreeDecimals(text, statistics.Mean());
  text += "  sd ";
  AppendThreeDecimals(text, statistics.StandardDeviation());
  // Channel must be a valid index into channels. An empty unit adds nothing, not even the space
  // before it.
  const std::string& unit = channels[static_cast<std::size_t>(channel)].Unit;
  if (!unit.empty()) {
    text += ' ';
    text += Windows1252ToUtf8(unit);
  }
  return text;
}

}  // namespace nevo
