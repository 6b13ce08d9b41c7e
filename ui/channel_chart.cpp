// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_chart.h"

#include <QChart>
#include <QChartView>
#include <QMouseEvent>
#include <QToolTip>
#include <QWheelEvent>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "frame_decoder.h"
#include "value_text.h"
#include "window_toolkit.h"

namespace nevo {

namespace {
// Below this many points each sample also gets a marker.
constexpr std::size_t kMarkerLimit = 150;
}  // namespace

QString ChartCaption(const ChannelTable& channels, int channel) {
  const ChannelRecord& record = channels[static_cast<std::size_t>(channel)];
  const QString start = QStringLiteral(" Channel #") + QString::number(channel + 1) + QStringLiteral("   ") +
                        FromLogText(record.Name);
  if (!record.Unit.empty()) return start + QStringLiteral("   Unit: ") + FromLogText(record.Unit) + QStringLiteral(" ");
  return start + QStringLiteral(" (uncalibrated) ");
}

bool ChartCountsAsAnalog(std::string_view text) { return ContainsAnalogAnyCase(text); }

std::vector<ChartPoint> ChartPoints(const Module1& state, int channel) {
  const bool analog_channel = channel >= kFirstAnalogChannel;
  std::vector<ChartPoint> points;
  points.reserve(analog_channel ? state.AnalogFrameCount : state.SensorFrameCount.value_or(0));
  const std::size_t count = state.Frames.size();
  for (std::size_t n = 1; n <= count; ++n) {
    if (state.Frames.ChartsAsAnalog(n) == analog_channel) points.push_back({n, state.Frames.Value(n, channel)});
  }
  return points;
}

std::vector<ChartPoint> DecimateMinMax(const std::vector<ChartPoint>& points, int columns) {
  if (columns <= 0 || points.size() <= 2 * static_cast<std::size_t>(columns)) return points;
  const double first = static_cast<double>(points.front().frame);
  const double span = static_cast<double>(points.back().frame) - first + 1;
  std::vector<ChartPoint> out;
  out.reserve(2 * static_cast<std::size_t>(columns));
  std::size_t i = 0;
  while (i < points.size()) {
    const auto column = static_cast<long>((static_cast<double>(points[i].frame) - first) * columns / span);
    std::size_t low = i, high = i;
    std::size_t j = i + 1;
    for (; j < points.size() &&
           static_cast<long>((static_cast<double>(points[j].frame) - first) * columns / span) == column;
         ++j) {
      if (points[j].value < points[low].value) low = j;
      if (points[j].value > points[high].value) high = j;
    }
    out.push_back(points[std::min(low, high)]);
    if (low != high) out.push_back(points[std::max(low, high)]);
    i = j;
  }
  return out;
}

std::optional<ChartPoint> NearestPoint(const std::vector<ChartPoint>& points, double frame) {
  if (points.empty()) return std::nullopt;
  const auto after = std::lower_bound(points.begin(), points.end(), frame,
                                      [](const ChartPoint& p, double f) { return static_cast<double>(p.frame) < f; });
  if (after == points.begin()) return *after;
  if (after == points.end()) return points.back();
  const auto before = after - 1;
  return frame - static_cast<double>(before->frame) <= static_cast<double>(after->frame) - frame ? *before : *after;
}

QString HoverText(const ChartPoint& point) {
  return QStringLiteral("frame ") + QString::number(point.frame) + QStringLiteral(": ") +
         QString::fromStdString(FormatRoundTrip(point.value));
}

// The view turns mouse and wheel into the chart's zoom, pan, hover and click.
class ChartView : public QChartView {
 public:
  ChartView(QChart* chart, ChannelChart* owner) : QChartView(chart, owner), m_owner(owner) {
    setMouseTracking(true);
  }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    m_owner->ZoomAt(m_owner->FrameAt(event->position().toPoint()), std::pow(0.8, notches));
    event->accept();
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QChartView::mousePressEvent(event);
    m_press = event->position().toPoint();
    m_press_frame = m_owner->FrameAt(m_press);
    m_dragging = false;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint position = event->position().toPoint();
    if (event->buttons() & Qt::LeftButton) {
      if ((position - m_press).manhattanLength() > kClickSlop) m_dragging = true;
      if (m_dragging) m_owner->PanBy(m_press_frame - m_owner->FrameAt(position));
      QToolTip::hideText();
    } else if (const auto point = m_owner->PointNear(position)) {
      QToolTip::showText(event->globalPosition().toPoint(), HoverText(*point), this);
    } else {
      QToolTip::hideText();
    }
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QChartView::mouseReleaseEvent(event);
    if (!m_dragging) {
      if (const auto point = m_owner->PointNear(event->position().toPoint())) emit m_owner->FrameClicked(point->frame);
    }
    m_dragging = false;
    event->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QChartView::mouseDoubleClickEvent(event);
    m_owner->ShowWholeLog();
    event->accept();
  }

