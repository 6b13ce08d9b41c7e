// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_chart.h"

#include <QCategoryAxis>
#include <QChart>
#include <QApplication>
#include <QChartView>
#include <QLineSeries>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QToolTip>
#include <QTransform>
#include <QVBoxLayout>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <set>

#include "telemetry/limits/limits_file.h"
#include "telemetry/reception_time.h"
#include "telemetry/value_text.h"
#include "chart/column_trace.h"
#include "ui/chart_picture.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// Below this many points in view a series also marks each sample.
constexpr std::size_t kMarkerLimit = 150;
constexpr double kMarkerSize = 5;
// Room kept around the data, in pixels, so that no marker is cut in half.
constexpr double kEdgeRoom = 6;
// The least room between two marks of points beyond a limit, in pixels.
constexpr double kMarkSpacing = 4;
// The least room between two x labels, in pixels.
constexpr double kLabelGap = 6;
// How near the pointer must come to a sample to show it, in pixels.
constexpr double kReach = 8;
constexpr int kColumnsSlack = 64;

// Colours of the series, in the order channels are added: a palette whose
// colours stay apart for colour-blind viewers too (yellow, too faint on the
// white plot, left out). Past its end the colours come again with another
// line style.
const QColor kSeriesColors[] = {QColor(0, 114, 178),  QColor(213, 94, 0),   QColor(0, 158, 115), QColor(204, 121, 167),
                                QColor(230, 159, 0),  QColor(86, 180, 233), QColor(0, 0, 0)};
const Qt::PenStyle kLineStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
// A frame the decoder repaired: a hollow ring in a warning colour.
const QColor kRepairedColor(200, 0, 0);
constexpr double kRepairedMarkerSize = 9;
// Repaired frames are ringed while at most this many are in view; more
// would only cover the plot (zoom in to see them).
constexpr std::size_t kRepairedMarkerLimit = 300;
// The legend above the plot: per entry a stroke of the series' line, its
// name and its statistics, in as many columns as the width has room for.
constexpr double kLegendStroke = 16;
constexpr double kLegendGap = 6;      // between stroke, name and statistics
constexpr double kLegendColumnGap = 18;
constexpr double kLegendSide = 8;     // from the chart's edges
constexpr int kChartMargin = 4;
// A view lower than this has no room for a legend beside its plot.
constexpr int kLegendLeastHeight = 100;
// The widest statistics a column must make room for, its unit aside.
constexpr const char* kWidestStatistics = "min -0000.000  max -0000.000  mean -0000.000  sd 0000.000";
// The legend's words on the light chart; on a dark one the palette's text.
const QColor kLegendText(30, 30, 30);
const QColor kLegendHidden(150, 150, 150);

QColor SeriesColor(std::size_t i) { return kSeriesColors[i % std::size(kSeriesColors)]; }
Qt::PenStyle SeriesLineStyle(std::size_t i) {
  return kLineStyles[(i / std::size(kSeriesColors)) % std::size(kLineStyles)];
}

QString Trimmed(const std::string& bytes) { return FromLogText(bytes).trimmed(); }

void SetTicks(QCategoryAxis* axis, double low, double high, const std::vector<std::pair<double, std::string>>& ticks) {
  QStringList labels;
  QList<double> values;
  for (const auto& [value, label] : ticks) {
    if (value > low && value <= high) {
      labels.append(QString::fromStdString(label));
      values.append(value);
    }
  }
  // Every change has the axis and its series laid out again: an axis that
  // stays as it is is left alone.
  bool same = axis->startValue() == low && axis->min() == low && axis->max() == high && axis->categoriesLabels() == labels;
  for (qsizetype i = 0; same && i < labels.size(); ++i) same = axis->endValue(labels[i]) == values[i];
  if (same) return;
  for (const QString& label : axis->categoriesLabels()) axis->remove(label);
  axis->setStartValue(low);
  for (qsizetype i = 0; i < labels.size(); ++i) axis->append(labels[i], values[i]);
  axis->setRange(low, high);
}

// Whether two lists hold exactly the same points (QPointF's own == is
// fuzzy).
bool SamePoints(const QList<QPointF>& a, const QList<QPointF>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const QPointF& p, const QPointF& q) { return p.x() == q.x() && p.y() == q.y(); });
}

}  // namespace

QString ChartCaption(const ChannelTable& channels, int channel) {
  const ChannelRecord& record = channels[static_cast<std::size_t>(channel)];
  const QString start = QStringLiteral(" Channel #") + QString::number(channel + 1) + QStringLiteral("   ") +
                        FromLogText(record.Name);
  if (!record.Unit.empty()) return start + QStringLiteral("   Unit: ") + FromLogText(record.Unit) + QStringLiteral(" ");
  return start + QStringLiteral(" (uncalibrated) ");
}

QString ChartCaption(const ChannelTable& channels, const std::vector<int>& shown) {
  if (shown.size() == 1) return ChartCaption(channels, shown.front());
  std::set<std::string> units;
  for (const int c : shown) units.insert(channels[static_cast<std::size_t>(c)].Unit);
  QStringList parts;
  for (const int c : shown) {
    const ChannelRecord& record = channels[static_cast<std::size_t>(c)];
    QString part = QStringLiteral("#") + QString::number(c + 1) + QStringLiteral(" ") + Trimmed(record.Name);
    if (units.size() > 1 && !record.Unit.empty()) part += QStringLiteral(" (") + FromLogText(record.Unit) + QStringLiteral(")");
    parts << part;
  }
  QString caption = QStringLiteral(" Channels ") + parts.join(QStringLiteral(", "));
  if (units.size() == 1 && !units.begin()->empty()) {
    caption += QStringLiteral("   Unit: ") + FromLogText(*units.begin());
  }
  return caption + QStringLiteral(" ");
}

// One series as the chart draws it.
struct ChannelChart::Drawn {
  QLineSeries* line;
  QScatterSeries* markers;
  QScatterSeries* repaired;
  // The thinned points in view, as the line draws them unless dense.
  QList<QPointF> points;
  // More points in view than the plot has pixel columns: the line and the
  // rings are left empty, and the view draws them (DrawDenseSeries).
  bool dense = false;
};

// The view turns mouse and wheel into the chart's zoom, pan, hover and
// click (a click on a legend entry hides or shows its series), and paints
// what lies over the plot: the legend, the limits, the frame marker, the
// empty chart's words, the note on frames left out and the cursor with
// its readout.
//
// The chart with its series, axes, legend and limits is kept as a picture,
// painted again only when it changed (data, zoom, size, limits, palette:
// anything in the scene, or ForgetPlot); all that follows the pointer, the
// frame shown and the focus is drawn over it at each paint, so that a hover
// costs a copy of the picture, not every series' line.
class ChartView : public QChartView {
 public:
  ChartView(QChart* chart, ChannelChart* owner) : QChartView(chart, owner), m_owner(owner) {
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // Whatever changes in the scene (a series, an axis, the layout once it
    // settles) changes the picture.
    connect(scene(), &QGraphicsScene::changed, this, [this] { ForgetPlot(); });
    // A click picks a frame only once it is clear that no second click
    // makes it a double-click, which shows the whole log instead.
    m_click.setSingleShot(true);
    connect(&m_click, &QTimer::timeout, this, [this] {
      if (const auto near = m_owner->PointNear(m_click_at)) emit m_owner->FrameClicked(near->second.frame);
    });
  }

  // The kept picture no longer shows the chart; the next paint draws it anew.
  void ForgetPlot() { m_plot_valid = false; }

