// SPDX-License-Identifier: GPL-3.0-or-later
// Channels charted over the frames of their kind.
#pragma once

#include <QBrush>
#include <QPen>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/limits/channel_limits.h"
#include "chart/chart_data.h"
#include "chart/series_index.h"
#include "chart/view_range.h"
#include "chart/view_statistics.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QCategoryAxis;
class QLineSeries;
class QScatterSeries;
class QXYSeries;
QT_END_NAMESPACE

namespace nevo {

class ChartView;

// The chart group's caption for channel c (channel numbers shown from 1).
[[nodiscard]] QString ChartCaption(const ChannelTable& channels, int channel);
// The caption for several channels: each one's number and name, with the
// unit once when they share one.
[[nodiscard]] QString ChartCaption(const ChannelTable& channels, const std::vector<int>& channels_shown);

// The chart itself: the x axis across (frames or time), values up, one
// series per channel, a second value axis on the right for a second unit.
// The wheel zooms the x axis around the pointer, dragging pans, a
// double-click shows the whole log again, hovering shows each series'
// nearest sample at the pointer's x and a click on a point asks for its
// frame. A thin line marks the frame shown in the window. The legend above
// the plot gives each series' statistics over the frames in view, and a
// click on an entry hides or shows its series.
class ChannelChart : public QWidget {
  Q_OBJECT
 public:
  explicit ChannelChart(QWidget* parent = nullptr);
  ~ChannelChart() override;

  // New series on axis. With keep_range the x range in view stays where
  // it was (as far as the new series reach), otherwise the whole log shows.
  void SetSeries(std::vector<ChartSeries> series, const ChannelTable& channels, ChartAxis axis, bool keep_range);
  // What the plot says when it has no point to show.
  void SetEmptyText(const QString& text);
  [[nodiscard]] const std::vector<ChartSeries>& Series() const { return m_series; }
  // Hands the series back, to be filled anew and set again.
  [[nodiscard]] std::vector<ChartSeries> TakeSeries();
  [[nodiscard]] ChartAxis Axis() const { return m_axis; }
  // The points the chart draws now (after thinning), over all series.
  [[nodiscard]] std::size_t DrawnPointCount() const;
  // The value axes' ranges and tick labels, for tests and the readout.
  [[nodiscard]] std::pair<double, double> ValueRange(int axis = 0) const;
  [[nodiscard]] QStringList ValueLabels(int axis = 0) const;
  [[nodiscard]] QStringList XLabels() const;
  [[nodiscard]] bool HasRightAxis() const;
  [[nodiscard]] const QString& EmptyText() const { return m_empty_text; }

  // The limits drawn over each series' channel: a dashed line per limit
  // (red or amber, named at the plot's right end) and each point beyond
  // one marked with a triangle pointing the way.
  void SetLimits(const Limits& limits);
  [[nodiscard]] const Limits& ChartLimits() const { return m_limits; }

  // Whether a series is drawn; a hidden one is left out of the value axes,
  // the readout, the limits and a click, and stays hidden while its channel
  // is charted. The x range stays as it is either way.
  void SetSeriesShown(std::size_t series, bool shown);
  [[nodiscard]] bool SeriesShown(std::size_t series) const;
  // Each series' statistics over the frames whose point is drawn, worked
  // out at each redraw; and its legend entry's words as drawn ("Battery
  // Input  min 4.98  max 5.12  mean 5.051  sd 0.031 V").
  [[nodiscard]] const std::vector<ViewStatistics>& InViewStatistics() const { return m_statistics; }
  [[nodiscard]] QString LegendText(std::size_t series) const;
  // Where a series' legend entry is, in the widget's pixels (empty without
  // a legend), and the entry under a point of the widget.
  [[nodiscard]] QRect LegendEntryRect(std::size_t series) const;
  [[nodiscard]] std::optional<std::size_t> LegendEntryAt(QPoint position) const;

  // The frame the marker line stands at, at x on the axis; none hides it.
  void SetMarker(std::optional<double> x);
  [[nodiscard]] std::optional<double> Marker() const { return m_marker; }

  // The x range across the visible part.
  [[nodiscard]] std::pair<double, double> VisibleRange() const { return {m_range.First(), m_range.Last()}; }
  // The x range the axis spans: the visible part and the room kept at its
  // ends, where points at the edge are drawn too.
  [[nodiscard]] std::pair<double, double> DrawnRange() const;
  // factor < 1 zooms in, keeping x where it is. These four are the user's
  // moves along x, each said by XRangeMoved.
  void ZoomAt(double x, double factor);
  void PanBy(double dx);
  // The whole log, with the value axes automatic again.
  void ShowWholeLog();
  // Shows first to last (kept on the data) without saying so: another
  // chart's move followed.
  void ShowXRange(double first, double last);
  // The value axes: automatic (fitted to the samples in view) until zoomed
  // or panned; then fixed, across reloads, follows and a change of x axis,
  // until ShowWholeLog or SetValuesAutomatic. share is where the fixed
  // point stands, 0 at the bottom of the plot, 1 at its top.
  void ZoomValuesAt(double share, double factor);
  void PanValuesBy(double share);
  void SetValuesAutomatic();
  [[nodiscard]] bool ValuesAutomatic() const { return !m_fixed_values.has_value(); }
  // Zooms both axes to a rectangle of the widget's pixels.
  void ZoomToRect(const QRect& pixels);