 private:
  static constexpr int kClickSlop = 4;
  ChannelChart* m_owner;
  QPoint m_press;
  double m_press_frame = 0;
  bool m_dragging = false;
};

ChannelChart::ChannelChart(QWidget* parent)
    : QWidget(parent),
      m_chart(new QChart),
      m_line(new QLineSeries),
      m_markers(new QScatterSeries),
      m_x_axis(new QValueAxis),
      m_y_axis(new QValueAxis) {
  m_chart->legend()->hide();
  m_chart->setMargins(QMargins(4, 4, 8, 4));
  m_chart->setBackgroundRoundness(0);
  m_chart->addSeries(m_line);
  m_chart->addSeries(m_markers);
  m_x_axis->setLabelFormat(QStringLiteral("%.0f"));
  m_x_axis->setTitleText(QStringLiteral("frame"));
  m_y_axis->setLabelFormat(QStringLiteral("%g"));
  QFont axis_font = InterfaceFont(7.5);
  m_x_axis->setLabelsFont(axis_font);
  m_y_axis->setLabelsFont(axis_font);
  m_x_axis->setTitleFont(axis_font);
  m_chart->addAxis(m_x_axis, Qt::AlignBottom);
  m_chart->addAxis(m_y_axis, Qt::AlignLeft);
  for (QXYSeries* series : {static_cast<QXYSeries*>(m_line), static_cast<QXYSeries*>(m_markers)}) {
    series->attachAxis(m_x_axis);
    series->attachAxis(m_y_axis);
  }
  m_line->setColor(QColor(0, 0, 160));
  m_markers->setColor(QColor(0, 0, 160));
  m_markers->setMarkerSize(5);
  m_markers->setBorderColor(QColor(0, 0, 160));

  m_view = new ChartView(m_chart, this);
  m_view->setRenderHint(QPainter::Antialiasing, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  // Decimation depends on the plot's width in pixels.
  connect(m_chart, &QChart::plotAreaChanged, this, &ChannelChart::Redraw);
  ShowWholeLog();
}

void ChannelChart::SetPoints(std::vector<ChartPoint> points) {
  m_points = std::move(points);
  FitValueAxis();
  ShowWholeLog();
}

void ChannelChart::ShowWholeLog() {
  if (m_points.empty()) {
    SetVisibleFrames(0, 1);
    return;
  }
  const double first = static_cast<double>(m_points.front().frame);
  const double last = static_cast<double>(m_points.back().frame);
  SetVisibleFrames(first == last ? first - 1 : first, first == last ? last + 1 : last);
}

void ChannelChart::ZoomAt(double frame, double factor) {
  if (m_points.empty()) return;
  // Never closer than a few frames, never wider than the whole log.
  const double whole = std::max(2.0, static_cast<double>(m_points.back().frame - m_points.front().frame));
  const double span = std::clamp((m_last - m_first) * factor, std::min(8.0, whole), whole);
  const double share = m_last > m_first ? (frame - m_first) / (m_last - m_first) : 0.5;
  const double first = frame - share * span;
  SetVisibleFrames(first, first + span);
}

void ChannelChart::PanBy(double frames) { SetVisibleFrames(m_first + frames, m_last + frames); }

void ChannelChart::SetVisibleFrames(double first, double last) {
  if (!m_points.empty()) {
    // Keep the view on the log.
    const double low = static_cast<double>(m_points.front().frame);
    const double high = static_cast<double>(m_points.back().frame);
    const double span = last - first;
    if (span < high - low) {
      if (first < low) first = low, last = low + span;
      if (last > high) last = high, first = high - span;
    }
  }
  m_first = first;
  m_last = last;
  // Ticks at whole, round frame numbers, about six across whatever the span.
  const double rough = std::max(1.0, (last - first) / 6);
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  double interval = magnitude;
  for (const double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * magnitude >= rough) {
      interval = step * magnitude;
      break;
    }
  }
  m_x_axis->setTickType(QValueAxis::TicksDynamic);
  m_x_axis->setTickAnchor(0);
  // The axis makes an item per tick at once: a wide range with the old,
  // narrow interval would make thousands of them.
  if (interval > m_x_axis->tickInterval()) m_x_axis->setTickInterval(interval);
  m_x_axis->setRange(first, last);
  m_x_axis->setTickInterval(interval);
  Redraw();
}