  // What the view draws over the chart stands out from its background:
  // words in the palette's text and plates in its base on a dark chart.
  [[nodiscard]] QColor Words(QColor light) const {
    return m_owner->m_dark ? m_owner->palette().color(QPalette::Text) : light;
  }
  [[nodiscard]] QColor Plate(int alpha) const {
    QColor plate = m_owner->m_dark ? m_owner->palette().color(QPalette::Base) : QColor(Qt::white);
    plate.setAlpha(alpha);
    return plate;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    m_owner->SetPointsAside();
    // The legend's room first, so that the chart is laid out once.
    m_owner->LayOutLegend(event->size());
    QChartView::resizeEvent(event);
    m_owner->PutPointsBack();
    ForgetPlot();
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) ForgetPlot();
    QChartView::changeEvent(event);
  }
  // The kept picture, then what lies over it, drawn exactly as one paint
  // of the view would draw them all.
  void paintEvent(QPaintEvent* event) override {
    const qreal ratio = viewport()->devicePixelRatio();
    // A picture's background is white whatever the palette: drawn for it
    // alone, never kept.
    QImage picture;
    if (m_owner->m_drawing_picture) {
      picture = PlotImage(ratio, false);
    } else if (!m_plot_valid || m_plot.size() != viewport()->size() * ratio || m_plot.devicePixelRatio() != ratio) {
      m_plot = QImage();  // its pixels are drawn anew
      m_plot = PlotImage(ratio, true);
      m_plot_valid = true;
    }
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), m_owner->m_drawing_picture ? picture : m_plot);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // As the view sets up its painter for its foreground.
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(renderHints(), true);
    painter.setWorldTransform(viewportTransform());
    painter.setRenderHint(QPainter::Antialiasing);
    DrawOverPlot(&painter, PlotRect());
  }
  void wheelEvent(QWheelEvent* event) override {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    if (event->modifiers() & Qt::ControlModifier) {
      // Ctrl: the values, about the pointer's height.
      const QRectF plot = m_owner->m_chart->mapToScene(m_owner->m_chart->plotArea()).boundingRect();
      const double share = plot.height() > 0 ? (plot.bottom() - mapToScene(event->position().toPoint()).y()) / plot.height() : 0.5;
      m_owner->ZoomValuesAt(std::clamp(share, 0.0, 1.0), std::pow(0.8, notches));
    } else {
      m_owner->ZoomAt(m_owner->XAt(event->position().toPoint()), std::pow(0.8, notches));
    }
    m_owner->HoverAt(event->position().toPoint());
    event->accept();
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QChartView::mousePressEvent(event);
    m_legend_press = ToggleLegendEntry(event->position().toPoint());
    if (m_legend_press) {
      event->accept();
      return;
    }
    // Shift+drag: a rectangle to zoom to.
    m_rubber = event->modifiers() & Qt::ShiftModifier;
    m_rubber_end = event->position().toPoint();
    m_press = event->position().toPoint();
    m_press_x = m_owner->XAt(m_press);
    m_dragging = false;
    m_second_click = false;
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint position = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) && !m_legend_press) {
      if ((position - m_press).manhattanLength() > kClickSlop) m_dragging = true;
      if (m_rubber) {
        m_rubber_end = position;
        m_owner->EndHover();
        viewport()->update();
      } else if (m_dragging) {
        m_owner->PanBy(m_press_x - m_owner->XAt(position));
        m_owner->EndHover();
      }
    } else {
      m_owner->HoverAt(position);
    }
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QChartView::mouseReleaseEvent(event);
    if (m_legend_press) {
      m_legend_press = false;
      event->accept();
      return;
    }
    if (m_rubber) {
      m_rubber = false;
      if (m_dragging) m_owner->ZoomToRect(QRect(m_press, event->position().toPoint()));
      m_dragging = false;
      viewport()->update();
      event->accept();
      return;
    }
    if (!m_dragging && !m_second_click) {
      m_click_at = event->position().toPoint();
      m_click.start(QApplication::doubleClickInterval());
    }
    m_second_click = false;
    m_dragging = false;
    event->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QChartView::mouseDoubleClickEvent(event);
    // On the legend the second click is a click of its own.
    m_legend_press = ToggleLegendEntry(event->position().toPoint());
    if (m_legend_press) {
      event->accept();
      return;
    }
    m_click.stop();
    m_second_click = true;
    m_owner->ShowWholeLog();
    event->accept();
  }
  // Keys: arrows pan, + and - zoom, Home shows everything, A lets the
  // value axes fit the samples in view again.
  void keyPressEvent(QKeyEvent* event) override {
    const auto [first, last] = m_owner->VisibleRange();
    const double span = last - first;
    switch (event->key()) {
      case Qt::Key_Left: m_owner->PanBy(-kKeyPanShare * span); break;
      case Qt::Key_Right: m_owner->PanBy(kKeyPanShare * span); break;
      case Qt::Key_Up: m_owner->PanValuesBy(kKeyPanShare); break;
      case Qt::Key_Down: m_owner->PanValuesBy(-kKeyPanShare); break;
      case Qt::Key_Plus:
      case Qt::Key_Equal: m_owner->ZoomAt((first + last) / 2, kKeyZoom); break;
      case Qt::Key_Minus: m_owner->ZoomAt((first + last) / 2, 1 / kKeyZoom); break;
      case Qt::Key_Home: m_owner->ShowWholeLog(); break;
      case Qt::Key_A: m_owner->SetValuesAutomatic(); break;
      default: return QChartView::keyPressEvent(event);
    }
    event->accept();
  }
  void focusInEvent(QFocusEvent* event) override {
    QChartView::focusInEvent(event);
    viewport()->update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QChartView::focusOutEvent(event);
    viewport()->update();
  }
  void leaveEvent(QEvent* event) override {
    m_owner->EndHover();
    QChartView::leaveEvent(event);
  }
  bool viewportEvent(QEvent* event) override {
    // A context menu opens beside the pointer: the readout goes rather
    // than sit by it, and comes back with the pointer's next move.
    if (event->type() == QEvent::ContextMenu) m_owner->EndHover();
    // Over the plot the readout speaks; the window's own tooltip is for the
    // rest of the chart.
    if (event->type() == QEvent::ToolTip && m_owner->InPlotArea(static_cast<QHelpEvent*>(event)->pos())) {
      QToolTip::hideText();
      return true;
    }
    // A legend entry's words whole (a narrow chart cuts them short), and
    // what a click on it does.
    if (event->type() == QEvent::ToolTip) {
      const auto* help = static_cast<QHelpEvent*>(event);
      if (const auto entry = m_owner->LegendEntryAt(help->pos())) {
        const QString tip = m_owner->SeriesShown(*entry)
                                ? m_owner->LegendText(*entry) + QStringLiteral("\nA click hides this series.")
                                : m_owner->LegendText(*entry) + QStringLiteral(": a click shows this series.");
        QToolTip::showText(help->globalPos(), tip, viewport(), m_owner->LegendEntryRect(*entry));
        return true;
      }
    }
    return QChartView::viewportEvent(event);
  }
  // Drawn into the kept picture (the limits alone), or by a painter that
  // renders the whole view (a picture as SVG or PDF: everything).
  void drawForeground(QPainter* painter, const QRectF& rect) override {
    QChartView::drawForeground(painter, rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF plot = PlotRect();
    DrawDenseSeries(painter, plot);
    DrawLegend(painter);
    DrawLimits(painter, plot);
    if (!m_painting_plot) DrawOverPlot(painter, plot);
    painter->restore();
  }

 private:
  static constexpr int kClickSlop = 4;
  static constexpr double kKeyPanShare = 0.1;
  static constexpr double kKeyZoom = 0.8;

  // A press on a legend entry hides or shows its series.
  bool ToggleLegendEntry(QPoint position) {
    const auto entry = m_owner->LegendEntryAt(position);
    if (!entry) return false;
    m_owner->SetSeriesShown(*entry, !m_owner->SeriesShown(*entry));
    return true;
  }

  [[nodiscard]] QRectF PlotRect() const {
    return m_owner->m_chart->mapToScene(m_owner->m_chart->plotArea()).boundingRect();
  }

  // The view as its own paint draws it, up to the limits: the viewport's
  // background, the view's, the chart's items and the limits.
  // kept: in m_plot_pixels, for m_plot.
  [[nodiscard]] QImage PlotImage(qreal ratio, bool kept) {
    const QSize size = viewport()->size() * ratio;
    QImage image;
    if (kept && !size.isEmpty()) {
      // The largest size yet: a resize costs no fresh memory, whose pages the
      // system would each fault in at the first fill.
      const auto pixels = static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height());
      if (m_plot_pixels.size() < pixels) m_plot_pixels.resize(pixels);
      image = QImage(reinterpret_cast<uchar*>(m_plot_pixels.data()), size.width(), size.height(),
                     static_cast<qsizetype>(size.width()) * 4, QImage::Format_ARGB32_Premultiplied);
    } else {
      image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    image.setDevicePixelRatio(ratio);
    // The viewport's background where it fills one: a plain colour at once,
    // a pattern drawn over transparency.
    const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
    const bool plain = viewport()->autoFillBackground() && background.style() == Qt::SolidPattern;
    image.fill(plain ? background.color() : QColor(Qt::transparent));
    QPainter painter(&image);
    if (viewport()->autoFillBackground() && !plain) painter.fillRect(viewport()->rect(), background);
    painter.setRenderHints(painter.renderHints(), false);
    painter.setRenderHints(renderHints(), true);
    m_painting_plot = true;
    m_plot_target = &image;
    render(&painter, QRectF(viewport()->rect()), viewport()->rect(), Qt::IgnoreAspectRatio);
    m_plot_target = nullptr;
    m_painting_plot = false;
    return image;
  }

  // What follows the pointer, the frame shown and the focus, in the order
  // a whole paint draws it after the limits.
  void DrawOverPlot(QPainter* painter, const QRectF& plot) const {
    DrawMarker(painter, plot);
    DrawEmptyText(painter, plot);
    DrawLeftOutNote(painter, plot);
    DrawReadout(painter, plot);
    DrawRubberBand(painter);
    DrawFocus(painter);
  }

  void DrawRubberBand(QPainter* painter) const {
    if (!m_rubber || !m_dragging) return;
    const QRectF band = QRectF(mapToScene(m_press), mapToScene(m_rubber_end)).normalized();
    painter->setPen(QPen(QColor(0, 90, 180), 1, Qt::DashLine));
    painter->setBrush(QColor(0, 90, 180, 40));
    painter->drawRect(band);
  }

  // Where the keys act: a dotted frame inside the view (never in a picture).
  void DrawFocus(QPainter* painter) const {
    if (!hasFocus() || m_owner->m_drawing_picture) return;
    painter->setPen(QPen(QColor(0, 90, 180), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(mapToScene(viewport()->rect().adjusted(1, 1, -2, -2)).boundingRect());
  }

  // Each dense series shown as its line and rings would draw it: per pixel
  // column a run of pixels over the values its line covers there (see
  // chart/column_trace), then its repaired frames ringed. Runs cost the
  // plot's width, where the line's antialiased strokes would cost a few
  // thousand segments at every size. Over the chart's own series, under the
  // legend and the limits.
  void DrawDenseSeries(QPainter* painter, const QRectF& plot) const {
    const ChannelChart& chart = *m_owner;
    const double x0 = chart.m_x_axis->min(), x1 = chart.m_x_axis->max();
    if (chart.m_nothing_in_view || !(x1 > x0) || plot.width() <= 0 || plot.height() <= 0) return;
    // The whole pixels the plot reaches into, and the x at the left edge of
    // its first column.
    const int left = static_cast<int>(std::floor(plot.left()));
    const int columns = static_cast<int>(std::ceil(plot.right())) - left;
    const int top = static_cast<int>(std::floor(plot.top()));
    const int bottom = static_cast<int>(std::ceil(plot.bottom())) - 1;
    const double per_column = plot.width() / (x1 - x0);
    const double origin = x0 + (left - plot.left()) / per_column;
    const auto [first, last] = chart.VisibleRange();
    for (std::size_t s = 0; s < chart.m_series.size() && s < chart.m_drawn.size() && s < chart.m_indexes.size(); ++s) {
      if (!chart.m_drawn[s].dense || !chart.SeriesShown(s)) continue;
      const QCategoryAxis* value_axis = chart.m_value_axes[chart.ValueAxisOf(s)];
      const double v0 = value_axis->min(), v1 = value_axis->max();
      if (!(v1 > v0)) continue;
      const double per_value = plot.height() / (v1 - v0);
      const ChartPoints& points = chart.m_series[s].points;
      const std::span<const ChartPoint> visible = PointsInView(points, first, last);
      const auto begin = static_cast<std::size_t>(visible.data() - points.data());
      const auto end = begin + visible.size();
      const std::vector<ColumnRun> runs =
          ColumnTrace(chart.m_indexes[s].Columns(points, begin, end, origin, per_column), 0, columns);
      // A value's pixel row, held just outside the plot.
      const auto row = [&](double value) {
        return static_cast<int>(std::floor(std::clamp(plot.bottom() - (value - v0) * per_value, top - 1.0, bottom + 1.0)));
      };
      // Each column's rows, top to bottom; none where the first is below the last.
      std::vector<int> highs(runs.size(), 0), lows(runs.size(), -1);
      for (std::size_t k = 0; k < runs.size(); ++k) {
        if (runs[k].Empty()) continue;
        highs[k] = std::max(top, row(runs[k].high));
        lows[k] = std::min(bottom, row(runs[k].low));
      }
      FillRuns(painter, left, highs, lows, chart.ColorOf(s));
      // As the rings' scatter series draws them: each ring whose frame lies
      // in the plot, whole.
      painter->setPen(QPen(kRepairedColor, 1.6));
      painter->setBrush(Qt::NoBrush);
      for (const ChartPoint& point : chart.m_indexes[s].Repaired(points, begin, end, kRepairedMarkerLimit)) {
        const QPointF at(plot.left() + (point.x - x0) * per_column, plot.bottom() - (point.value - v0) * per_value);
        if (plot.contains(at)) painter->drawEllipse(at, kRepairedMarkerSize / 2, kRepairedMarkerSize / 2);
      }
    }
  }

  // Fills column left + k from row highs[k] to lows[k], for each k. Into
  // the kept picture at whole pixels the pixels are written row by row (a
  // rectangle per column would cost a call per pixel of its height); any
  // other painter (SVG, PDF, a picture drawn at another size) gets a
  // rectangle per column.
  void FillRuns(QPainter* painter, int left, const std::vector<int>& highs, const std::vector<int>& lows,
                const QColor& color) const {
    const QTransform to_device = painter->deviceTransform();
    const int dx = static_cast<int>(to_device.dx()), dy = static_cast<int>(to_device.dy());
    if (m_plot_target != nullptr && painter->device() == m_plot_target && color.alpha() == 255 &&
        to_device.type() <= QTransform::TxTranslate && dx == to_device.dx() && dy == to_device.dy() &&
        m_plot_target->format() == QImage::Format_ARGB32_Premultiplied) {
      QImage& image = *m_plot_target;
      const int first = std::max(0, -(left + dx));
      const int end = std::min(static_cast<int>(highs.size()), image.width() - (left + dx));
      int top = INT_MAX, bottom = INT_MIN;
      for (int k = first; k < end; ++k) {
        if (highs[k] > lows[k]) continue;
        top = std::min(top, highs[k]);
        bottom = std::max(bottom, lows[k]);
      }
      top = std::max(top, -dy);
      bottom = std::min(bottom, image.height() - 1 - dy);
      const QRgb pixel = color.rgba();  // opaque: premultiplied alike
      uchar* const bits = image.bits();
      for (int y = top; y <= bottom; ++y) {
        QRgb* const line = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y + dy) * image.bytesPerLine()) + left + dx;
        for (int k = first; k < end; ++k) {
          if (highs[k] <= y && y <= lows[k]) line[k] = pixel;
        }
      }
      return;
    }
    QList<QRect> rects;
    rects.reserve(static_cast<qsizetype>(highs.size()));
    for (std::size_t k = 0; k < highs.size(); ++k) {
      if (highs[k] <= lows[k]) rects.append(QRect(left + static_cast<int>(k), highs[k], 1, lows[k] - highs[k] + 1));
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRects(rects);
    painter->restore();
  }

  // Each series' limits, and its points in view beyond them: one mark per
  // pixel column and state, so that a million points cost their compares,
  // not a million triangles.
  void DrawLimits(QPainter* painter, const QRectF& plot) const {
    if (m_owner->m_nothing_in_view) return;
    const std::vector<ChartSeries>& all = m_owner->m_series;
    const QFont font = InterfaceFont(7);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const auto color = [](LimitState state) { return IsRed(state) ? QColor(200, 0, 0) : QColor(215, 130, 0); };
    for (std::size_t s = 0; s < all.size(); ++s) {
      if (!m_owner->SeriesShown(s)) continue;
      const std::optional<ChannelLimits>& limits = m_owner->m_limits[static_cast<std::size_t>(all[s].channel)];
      if (!limits) continue;
      const QString channel = all.size() > 1 && m_owner->m_channels != nullptr
                                  ? QString::fromStdString(LimitsName(*m_owner->m_channels, all[s].channel)) +
                                        QStringLiteral(" ")
                                  : QString();
      for (const LimitState state :
           {LimitState::kRedLow, LimitState::kYellowLow, LimitState::kYellowHigh, LimitState::kRedHigh}) {
        const std::optional<double> bound =
            state == LimitState::kRedLow      ? limits->red_low
            : state == LimitState::kYellowLow ? limits->yellow_low
            : state == LimitState::kYellowHigh ? limits->yellow_high
                                               : limits->red_high;
        if (!bound) continue;
        const double y = m_owner->PixelOf(s, {0, *bound, 0}).y();
        if (y < plot.top() || y > plot.bottom()) continue;
        painter->setPen(QPen(color(state), 1, Qt::DashLine));
        painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QString label = channel + QString::fromUtf8(StateName(state).data()) + QStringLiteral(" ") +
                              QString::fromStdString(FormatShortest(*bound));
        const double width = metrics.horizontalAdvance(label);
        // Above a high limit's line, below a low one's: inside its band.
        const double top = IsHigh(state) ? y - metrics.height() - 1 : y + 1;
        // On a light plate, so that the series' lines never cross the words.
        const QRectF place(plot.right() - width - 5, top, width + 4, metrics.height());
        painter->fillRect(place, Plate(210));
        painter->setPen(color(state));
        painter->drawText(place, Qt::AlignCenter, label);
      }
      // The points in view beyond a limit, from the points drawn: the
      // thinning keeps each pixel column's extremes, so every column that
      // holds a value beyond a limit is found in a few thousand points.
      if (s >= m_owner->m_drawn.size()) continue;
      const QList<QPointF>& drawn = m_owner->m_drawn[s].points;
      const auto [first, last] = m_owner->VisibleRange();
      // Where a point is drawn is linear in its x and value: worked out once,
      // from the axes' ends, so that the whole pixels PixelOf gives stay exact
      // to a pixel across the plot.
      const QCategoryAxis* value_axis = m_owner->m_value_axes[m_owner->ValueAxisOf(s)];
      const double x0 = m_owner->m_x_axis->min();
      const double x1 = m_owner->m_x_axis->max();
      const double v0 = value_axis->min();
      const double v1 = value_axis->max();
      const QPointF low = m_owner->PixelOf(s, {x0, v0, 0});
      const QPointF high = m_owner->PixelOf(s, {x1, v1, 0});
      const double x_scale = x1 > x0 ? (high.x() - low.x()) / (x1 - x0) : 0;
      const double y_scale = v1 > v0 ? (high.y() - low.y()) / (v1 - v0) : 0;
      const QPointF origin(low.x() - x0 * x_scale, low.y() - v0 * y_scale);
      // A mark at most every half mark's width for each state: a run of
      // points beyond a limit reads as a row of marks, never as a smear of
      // thousands (which would cost more than the rest of the chart).
      std::array<double, 5> last_mark;
      last_mark.fill(-1e9);
      for (const QPointF& point : drawn) {
        if (point.x() < first || point.x() > last) continue;
        const LimitState state = limits->StateOf(point.y());
        if (state == LimitState::kWithin) continue;
        const double x = origin.x() + point.x() * x_scale;
        double& previous = last_mark[static_cast<std::size_t>(state)];
        if (x - previous < kMarkSpacing) continue;
        previous = x;
        const QPointF pixel(x, origin.y() + point.y() * y_scale);
        if (pixel.y() < plot.top() - 1 || pixel.y() > plot.bottom() + 1) continue;
        DrawBeyondMark(painter, pixel, state, color(state), Plate(255));
      }
    }
  }

  // A triangle beside the point, pointing the way it is beyond: filled for
  // red, hollow for yellow.
  static void DrawBeyondMark(QPainter* painter, QPointF at, LimitState state, const QColor& color, const QColor& plate) {
    const double d = IsHigh(state) ? -1 : 1;  // above: the mark stands over the point
    const QPointF triangle[3] = {at + QPointF(0, d * 11), at + QPointF(-4, d * 4), at + QPointF(4, d * 4)};
    painter->setPen(QPen(color, 1.2));
    painter->setBrush(IsRed(state) ? QBrush(color) : QBrush(plate));
    painter->drawPolygon(triangle, 3);
  }

  // A thin line at the frame shown in the window.
  void DrawMarker(QPainter* painter, const QRectF& plot) const {
    if (!m_owner->m_marker || m_owner->m_nothing_in_view) return;
    const double x = m_owner->PixelOf(0, {*m_owner->m_marker, 0, 0}).x();
    if (x < plot.left() || x > plot.right()) return;
    painter->setPen(QPen(QColor(120, 120, 120, 200), 1, Qt::DashLine));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }

  void DrawEmptyText(QPainter* painter, const QRectF& plot) const {
    if (!m_owner->m_nothing_in_view || m_owner->m_empty_text.isEmpty()) return;
    painter->setPen(Words(Qt::black));
    painter->setFont(InterfaceFont(9.75));
    painter->drawText(plot, Qt::AlignCenter, m_owner->m_empty_text);
  }

  // On the reception-time axis: how many frames had no time to stand at.
  void DrawLeftOutNote(QPainter* painter, const QRectF& plot) const {
    std::size_t left_out = 0;
    for (const ChartSeries& series : m_owner->m_series) left_out = std::max(left_out, series.left_out);
    if (left_out == 0) return;
    const QString note = QString::number(left_out) +
                         (left_out == 1 ? QStringLiteral(" frame has") : QStringLiteral(" frames have")) +
                         QStringLiteral(" no reception time and is not shown");
    painter->setPen(m_owner->m_dark ? QColor(255, 150, 100) : QColor(150, 40, 0));
    painter->setFont(InterfaceFont(7.5));
    painter->drawText(plot.adjusted(4, 2, -4, -2), Qt::AlignRight | Qt::AlignTop,
                      left_out == 1 ? note : QString(note).replace(QStringLiteral("is not"), QStringLiteral("are not")));
  }

  // Each series: a stroke of its line, its name and its statistics over
  // the frames in view; a hidden series greyed, its stroke broken.
  void DrawLegend(QPainter* painter) const {
    const std::size_t count =
        m_owner->m_legend_rows > 0 ? std::min(m_owner->m_series.size(), m_owner->m_statistics.size()) : 0;
    if (count == 0) return;
    const QFont font = InterfaceFont(7.5);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    for (std::size_t i = 0; i < count; ++i) {
      const QRectF entry = m_owner->LegendEntryArea(i);
      const bool shown = m_owner->SeriesShown(i);
      const double middle = entry.center().y();
      QPen stroke(shown ? m_owner->ColorOf(i) : kLegendHidden, 2, shown ? SeriesLineStyle(i) : Qt::DotLine);
      painter->setPen(stroke);
      painter->drawLine(QPointF(entry.left(), middle), QPointF(entry.left() + kLegendStroke, middle));
      const double name_left = entry.left() + kLegendStroke + kLegendGap;
      const QRectF name(name_left, entry.top(), m_owner->m_legend_name_width, entry.height());
      const QString channel = Trimmed((*m_owner->m_channels)[static_cast<std::size_t>(m_owner->m_series[i].channel)].Name);
      painter->setPen(shown ? Words(kLegendText) : kLegendHidden);
      painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(channel, Qt::ElideRight, name.width()));
      const QRectF words(name.right() + kLegendGap, entry.top(), std::max(0.0, entry.right() - name.right() - kLegendGap),
                         entry.height());
      const QString statistics = shown ? QString::fromStdString(StatisticsText(*m_owner->m_channels, m_owner->m_series[i].channel,
                                                                               m_owner->m_statistics[i]))
                                       : m_owner->m_drawing_picture ? QStringLiteral("hidden")
                                                                    : QStringLiteral("hidden: click to show");
      painter->drawText(words, Qt::AlignLeft | Qt::AlignVCenter,
                        metrics.elidedText(statistics, Qt::ElideRight, words.width()));
    }
  }

  // The cursor: a line at the pointer's x, each shown series' nearest
  // sample ringed in its colour, and their readouts in a box beside the
  // pointer, one line each behind a stroke of its series' line where there
  // are several (never in a picture).
  void DrawReadout(QPainter* painter, const QRectF& plot) const {
    if (m_owner->m_drawing_picture || m_owner->m_hover.empty() || m_owner->m_readout.isEmpty()) return;
    const QPointF pointer = mapToScene(m_owner->m_hover_at);
    if (pointer.x() >= plot.left() && pointer.x() <= plot.right()) {
      painter->setPen(QPen(QColor(90, 90, 90, 170), 1, Qt::DotLine));
      painter->drawLine(QPointF(pointer.x(), plot.top()), QPointF(pointer.x(), plot.bottom()));
    }
    for (const auto& [series, point] : m_owner->m_hover) {
      const QPointF at = m_owner->PixelOf(series, point);
      if (at.y() < plot.top() - 1 || at.y() > plot.bottom() + 1) continue;
      painter->setPen(QPen(m_owner->ColorOf(series), 1.5));
      painter->setBrush(Qt::NoBrush);
      painter->drawEllipse(at, 4.5, 4.5);
    }
    const QFont font = InterfaceFont(8);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const QStringList lines = m_owner->m_readout.split(QLatin1Char('\n'));
    // A line per series behind a stroke of its line, under the frame they
    // share where they share one.
    const qsizetype first_series = m_owner->m_readout_header ? 1 : 0;
    const bool strokes = m_owner->m_hover.size() > 1;
    const double stroke_room = strokes ? kLegendStroke + kLegendGap : 0;
    double widest = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
      widest = std::max(widest, metrics.horizontalAdvance(lines[i]) + (strokes && i >= first_series ? stroke_room : 0));
    }
    const double line_height = metrics.height();
    const QSizeF size(widest + 10, line_height * lines.size() + 4);
    QRectF box(pointer + QPointF(12, -size.height() - 8), size);
    // Kept inside the plot, on the other side of the pointer where needed;
    // one wider than the plot reaches over the axes, never past the view.
    if (box.right() > plot.right()) box.moveRight(pointer.x() - 12);
    if (box.top() < plot.top()) box.moveTop(pointer.y() + 14);
    if (box.bottom() > plot.bottom()) box.moveBottom(plot.bottom());
    box.moveLeft(std::max(box.left(), plot.left()));
    const QRectF view = mapToScene(viewport()->rect()).boundingRect();
    if (box.right() > view.right() - 1) box.moveRight(view.right() - 1);
    box.moveLeft(std::max(box.left(), view.left() + 1));
    // Fixed colours: the box reads the same in every palette.
    painter->setPen(QColor(90, 90, 90));
    painter->setBrush(QColor(255, 255, 225));
    painter->drawRect(box);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const double top = box.top() + 2 + line_height * static_cast<double>(i);
      const bool series_line = strokes && i >= first_series;
      if (series_line) {
        const std::size_t series = m_owner->m_hover[static_cast<std::size_t>(i - first_series)].first;
        painter->setPen(QPen(m_owner->ColorOf(series), 2, SeriesLineStyle(series)));
        painter->drawLine(QPointF(box.left() + 5, top + line_height / 2), QPointF(box.left() + 5 + kLegendStroke, top + line_height / 2));
      }
      painter->setPen(Qt::black);
      // The shared frame stands above the strokes, at the box's left.
      const double indent = series_line ? stroke_room : 0;
      painter->drawText(QRectF(box.left() + 5 + indent, top, widest + 2, line_height), Qt::AlignLeft | Qt::AlignVCenter,
                        lines[i]);
    }
  }

  ChannelChart* m_owner;
  QPoint m_press;
  double m_press_x = 0;
  bool m_dragging = false;
  QTimer m_click;
  QPoint m_click_at;
  bool m_rubber = false;  // a Shift+drag is drawing a zoom rectangle
  QPoint m_rubber_end;
  bool m_second_click = false;  // the release that ends a double-click picks nothing
  bool m_legend_press = false;  // the press was on the legend: no drag, no click on a point
  QImage m_plot;  // the chart up to its limits, as last painted, over m_plot_pixels
  std::vector<quint32> m_plot_pixels;
  bool m_plot_valid = false;
  bool m_painting_plot = false;  // drawForeground draws into m_plot: the limits alone
  QImage* m_plot_target = nullptr;  // the image PlotImage draws into, meanwhile
};

