// SPDX-License-Identifier: GPL-3.0-or-later
// One channel charted over all frames of its kind.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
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

// The point whose frame is nearest to frame (a real sample, never an
// interpolation); none when there are no points. Points must be in frame order.
[[nodiscard]] std::optional<ChartPoint> NearestPoint(const std::vector<ChartPoint>& points, double frame);

// What hovering a point shows: its frame and its value in full precision.
[[nodiscard]] QString HoverText(const ChartPoint& point);

// The chart itself: frame numbers across, values up. The wheel zooms the
// frame axis around the pointer, dragging pans, a double-click shows the
// whole log again, and a click on a point asks for its frame.
class ChannelChart : public QWidget {
  Q_OBJECT
 public:
  explicit ChannelChart(QWidget* parent = nullptr);

  // New points show the whole log.
  void SetPoints(std::vector<ChartPoint> points);
  [[nodiscard]] const std::vector<ChartPoint>& points() const { return m_points; }
  // The points the chart draws now (after decimation).
  [[nodiscard]] std::size_t DrawnPointCount() const;

  // The frames across the visible part.
  [[nodiscard]] std::pair<double, double> VisibleFrames() const { return {m_first, m_last}; }
  // factor < 1 zooms in, keeping frame where it is.
  void ZoomAt(double frame, double factor);
  void PanBy(double frames);
  void ShowWholeLog();

  // The frame number under a point of the widget.
  [[nodiscard]] double FrameAt(QPoint position) const;
  // The point drawn within a few pixels of position, if any.
  [[nodiscard]] std::optional<ChartPoint> PointNear(QPoint position) const;
  // Where a point is drawn, in the widget's pixels.
  [[nodiscard]] QPointF PixelOf(const ChartPoint& point) const;
  // The picture of the chart as it is shown.
  [[nodiscard]] QImage Image() const;

 signals:
  void FrameClicked(std::uint64_t frame);

 private:
  void Redraw();
  void FitValueAxis();
  void SetVisibleFrames(double first, double last);

  std::vector<ChartPoint> m_points;
  double m_first = 0;  // visible frames
  double m_last = 1;
  QChart* m_chart;
  QChartView* m_view;
  QLineSeries* m_line;
  QScatterSeries* m_markers;
  QValueAxis* m_x_axis;
  QValueAxis* m_y_axis;
};

}  // namespace nevo