double ChannelChart::FrameAt(QPoint position) const {
  const QPointF scene = m_view->mapToScene(position);
  return m_chart->mapToValue(m_chart->mapFromScene(scene), m_line).x();
}

QPointF ChannelChart::PixelOf(const ChartPoint& point) const {
  const QPointF in_chart = m_chart->mapToPosition(QPointF(static_cast<double>(point.frame), point.value), m_line);
  return m_view->mapFromScene(m_chart->mapToScene(in_chart));
}

std::optional<ChartPoint> ChannelChart::PointNear(QPoint position) const {
  constexpr double kReach = 6;  // pixels
  if (!m_chart->plotArea().adjusted(-kReach, -kReach, kReach, kReach).contains(
          m_chart->mapFromScene(m_view->mapToScene(position)))) {
    return std::nullopt;
  }
  const auto nearest = NearestPoint(m_points, FrameAt(position));
  if (!nearest) return std::nullopt;
  const QPointF pixel = PixelOf(*nearest);
  if (std::abs(pixel.x() - position.x()) > kReach) return std::nullopt;
  // Where many points share a pixel column any of them is near enough in
  // height; where they are sparse the pointer must be near the point.
  const double column = (m_last - m_first) / std::max(1.0, m_chart->plotArea().width());
  if (column < 1 && std::abs(pixel.y() - position.y()) > 3 * kReach) return std::nullopt;
  return nearest;
}

QImage ChannelChart::Image() const { return m_view->grab().toImage(); }

std::size_t ChannelChart::DrawnPointCount() const { return static_cast<std::size_t>(m_line->count()); }

void ChannelChart::Redraw() {
  // The visible points and one beyond each side, so the line runs to the edges.
  const auto by_frame = [](const ChartPoint& p, double f) { return static_cast<double>(p.frame) < f; };
  auto begin = std::lower_bound(m_points.begin(), m_points.end(), m_first, by_frame);
  auto end = std::lower_bound(begin, m_points.end(), std::nextafter(m_last, HUGE_VAL), by_frame);
  if (begin != m_points.begin()) --begin;
  if (end != m_points.end()) ++end;
  const std::vector<ChartPoint> visible(begin, end);
  // Until the chart is laid out its plot area is empty; the widget's width stands in.
  const double plot_width = m_chart->plotArea().width();
  const int columns = plot_width >= 16 ? static_cast<int>(plot_width) : std::max(16, width());
  const std::vector<ChartPoint> shown = DecimateMinMax(visible, columns);
  QList<QPointF> list;
  list.reserve(static_cast<qsizetype>(shown.size()));
  for (const ChartPoint& point : shown) list.append(QPointF(static_cast<double>(point.frame), point.value));
  // One call for all points: appending one by one costs a signal per point.
  m_line->replace(list);
  m_markers->replace(visible.size() <= kMarkerLimit ? list : QList<QPointF>());
}

void ChannelChart::FitValueAxis() {
  if (m_points.empty()) {
    m_y_axis->setRange(0, 1);
    return;
  }
  const auto [low, high] = std::minmax_element(m_points.begin(), m_points.end(),
                                               [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
  double y_min = low->value;
  double y_max = high->value;
  if (y_min == y_max) {
    y_min -= 1;
    y_max += 1;
  }
  m_y_axis->setRange(y_min, y_max);
  m_y_axis->applyNiceNumbers();
}

}  // namespace nevo