ChannelChart::ChannelChart(QWidget* parent)
    : QWidget(parent), m_chart(new QChart), m_x_axis(new QCategoryAxis), m_value_axes{new QCategoryAxis, new QCategoryAxis} {
  // The chart's own legend stays hidden: the view draws one with each
  // series' statistics, above the plot.
  m_chart->legend()->hide();
  m_chart->setMargins(QMargins(kChartMargin, kChartMargin, 2 * kChartMargin, kChartMargin));
  m_chart->setBackgroundRoundness(0);
  const QFont axis_font = InterfaceFont(7.5);
  for (QCategoryAxis* axis : {m_x_axis, m_value_axes[0], m_value_axes[1]}) {
    axis->setLabelsFont(axis_font);
    axis->setTitleFont(axis_font);
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  }
  m_chart->addAxis(m_x_axis, Qt::AlignBottom);
  m_chart->addAxis(m_value_axes[0], Qt::AlignLeft);

  m_view = new ChartView(m_chart, this);
  m_view->setRenderHint(QPainter::Antialiasing, true);
  m_light_look = {m_view->backgroundBrush(), m_chart->backgroundBrush(), m_x_axis->labelsBrush(), m_x_axis->titleBrush(),
                  m_x_axis->linePen(), m_x_axis->gridLinePen()};
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_view);
  // Thinning depends on the plot's width in pixels; a few columns more or
  // less than the plot has change nothing one can see, so only a real
  // change of size draws again (a legend or a second axis coming or going
  // would otherwise have every point thinned once more).
  connect(m_chart, &QChart::plotAreaChanged, this, [this] {
    if (std::abs(PlotColumns() - m_drawn_columns) > kColumnsSlack) Redraw();
  });
  SetVisibleRange(0, 1);
  FollowPalette();
}

