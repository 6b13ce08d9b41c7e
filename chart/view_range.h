// SPDX-License-Identifier: GPL-3.0-or-later
// The x range a chart shows of its data, and how zooming, panning and new
// data move it, worked out without Qt. The same arithmetic zooms and pans
// the value axes.
#pragma once

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "chart/chart_data.h"

namespace nevo {

class ViewRange {
 public:
  // The data along x: its first and last x (low > high when there is no
  // point), the most points any one series has, and the axis they lie on.
  struct Data {
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    std::size_t points = 0;
    ChartAxis axis = ChartAxis::kFrameNumber;

    [[nodiscard]] bool Empty() const { return low > high; }
  };
  [[nodiscard]] static Data DataOf(const std::vector<ChartSeries>& series, ChartAxis axis);

  // A view of 0 to 1 over no data.
  ViewRange() = default;

  [[nodiscard]] double First() const { return m_first; }
  [[nodiscard]] double Last() const { return m_last; }
  [[nodiscard]] const Data& DataRange() const { return m_data; }
  // Whether the whole data is in view; true without data.
  [[nodiscard]] bool ShowsAll() const;

  // New data under the view; the view stays where it is until moved.
  void SetData(const Data& data);
  // Shows first to last, kept on the data: a view narrower than the data
  // is moved inside it, a wider one shows the data's range. A view exactly
  // as wide as the data, and any view of one point, stays as asked.
  void Show(double first, double last);
  // The whole data; 0 to 1 without data, half a step either side of a
  // single x, so that it gets one tick, its own.
  void ShowAll();
  // factor < 1 zooms in, keeping x where it is in the view. The view never
  // gets narrower than eight frames on the frame axis, or eight average
  // sample steps on a time axis, nor wider than the data. False, and the
  // view unmoved, when the data has no width.
  [[nodiscard]] bool ZoomAt(double x, double factor);
  void PanBy(double dx);
  // After SetData replaced before with new data (more frames of a followed
  // log, a reload): where the data now reaches past the end of before, a
  // view that reached that end moves on with the end, its width kept, and
  // one that showed all of before shows all of the data. Any other view
  // stays, kept on the data. A view of no data shows the new data whole.
  void FollowTheEnd(const Data& before);

  // A value axis's range low to high zoomed by factor about the value share
  // of the way up (0 at low, 1 at high), which stays where it is.
  [[nodiscard]] static std::pair<double, double> ZoomedAbout(std::pair<double, double> range, double share,
                                                             double factor);
  // The range moved by share of its span (up for share > 0).
  [[nodiscard]] static std::pair<double, double> Moved(std::pair<double, double> range, double share);

 private:
  // The range span wide with at standing share of the way across it.
  [[nodiscard]] static std::pair<double, double> SpanAbout(double at, double share, double span);

  Data m_data;
  double m_first = 0;
  double m_last = 1;
};

}  // namespace nevo
