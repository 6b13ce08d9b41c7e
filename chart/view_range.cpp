// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/view_range.h"

#include <algorithm>

namespace nevo {

// Only each series' first and last point are read for low and high, so every series must hold its
// points in x order. An empty series adds nothing to low or high. With no non-empty series, the
// result stays Empty.
ViewRange::Data ViewRange::DataOf(const std::vector<ChartSeries>& series, ChartAxis axis) {
  Data data;
  data.axis = axis;
  for (const ChartSeries& one : series) {
    data.points = std::max(data.points, one.points.size());
    if (one.points.empty()) continue;
    data.low = std::min(data.low, one.points.front().x);
    data.high = std::max(data.high, one.points.back().x);
  }
  return data;
}

// The whole data is shown when the view starts at or before low and ends at or after high. With
// data 2 to 10, a view of 0 to 10 counts and a view of 3 to 10 does not.
bool ViewRange::ShowsAll() const { return m_data.Empty() || (m_first <= m_data.low && m_last >= m_data.high); }

void ViewRange::SetData(const Data& data) { m_data = data; }

void ViewRange::Show(double first, double last) {
  const double low = m_data.low, high = m_data.high;
  // Without data (low > high) the view is stored just as asked.
  if (low <= high) {
    const double span = last - first;
    // A view narrower than the data keeps its width and slides inside it. With data 0 to 10,
    // Show(-2, 3) gives 0 to 5 and Show(8, 14) gives 4 to 10.
    if (span < high - low) {
      if (first < low) first = low, last = low + span;
      if (last > high) last = high, first = high - span;
    } else if (span > high - low && high > low) {
      first = low;
      last = high;
    }
  }
  m_first = first;
  m_last = last;
}

void ViewRange::ShowAll() {
  if (m_data.Empty()) {
    Show(0, 1);
  } else if (m_data.low == m_data.high) {
    Show(m_data.low - 0.5, m_data.high + 0.5);
  } else {
    Show(m_data.low, m_data.high);
  }
}

bool ViewRange::ZoomAt(double x, double factor) {
  const double low = m_data.low, high = m_data.high;
  if (low >= high) return false;
  const double whole = high - low;
  const double closest =
      m_data.axis == ChartAxis::kFrameNumber ? 8.0 : 8.0 * whole / std::max<std::size_t>(m_data.points, 1);
  // Taking the smaller of closest and whole keeps clamp's lower bound no higher than its upper
  // bound, which std::clamp requires.
  const double span = std::clamp((m_last - m_first) * factor, std::min(closest, whole), whole);
  // Share is x's place across the current view, so x stays put. With view 0 to 10, x at 2 and
  // factor 0.5, the span is 5 and share is 0.2, giving 1 to 6. An empty view zooms with x at its
  // middle.
  const double share = m_last > m_first ? (x - m_first) / (m_last - m_first) : 0.5;
  const auto [first, last] = SpanAbout(x, share, span);
  Show(first, last);
  return true;
}

void ViewRange::PanBy(double dx) { Show(m_first + dx, m_last + dx); }

void ViewRange::FollowTheEnd(const Data& before) {
  if (before.Empty()) {
    ShowAll();
    return;
  }
  // This applies only to a view that reached the old end, and only when the data now reaches past
  // it.
  if (m_last >= before.high && m_data.high > before.high) {
    if (m_first <= before.low) {
      ShowAll();
    } else {
      // The width is kept and the right edge is put on the new end.
      Show(m_data.high - (m_last - m_first), m_data.high);
    }
    return;
  }
  // Passing the view through Show again keeps it on the new data, for instance after a reload that
  // shortened it.
  Show(m_first, m_last);
}

std::pair<double, double> ViewRange::ZoomedAbout(std::pair<double, double> range, double share, double factor) {
  const auto [low, high] = range;
  // With range 0 to 10, share 0.5 and factor 2, the value kept is 5 and the span is 20, giving -5
  // to 15.
  return SpanAbout(low + share * (high - low), share, (high - low) * factor);
}

std::pair<double, double> ViewRange::Moved(std::pair<double, double> range, double share) {
  const auto [low, high] = range;
  // For range 0 to 10 and share 0.1, the step is 1, giving 1 to 11.
  const double step = (high - low) * share;
  return {low + step, high + step};
}

std::pair<double, double> ViewRange::SpanAbout(double at, double share, double span) {
  return {at - share * span, at - share * span + span};
}

}  // namespace nevo