void ChannelChart::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) FollowPalette();
}

void ChannelChart::SetDrawingPicture(bool picture) const {
  m_drawing_picture = picture;
  FollowPalette();
}

QColor ChannelChart::ColorOf(std::size_t series) const {
  const QColor color = SeriesColor(series);
  return m_dark && color == QColor(Qt::black) ? palette().color(QPalette::Text) : color;
}

void ChannelChart::FollowPalette() const {
  const bool dark = !m_drawing_picture && IsDarkPalette(palette());
  if (dark == m_dark) return;
  m_dark = dark;
  ApplyLook();
}

void ChannelChart::ApplyLook() const {
  Look look = m_light_look;
  if (m_dark) {
    const QColor base = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    const auto between = [&](double share) {
      return QColor::fromRgbF(static_cast<float>(base.redF() + (text.redF() - base.redF()) * share),
                              static_cast<float>(base.greenF() + (text.greenF() - base.greenF()) * share),
                              static_cast<float>(base.blueF() + (text.blueF() - base.blueF()) * share));
    };
    look.view = base;
    look.background = base;
    look.labels = text;
    look.titles = text;
    look.line.setColor(between(0.45));
    look.grid.setColor(between(0.2));
  }
  // The black series takes the text's colour on a dark chart.
  for (std::size_t i = 0; i < m_drawn.size(); ++i) {
    const QColor color = ColorOf(i);
    if (m_drawn[i].line->pen().color() == color) continue;
    QPen pen = m_drawn[i].line->pen();
    pen.setColor(color);
    m_drawn[i].line->setPen(pen);
    m_drawn[i].markers->setColor(color);
    m_drawn[i].markers->setBorderColor(color);
  }
  m_view->setBackgroundBrush(look.view);
  m_chart->setBackgroundBrush(look.background);
  for (QCategoryAxis* axis : {m_x_axis, m_value_axes[0], m_value_axes[1]}) {
    axis->setLabelsBrush(look.labels);
    axis->setTitleBrush(look.titles);
    axis->setLinePen(look.line);
    axis->setGridLinePen(look.grid);
  }
  m_view->ForgetPlot();
  m_view->viewport()->update();
}

