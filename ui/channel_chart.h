// SPDX-License-Identifier: GPL-3.0-or-later
// One channel charted over all frames of its kind.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "channel_table.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace nevo {

struct ChartPoint {
  std::uint64_t frame;  // the point's label: the frame number, counted from 1
  double value;
};

// The chart group's caption for channel c (channel numbers shown from 1).
[[nodiscard]] QString ChartCaption(const ChannelTable& channels, int channel);

// Whether the chart counts a frame as analog: its text holds "Analog" in any
// letter case. (The decoder's own test is case-sensitive.)
[[nodiscard]] bool ChartCountsAsAnalog(std::string_view frame_text);

// One point per frame that carries the channel, in frame order: frames the
// chart counts as analog for channels 12 and up, the others below 12.
[[nodiscard]] std::vector<ChartPoint> ChartPoints(const Module1& state, int channel);

// At most two points per pixel column: the smallest and the largest value of
// the points in the column, in frame order, so that no spike disappears.
// Points must be in frame order.
[[nodiscard]] std::vector<ChartPoint> DecimateMinMax(const std::vector<ChartPoint>& points, int columns);

// The chart itself: frame numbers across, values up.
class ChannelChart : public QWidget {
  Q_OBJECT
 public:
  explicit ChannelChart(QWidget* parent = nullptr);

  void SetPoints(std::vector<ChartPoint> points);
  [[nodiscard]] const std::vector<ChartPoint>& points() const { return m_points; }
  // The points the chart draws now (after decimation).
  [[nodiscard]] std::size_t DrawnPointCount() const;

 private:
  void Redraw();
  void FitAxes();

  std::vector<ChartPoint> m_points;
  QChart* m_chart;
  QChartView* m_view;
  QLineSeries* m_line;
  QScatterSeries* m_markers;
  QValueAxis* m_x_axis;
  QValueAxis* m_y_axis;
};

}  // namespace nevo