  // The x under a point of the widget.
  [[nodiscard]] double XAt(QPoint position) const;
  // The sample drawn within a few pixels of position, if any, with its series.
  [[nodiscard]] std::optional<std::pair<std::size_t, ChartPoint>> PointNear(QPoint position) const;
  // Where a point of a series is drawn, in the widget's pixels.
  [[nodiscard]] QPointF PixelOf(std::size_t series, const ChartPoint& point) const;
  // Whether a point of the widget lies in the plot area.
  [[nodiscard]] bool InPlotArea(QPoint position) const;
  // Hovering: a cursor at the pointer's x and the readout of each shown
  // series' nearest sample there, one line each, kept until the pointer
  // moves or leaves.
  void HoverAt(QPoint position);
  void EndHover();
  [[nodiscard]] const QString& ReadoutText() const { return m_readout; }
  // The picture of the chart as it is shown, without the pointer's readout
  // or the focus frame: ChartPicture's, for callers that hold the chart.
  [[nodiscard]] QImage Image() const;
  // For ChartPicture: the view that draws the chart, and whether it draws
  // for a picture, leaving out all that follows the pointer and the focus.
  // Only how the chart paints changes, so a const chart can be drawn.
  [[nodiscard]] QChartView& View() const;
  void SetDrawingPicture(bool picture) const;

 signals:
  void FrameClicked(std::uint64_t frame);
  // The user zoomed or panned along x (the wheel, a drag, keys, a
  // rectangle, Show Everything), to first to last.
  void XRangeMoved(double first, double last);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend class ChartView;
  struct Drawn;  // one series' line and markers

  void SetVisibleRange(double first, double last);
  // Dark colours under a dark palette; the chart theme's light ones under a
  // light palette and in every picture.
  void FollowPalette() const;
  void ApplyLook() const;
  // Series series' colour: the palette's text in place of black on a dark chart.
  [[nodiscard]] QColor ColorOf(std::size_t series) const;
  void Redraw();
  // Around a resize of the view, which lays every series out for the new
  // size and, where the plot's width changed enough, Redraw lays them out
  // once more with new points: the points are set aside before and put
  // back after where no new ones came, so that each series is laid out
  // once.
  void SetPointsAside();
  void PutPointsBack();
  // The thinning indexes of the series now set.
  void IndexSeries();
  // The legend's rows and columns for a view of that size, and the room
  // kept above the plot for them.
  void LayOutLegend(QSize view);
  // The legend's place in the scene, and entry i's.
  [[nodiscard]] QRectF LegendArea() const;
  [[nodiscard]] QRectF LegendEntryArea(std::size_t i) const;
  // The whole x range; the value axes stay as they are.
  void ShowAllFrames();
  void RememberFramesInView();
  // empty: no series has a point in view.
  void UpdateXAxis(bool empty);
  void UpdateValueAxes(const std::vector<std::vector<ChartPoint>>& shown);
  // After a change of x axis: the range on the new axis over the frames the
  // old one showed; false when it showed them all.
  [[nodiscard]] bool RangeOverFrames(std::pair<double, double>& range) const;
  // The value at a pixel row of the widget, on value axis axis.
  [[nodiscard]] double ValueAt(int axis, double y) const;
  [[nodiscard]] int PlotColumns() const;
  [[nodiscard]] int ValueAxisOf(std::size_t series) const;

  std::vector<ChartSeries> m_series;
  std::vector<SeriesIndex> m_indexes;  // per series, over its points
  std::vector<QString> m_units;  // per series
  std::vector<QString> m_axis_units;  // the unit of each value axis, left first
  const ChannelTable* m_channels = nullptr;
  ChartAxis m_axis = ChartAxis::kFrameNumber;
  // The x range in view, over the series last set (kept when they are taken).
  ViewRange m_range;
  std::optional<double> m_marker;
  Limits m_limits{};
  QString m_empty_text;
  QString m_readout;
  // Each shown series' sample under the cursor, and where the pointer is.
  std::vector<std::pair<std::size_t, ChartPoint>> m_hover;
  QPoint m_hover_at;
  bool m_readout_header = false;  // the readout's first line is the frame its samples share
  // The channels whose series are hidden.
  std::set<int> m_hidden_channels;
  std::vector<ViewStatistics> m_statistics;  // per series, over the frames in view
  // The legend: its grid, the names' width and a row's height.
  int m_legend_columns = 1;
  int m_legend_rows = 0;
  double m_legend_name_width = 0;
  double m_legend_row_height = 0;
  bool m_nothing_in_view = true;  // no series has a point to draw
  QChart* m_chart;
  ChartView* m_view;
  QCategoryAxis* m_x_axis;
  QCategoryAxis* m_value_axes[2];
  std::vector<Drawn> m_drawn;
  std::vector<std::pair<QXYSeries*, QList<QPointF>>> m_set_aside;  // during a resize of the view
  // The channels of the series last set, kept when they are taken.
  std::vector<int> m_shown_channels;
  int m_drawn_columns = 0;  // the plot's width when the points were last thinned
  // The value axes' ranges while fixed by a zoom, left and right.
  std::optional<std::array<std::pair<double, double>, 2>> m_fixed_values;
  // The first and last frame in view, and whether the view showed all of them.
  std::pair<std::uint32_t, std::uint32_t> m_frames_in_view{0, 0};
  bool m_whole_in_view = true;
  mutable bool m_drawing_picture = false;  // nothing of the pointer or the focus
  mutable bool m_dark = false;  // drawn in dark colours (FollowPalette)
  // The chart theme's colours, as the design draws the chart.
  struct Look {
    QBrush view;  // around the chart's own background
    QBrush background;
    QBrush labels;
    QBrush titles;
    QPen line;
    QPen grid;
  };
  Look m_light_look;
};

}  // namespace nevo