ChannelChart::~ChannelChart() = default;

void ChannelChart::SetSeries(std::vector<ChartSeries> series, const ChannelTable& channels, ChartAxis axis,
                             bool keep_range) {
  const bool same_axis = axis == m_axis;
  // Compared with what the chart showed last, as the old series may have
  // been taken to be filled anew.
  const ViewRange::Data before = m_range.DataRange();
  const bool channels_kept = series.size() == m_shown_channels.size() &&
                             std::equal(series.begin(), series.end(), m_shown_channels.begin(),
                                        [](const ChartSeries& a, int channel) { return a.channel == channel; });
  const bool same_channels = same_axis && m_channels == &channels && channels_kept;
  // Other channels have other values: their axes fit them again.
  if (!channels_kept) m_fixed_values.reset();
  m_shown_channels.clear();
  for (const ChartSeries& one : series) m_shown_channels.push_back(one.channel);
  // A hidden series stays hidden while its channel is charted.
  std::erase_if(m_hidden_channels, [&](int channel) {
    return std::find(m_shown_channels.begin(), m_shown_channels.end(), channel) == m_shown_channels.end();
  });
  if (same_channels && keep_range && !m_drawn.empty()) {
    // The same channels with more frames (a followed log): the drawn series
    // and axes stay, only the points are new.
    m_series = std::move(series);
    m_range.SetData(ViewRange::DataOf(m_series, m_axis));
    IndexSeries();
    LayOutLegend(m_view->size());
    m_range.FollowTheEnd(before);
    Redraw();
    return;
  }
  for (const Drawn& drawn : m_drawn) {
    for (QXYSeries* xy : {static_cast<QXYSeries*>(drawn.line), static_cast<QXYSeries*>(drawn.markers),
                          static_cast<QXYSeries*>(drawn.repaired)}) {
      m_chart->removeSeries(xy);
      delete xy;
    }
  }
  m_drawn.clear();
  m_series = std::move(series);
  m_range.SetData(ViewRange::DataOf(m_series, axis));
  IndexSeries();
  m_channels = &channels;
  m_axis = axis;
  m_hover.clear();
  m_readout.clear();

  // One value axis per unit, the first on the left.
  m_units.clear();
  m_axis_units.clear();
  for (const ChartSeries& one : m_series) {
    const QString unit = FromLogText(channels[static_cast<std::size_t>(one.channel)].Unit);
    m_units.push_back(unit);
    if (std::find(m_axis_units.begin(), m_axis_units.end(), unit) == m_axis_units.end()) m_axis_units.push_back(unit);
  }
  const bool two_axes = m_axis_units.size() > 1;
  // Once added the right axis stays, hidden while one unit is shown
  // (UpdateXAxis): a removed axis' labels stay in the scene until the event
  // loop deletes them, and an axis added again meanwhile drew its labels
  // over theirs, a little aside ("5.44" over "5.44" reads "55.444").
  if (two_axes && !m_chart->axes(Qt::Vertical).contains(m_value_axes[1])) {
    m_chart->addAxis(m_value_axes[1], Qt::AlignRight);
    // The chart theme gave it its light colours.
    if (m_dark) ApplyLook();
  }
  for (int a = 0; a < 2; ++a) {
    m_value_axes[a]->setTitleText(a < static_cast<int>(m_axis_units.size()) && two_axes ? m_axis_units[a] : QString());
  }

  for (std::size_t i = 0; i < m_series.size(); ++i) {
    const QColor color = ColorOf(i);
    Drawn drawn{new QLineSeries, new QScatterSeries, new QScatterSeries, {}, false};
    drawn.line->setName(Trimmed(channels[static_cast<std::size_t>(m_series[i].channel)].Name));
    drawn.line->setPen(QPen(color, 1.2, SeriesLineStyle(i)));
    drawn.markers->setColor(color);
    drawn.markers->setBorderColor(color);
    drawn.markers->setMarkerSize(kMarkerSize);
    drawn.repaired->setBrush(Qt::NoBrush);
    drawn.repaired->setPen(QPen(kRepairedColor, 1.6));
    drawn.repaired->setMarkerSize(kRepairedMarkerSize);
    for (QXYSeries* xy : {static_cast<QXYSeries*>(drawn.line), static_cast<QXYSeries*>(drawn.markers),
                          static_cast<QXYSeries*>(drawn.repaired)}) {
      m_chart->addSeries(xy);
      xy->attachAxis(m_x_axis);
      xy->attachAxis(m_value_axes[ValueAxisOf(i)]);
    }
    m_drawn.push_back(drawn);
  }
  LayOutLegend(m_view->size());

  const QString x_title = axis == ChartAxis::kFrameNumber     ? QStringLiteral("frame")
                          : axis == ChartAxis::kOnBoardTime   ? QStringLiteral("on-board time")
                                                              : QStringLiteral("reception time (UTC)");
  m_x_axis->setTitleText(x_title);
  // An empty chart's range (0 to 1) says nothing about the frames: the new
  // series show whole.
  std::pair<double, double> over_frames;
  if (keep_range && same_axis && m_range.Last() > m_range.First() && !before.Empty()) {
    m_range.FollowTheEnd(before);
    Redraw();
  } else if (keep_range && !same_axis && !before.Empty() && RangeOverFrames(over_frames)) {
    SetVisibleRange(over_frames.first, over_frames.second);
  } else {
    ShowAllFrames();
  }
}

