// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_chart.h"

#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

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

bool ChartCountsAsAnalog(std::string_view text) {
  static constexpr std::string_view kWord = "analog";
  if (text.size() < kWord.size()) return false;
  for (std::size_t i = 0; i + kWord.size() <= text.size(); ++i) {
    if ((text[i] | 0x20) != 'a') continue;
    std::size_t k = 1;
    while (k < kWord.size() && (text[i + k] | 0x20) == kWord[k]) ++k;
    if (k == kWord.size()) return true;
  }
  return false;
}

std::vector<ChartPoint> ChartPoints(const Module1& state, int channel) {
  const bool analog_channel = channel >= kFirstAnalogChannel;
  std::vector<ChartPoint> points;
  points.reserve(analog_channel ? state.AnalogFrameCount : state.SensorFrameCount.value_or(0));
  const std::size_t count = state.Frames.size();
  for (std::size_t n = 1; n <= count; ++n) {
    const FrameRecord& frame = state.Frames[n];
    if (ChartCountsAsAnalog(frame.FrameText) == analog_channel) {
      points.push_back({n, frame.Values[static_cast<std::size_t>(channel)]});
    }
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

  m_view = new QChartView(m_chart, this);
  m_view->setRenderHint(QPainter::Antialiasing, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  FitAxes();
}

void ChannelChart::SetPoints(std::vector<ChartPoint> points) {
  m_points = std::move(points);
  FitAxes();
  Redraw();
}

std::size_t ChannelChart::DrawnPointCount() const { return static_cast<std::size_t>(m_line->count()); }

void ChannelChart::Redraw() {
  const int columns = std::max(1, static_cast<int>(m_chart->plotArea().width()));
  const std::vector<ChartPoint> shown = DecimateMinMax(m_points, columns);
  QList<QPointF> list;
  list.reserve(static_cast<qsizetype>(shown.size()));
  for (const ChartPoint& point : shown) list.append(QPointF(static_cast<double>(point.frame), point.value));
  // One call for all points: appending one by one costs a signal per point.
  m_line->replace(list);
  m_markers->replace(m_points.size() <= kMarkerLimit ? list : QList<QPointF>());
}

void ChannelChart::FitAxes() {
  if (m_points.empty()) {
    m_x_axis->setTickType(QValueAxis::TicksFixed);
    m_x_axis->setTickCount(2);
    m_x_axis->setRange(0, 1);
    m_y_axis->setRange(0, 1);
    return;
  }
  const double first = static_cast<double>(m_points.front().frame);
  const double last = static_cast<double>(m_points.back().frame);
  const auto [low, high] = std::minmax_element(m_points.begin(), m_points.end(),
                                               [](const ChartPoint& a, const ChartPoint& b) { return a.value < b.value; });
  double y_min = low->value;
  double y_max = high->value;
  if (y_min == y_max) {
    y_min -= 1;
    y_max += 1;
  }
  m_x_axis->setRange(first == last ? first - 1 : first, first == last ? last + 1 : last);
  m_y_axis->setRange(y_min, y_max);
  m_y_axis->applyNiceNumbers();
  // Ticks at whole, round frame numbers, about six across whatever the log's length.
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
  m_x_axis->setTickInterval(interval);
}

}  // namespace nevo