std::vector<ChartSeries> ChannelChart::TakeSeries() {
  std::vector<ChartSeries> series = std::move(m_series);
  m_series.clear();
  m_indexes.clear();
  return series;
}

void ChannelChart::IndexSeries() {
  m_indexes.clear();
  for (const ChartSeries& one : m_series) m_indexes.emplace_back(one.points);
}

void ChannelChart::LayOutLegend(QSize view) {
  int rows = 0;
  int columns = 1;
  double names = 0;
  const QFontMetricsF metrics(InterfaceFont(7.5));
  // No legend over an empty chart: its words say why it is empty.
  if (m_channels != nullptr && !m_range.DataRange().Empty() && view.height() >= kLegendLeastHeight) {
    double statistics = 0;
    for (const ChartSeries& one : m_series) {
      const ChannelRecord& record = (*m_channels)[static_cast<std::size_t>(one.channel)];
      names = std::max(names, metrics.horizontalAdvance(Trimmed(record.Name)));
      statistics = std::max(statistics, metrics.horizontalAdvance(QString::fromLatin1(kWidestStatistics) +
                                                                   QStringLiteral(" ") + FromLogText(record.Unit)));
    }
    const double entry = kLegendStroke + kLegendGap + names + kLegendGap + statistics + kLegendColumnGap;
    const double room = view.width() - 2 * kLegendSide;
    const auto count = static_cast<int>(m_series.size());
    columns = std::clamp(static_cast<int>(room / entry), 1, std::max(1, count));
    rows = (count + columns - 1) / columns;
  }
  m_legend_columns = columns;
  m_legend_name_width = names;
  m_legend_row_height = std::ceil(metrics.height() + 2);
  if (rows == m_legend_rows) return;
  m_legend_rows = rows;
  const int legend = static_cast<int>(rows * m_legend_row_height);
  m_chart->setMargins(QMargins(kChartMargin, kChartMargin + legend, 2 * kChartMargin, kChartMargin));
}

QRectF ChannelChart::LegendArea() const {
  const QRectF chart = m_chart->mapToScene(m_chart->rect()).boundingRect();
  return QRectF(chart.left() + kLegendSide, chart.top() + kChartMargin, chart.width() - 2 * kLegendSide,
                m_legend_rows * m_legend_row_height);
}

QRectF ChannelChart::LegendEntryArea(std::size_t i) const {
  const QRectF area = LegendArea();
  const double column_width = area.width() / m_legend_columns;
  const auto row = static_cast<double>(i / static_cast<std::size_t>(m_legend_columns));
  const auto column = static_cast<double>(i % static_cast<std::size_t>(m_legend_columns));
  return QRectF(area.left() + column * column_width, area.top() + row * m_legend_row_height,
                column_width - kLegendColumnGap / 2, m_legend_row_height);
}

QRect ChannelChart::LegendEntryRect(std::size_t series) const {
  if (m_legend_rows == 0 || series >= m_series.size()) return {};
  return m_view->mapFromScene(LegendEntryArea(series)).boundingRect();
}

std::optional<std::size_t> ChannelChart::LegendEntryAt(QPoint position) const {
  for (std::size_t i = 0; m_legend_rows > 0 && i < m_series.size(); ++i) {
    if (LegendEntryRect(i).contains(position)) return i;
  }
  return std::nullopt;
}

QString ChannelChart::LegendText(std::size_t series) const {
  if (m_channels == nullptr || series >= m_series.size() || series >= m_statistics.size()) return {};
  const int channel = m_series[series].channel;
  return Trimmed((*m_channels)[static_cast<std::size_t>(channel)].Name) + QStringLiteral("  ") +
         (SeriesShown(series) ? QString::fromStdString(StatisticsText(*m_channels, channel, m_statistics[series]))
                              : QStringLiteral("hidden"));
}

bool ChannelChart::SeriesShown(std::size_t series) const {
  return series < m_series.size() && !m_hidden_channels.contains(m_series[series].channel);
}

void ChannelChart::SetSeriesShown(std::size_t series, bool shown) {
  if (series >= m_series.size() || SeriesShown(series) == shown) return;
  if (shown) {
    m_hidden_channels.erase(m_series[series].channel);
  } else {
    m_hidden_channels.insert(m_series[series].channel);
  }
  Redraw();
}

void ChannelChart::SetEmptyText(const QString& text) {
  m_empty_text = text;
  m_view->viewport()->update();
}

int ChannelChart::ValueAxisOf(std::size_t series) const {
  if (series >= m_units.size()) return 0;
  return m_axis_units.size() > 1 && m_units[series] == m_axis_units[1] ? 1 : 0;
}

bool ChannelChart::RangeOverFrames(std::pair<double, double>& range) const {
  if (m_whole_in_view || m_frames_in_view.first == 0) return false;
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (std::size_t i = 0; i < m_series.size() && i < m_indexes.size(); ++i) {
    const auto span = m_indexes[i].XRangeOfFrames(m_series[i].points, m_frames_in_view.first, m_frames_in_view.second);
    if (!span) continue;
    low = std::min(low, span->first);
    high = std::max(high, span->second);
  }
  if (low >= high) return false;
  range = {low, high};
  return true;
}

void ChannelChart::ShowWholeLog() {
  m_fixed_values.reset();
  ShowAllFrames();
  emit XRangeMoved(m_range.First(), m_range.Last());
}

void ChannelChart::ShowXRange(double first, double last) {
  if (first == m_range.First() && last == m_range.Last()) return;
  SetVisibleRange(first, last);
}

void ChannelChart::SetValuesAutomatic() {
  m_fixed_values.reset();
  Redraw();
}

void ChannelChart::ZoomValuesAt(double share, double factor) {
  std::array<std::pair<double, double>, 2> ranges{};
  for (int a = 0; a < 2; ++a) {
    ranges[static_cast<std::size_t>(a)] =
        ViewRange::ZoomedAbout({m_value_axes[a]->min(), m_value_axes[a]->max()}, share, factor);
  }
  m_fixed_values = ranges;
  Redraw();
}

void ChannelChart::PanValuesBy(double share) {
  std::array<std::pair<double, double>, 2> ranges{};
  for (int a = 0; a < 2; ++a) {
    ranges[static_cast<std::size_t>(a)] = ViewRange::Moved({m_value_axes[a]->min(), m_value_axes[a]->max()}, share);
  }
  m_fixed_values = ranges;
  Redraw();
}

double ChannelChart::ValueAt(int axis, double y) const {
  const QRectF plot = m_chart->plotArea();
  const double in_chart = m_chart->mapFromScene(m_view->mapToScene(QPoint(0, static_cast<int>(y)))).y();
  const QCategoryAxis* value_axis = m_value_axes[axis];
  if (plot.height() <= 0) return value_axis->min();
  return value_axis->min() + (plot.bottom() - in_chart) / plot.height() * (value_axis->max() - value_axis->min());
}

void ChannelChart::ZoomToRect(const QRect& pixels) {
  const QRect box = pixels.normalized();
  if (box.width() < 3 || box.height() < 3) return;
  std::array<std::pair<double, double>, 2> ranges{};
  for (int a = 0; a < 2; ++a) ranges[static_cast<std::size_t>(a)] = {ValueAt(a, box.bottom()), ValueAt(a, box.top())};
  m_fixed_values = ranges;
  SetVisibleRange(XAt(box.topLeft()), XAt(box.bottomRight()));
  emit XRangeMoved(m_range.First(), m_range.Last());
}

void ChannelChart::ShowAllFrames() {
  m_range.ShowAll();
  Redraw();
}

void ChannelChart::ZoomAt(double x, double factor) {
  if (!m_range.ZoomAt(x, factor)) return;
  Redraw();
  emit XRangeMoved(m_range.First(), m_range.Last());
}

void ChannelChart::PanBy(double dx) {
  m_range.PanBy(dx);
  Redraw();
  emit XRangeMoved(m_range.First(), m_range.Last());
}

void ChannelChart::SetVisibleRange(double first, double last) {
  m_range.Show(first, last);
  Redraw();
}

int ChannelChart::PlotColumns() const {
  // Until the chart is laid out its plot area is empty; the widget's width stands in.
  const double plot_width = m_chart->plotArea().width();
  return plot_width >= 16 ? static_cast<int>(plot_width) : std::max(16, width());
}

void ChannelChart::SetPointsAside() {
  m_set_aside.clear();
  for (std::size_t i = 0; i < m_series.size() && i < m_drawn.size(); ++i) {
    for (QXYSeries* series : {static_cast<QXYSeries*>(m_drawn[i].line), static_cast<QXYSeries*>(m_drawn[i].markers),
                              static_cast<QXYSeries*>(m_drawn[i].repaired)}) {
      if (series->count() == 0) continue;
      m_set_aside.emplace_back(series, series->points());
      series->replace(QList<QPointF>());
    }
  }
}

void ChannelChart::PutPointsBack() {
  for (const auto& [series, points] : m_set_aside) series->replace(points);
  m_set_aside.clear();
}

void ChannelChart::Redraw() {
  // Every series whose points were set aside gets its points here.
  m_set_aside.clear();
  std::vector<std::vector<ChartPoint>> shown(m_series.size());
  const int columns = PlotColumns();
  m_drawn_columns = columns;
  // The new points of each line, marker and ring series.
  std::vector<std::pair<QXYSeries*, QList<QPointF>>> lists;
  bool any_in_view = false;  // hidden series too: the axes stay while all are hidden
  std::size_t i = 0;
  for (; i < m_series.size() && i < m_drawn.size(); ++i) {
    const ChartPoints& points = m_series[i].points;
    const std::span<const ChartPoint> visible = PointsInView(points, m_range.First(), m_range.Last());
    any_in_view = any_in_view || !visible.empty();
    if (!SeriesShown(i)) {
      m_drawn[i].points.clear();
      m_drawn[i].dense = false;
      for (QXYSeries* series : {static_cast<QXYSeries*>(m_drawn[i].line), static_cast<QXYSeries*>(m_drawn[i].markers),
                                static_cast<QXYSeries*>(m_drawn[i].repaired)}) {
        lists.emplace_back(series, QList<QPointF>());
      }
      continue;
    }
    const auto begin = static_cast<std::size_t>(visible.data() - points.data());
    shown[i] = m_indexes[i].Thinned(points, begin, begin + visible.size(), columns);
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(shown[i].size()));
    for (const ChartPoint& point : shown[i]) list.append(QPointF(point.x, point.value));
    QList<QPointF> repaired;
    for (const ChartPoint& point : m_indexes[i].Repaired(points, begin, begin + visible.size(), kRepairedMarkerLimit)) {
      repaired.append(QPointF(point.x, point.value));
    }
    // A line of other than solid strokes keeps them: its points stay the
    // line's.
    const bool dense = visible.size() > static_cast<std::size_t>(columns) && SeriesLineStyle(i) == Qt::SolidLine;
    lists.emplace_back(m_drawn[i].line, dense ? QList<QPointF>() : list);
    lists.emplace_back(m_drawn[i].markers, visible.size() <= kMarkerLimit ? list : QList<QPointF>());
    lists.emplace_back(m_drawn[i].repaired, dense ? QList<QPointF>() : std::move(repaired));
    m_drawn[i].points = std::move(list);
    m_drawn[i].dense = dense;
  }
  for (; i < m_drawn.size(); ++i) any_in_view = any_in_view || !m_drawn[i].points.isEmpty();
  // QtCharts lays a series out again on every change of its points and of
  // each axis it is attached to, a path around all its points each time:
  // a series whose points change is emptied first and filled last, so that
  // it is laid out once, on the final axes.
  for (auto& [series, list] : lists) {
    if (SamePoints(series->points(), list)) {
      series = nullptr;
    } else if (series->count() != 0) {
      series->replace(QList<QPointF>());
    }
  }
  RememberFramesInView();
  m_nothing_in_view = !any_in_view;
  UpdateXAxis(!any_in_view);
  UpdateValueAxes(shown);
  // Over the frames whose point is drawn, the room at the edges included,
  // as Export Chart Data takes them.
  m_statistics.assign(m_series.size(), ViewStatistics());
  for (std::size_t s = 0; s < m_series.size() && s < m_indexes.size(); ++s) {
    m_statistics[s] = StatisticsInView(m_series[s].points, m_indexes[s], m_x_axis->min(), m_x_axis->max());
  }
  // One call for all points: appending one by one costs a signal per point.
  for (const auto& [series, list] : lists) {
    if (series != nullptr) series->replace(list);
  }
  m_view->ForgetPlot();
  m_view->viewport()->update();
  // The cursor reads the samples now drawn (a zoom by keys, a linked
  // window's move, new frames), though the pointer stood still.
  if (!m_hover.empty()) HoverAt(m_hover_at);
}

void ChannelChart::RememberFramesInView() {
  // Without series (taken to be filled anew) there is nothing in view.
  m_whole_in_view = m_series.empty() || m_range.ShowsAll();
  m_frames_in_view = {0, 0};
  if (m_series.empty()) return;
  const ChartPoints& points = m_series.front().points;
  const auto begin = std::lower_bound(points.begin(), points.end(), m_range.First(),
                                      [](const ChartPoint& p, double x) { return p.x < x; });
  const auto end = std::upper_bound(points.begin(), points.end(), m_range.Last(),
                                    [](double x, const ChartPoint& p) { return x < p.x; });
  if (begin >= end) return;
  std::uint32_t first = UINT32_MAX, last = 0;
  // The ends of the view are enough on a sorted axis; a time axis may run
  // back now and then, so its ends stand for the frames between.
  for (const auto& point : {*begin, *(end - 1)}) {
    first = std::min(first, point.frame);
    last = std::max(last, point.frame);
  }
  m_frames_in_view = {first, last};
}

void ChannelChart::UpdateXAxis(bool empty) {
  // An empty chart shows no axes at all, only why it is empty.
  for (QCategoryAxis* axis : {m_x_axis, m_value_axes[0]}) axis->setVisible(!empty);
  m_value_axes[1]->setVisible(!empty && m_axis_units.size() > 1);
  // Room at both ends, so that the first and last markers show whole.
  const double room = (m_range.Last() - m_range.First()) * kEdgeRoom / PlotColumns();
  // As many round ticks as the plot's width has room for whole labels: a
  // label wider than its place would be cut short ("2008-...").
  const QFontMetricsF metrics(m_x_axis->labelsFont());
  const double span = m_range.Last() - m_range.First();
  Ticks ticks;
  std::vector<std::pair<double, std::string>> labels;
  for (int min_count = 4; min_count >= 1; --min_count) {
    ticks = AxisTicks(m_axis, m_range.First(), m_range.Last(), min_count);
    labels.clear();
    double widest = 0;
    for (int i = 0; i < ticks.count; ++i) {
      labels.emplace_back(ticks.At(i), TickLabel(m_axis, ticks.At(i), ticks));
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(labels.back().second)));
    }
    const double spacing = span > 0 ? ticks.step / span * PlotColumns() : HUGE_VAL;
    if (spacing >= widest + kLabelGap) break;
  }
  SetTicks(m_x_axis, m_range.First() - room, m_range.Last() + room, labels);
  if (m_axis == ChartAxis::kReceptionTime && !empty && ticks.step < 86400) {
    // The date of the view's start; tick labels show the time of day.
    m_x_axis->setTitleText(QStringLiteral("reception time (UTC), ") +
                           QString::fromStdString(FormatReceptionTime(std::llround(m_range.First()), TimeDetail::kDate)));
  }
}

void ChannelChart::UpdateValueAxes(const std::vector<std::vector<ChartPoint>>& shown) {
  const double plot_height = std::max(16.0, m_chart->plotArea().height());
  for (int axis = 0; axis < 2; ++axis) {
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (ValueAxisOf(i) != axis) continue;
      // Thinning keeps each column's extremes, so these are the samples' own.
      for (const ChartPoint& point : shown[i]) {
        low = std::min(low, point.value);
        high = std::max(high, point.value);
      }
    }
    QCategoryAxis* value_axis = m_value_axes[axis];
    const bool empty = low > high;
    value_axis->setGridLineVisible(!empty && axis == 0);
    ::nevo::ValueRange range = empty ? ::nevo::ValueRange{} : NiceValueRange(low, high);
    double room = (range.high - range.low) * kEdgeRoom / plot_height;
    if (m_fixed_values) {
      // Fixed by a zoom: exactly that range, with round ticks inside it.
      const auto [fixed_low, fixed_high] = (*m_fixed_values)[static_cast<std::size_t>(axis)];
      range.low = fixed_low;
      range.high = fixed_high;
      range.ticks = NumberTicks(fixed_low, fixed_high);
      room = 0;
    }
    std::vector<std::pair<double, std::string>> labels;
    for (int i = 0; i < range.ticks.count; ++i) {
      labels.emplace_back(range.ticks.At(i), NumberLabel(range.ticks.At(i), range.ticks.step));
    }
    SetTicks(value_axis, range.low - room, range.high + room, labels);
  }
}

std::size_t ChannelChart::DrawnPointCount() const {
  std::size_t count = 0;
  for (const Drawn& drawn : m_drawn) count += static_cast<std::size_t>(drawn.points.size());
  return count;
}

std::pair<double, double> ChannelChart::ValueRange(int axis) const {
  return {m_value_axes[axis]->min(), m_value_axes[axis]->max()};
}

QStringList ChannelChart::ValueLabels(int axis) const { return m_value_axes[axis]->categoriesLabels(); }
QStringList ChannelChart::XLabels() const { return m_x_axis->categoriesLabels(); }
bool ChannelChart::HasRightAxis() const {
  return m_chart->axes(Qt::Vertical).contains(m_value_axes[1]) && m_value_axes[1]->isVisible();
}

std::pair<double, double> ChannelChart::DrawnRange() const { return {m_x_axis->min(), m_x_axis->max()}; }

void ChannelChart::SetLimits(const Limits& limits) {
  m_limits = limits;
  m_view->ForgetPlot();
  m_view->viewport()->update();
}

void ChannelChart::SetMarker(std::optional<double> x) {
  m_marker = x;
  m_view->viewport()->update();
}

double ChannelChart::XAt(QPoint position) const {
  const QPointF in_chart = m_chart->mapFromScene(m_view->mapToScene(position));
  const QRectF plot = m_chart->plotArea();
  if (plot.width() <= 0) return m_range.First();
  return m_x_axis->min() + (in_chart.x() - plot.left()) / plot.width() * (m_x_axis->max() - m_x_axis->min());
}

QPointF ChannelChart::PixelOf(std::size_t series, const ChartPoint& point) const {
  const QRectF plot = m_chart->plotArea();
  const QCategoryAxis* value_axis = m_value_axes[ValueAxisOf(series)];
  const double x = plot.left() + (point.x - m_x_axis->min()) / (m_x_axis->max() - m_x_axis->min()) * plot.width();
  const double y = plot.bottom() - (point.value - value_axis->min()) / (value_axis->max() - value_axis->min()) * plot.height();
  return m_view->mapFromScene(m_chart->mapToScene(QPointF(x, y)));
}

bool ChannelChart::InPlotArea(QPoint position) const {
  return m_chart->plotArea().contains(m_chart->mapFromScene(m_view->mapToScene(position)));
}

std::optional<std::pair<std::size_t, ChartPoint>> ChannelChart::PointNear(QPoint position) const {
  if (!m_chart->plotArea().adjusted(-kReach, -kReach, kReach, kReach).contains(
          m_chart->mapFromScene(m_view->mapToScene(position)))) {
    return std::nullopt;
  }
  const double x = XAt(position);
  std::optional<std::pair<std::size_t, ChartPoint>> best;
  double best_distance = HUGE_VAL;
  for (std::size_t i = 0; i < m_series.size(); ++i) {
    if (!SeriesShown(i)) continue;
    const auto nearest = NearestPoint(m_series[i].points, x);
    if (!nearest) continue;
    const QPointF pixel = PixelOf(i, *nearest);
    if (std::abs(pixel.x() - position.x()) > kReach) continue;
    // Where many samples share a pixel column any of them is near enough in
    // height; where they are sparse the pointer must be near the point.
    const double per_pixel = (m_range.Last() - m_range.First()) / std::max(1.0, m_chart->plotArea().width());
    const std::size_t points = m_series[i].points.size();
    const double spacing = points > 1 ? (m_series[i].points.back().x - m_series[i].points.front().x) / (points - 1) : 1;
    const double dy = std::abs(pixel.y() - position.y());
    if (per_pixel < spacing && dy > 3 * kReach) continue;
    const double distance = std::hypot(pixel.x() - position.x(), dy);
    if (distance < best_distance) {
      best_distance = distance;
      best = std::make_pair(i, *nearest);
    }
  }
  return best;
}

void ChannelChart::HoverAt(QPoint position) {
  const bool over_plot = m_chart->plotArea().adjusted(-kReach, -kReach, kReach, kReach).contains(
      m_chart->mapFromScene(m_view->mapToScene(position)));
  if (!over_plot || m_channels == nullptr) {
    EndHover();
    return;
  }
  const double x = XAt(position);
  const double low = m_x_axis->min(), high = m_x_axis->max();
  m_hover.clear();
  std::vector<CursorSample> samples;
  for (std::size_t i = 0; i < m_series.size(); ++i) {
    if (!SeriesShown(i)) continue;
    // A real sample, and one drawn: never a point beyond the view's edges.
    const auto nearest = NearestPoint(m_series[i].points, x);
    if (!nearest || nearest->x < low || nearest->x > high) continue;
    samples.push_back({m_series[i].channel, *nearest});
    m_hover.emplace_back(i, *nearest);
  }
  if (m_hover.empty()) {
    EndHover();
    return;
  }
  m_hover_at = position;
  const CursorReadout readout = CursorText(*m_channels, m_axis, samples, m_series.size() > 1);
  m_readout_header = !readout.header.empty();
  QStringList lines;
  if (m_readout_header) lines << QString::fromStdString(readout.header);
  for (const std::string& line : readout.lines) lines << QString::fromStdString(line);
  m_readout = lines.join(QLatin1Char('\n'));
  m_view->viewport()->update();
}

void ChannelChart::EndHover() {
  if (m_hover.empty() && m_readout.isEmpty()) return;
  m_hover.clear();
  m_readout.clear();
  m_view->viewport()->update();
}

QImage ChannelChart::Image() const { return ChartPicture(*this).Image(); }

QChartView& ChannelChart::View() const { return *m_view; }

}  // namespace nevo
