// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/image_actions.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>

#include "ui/channel_chart.h"
#include "ui/chart_picture.h"
#include "ui/dialog_folders.h"
#include "ui/sun_sensor_picture.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// A PDF page at the screen's 96 dots an inch: a picture keeps its size.
constexpr double kDotsPerInch = 96;

// Lays a chart out at another size for as long as it lives, then puts it
// back where it stood; the window does not show it meanwhile, as nothing
// paints until control returns to the event loop.
class ChartResize {
 public:
  // The old geometry is kept for the destructor; asking for the size the chart already has changes
  // nothing and leaves nothing to restore.
  ChartResize(ChannelChart* chart, QSize size) : m_chart(chart), m_old(chart->geometry()) {
    if (size == m_old.size()) {
      m_chart = nullptr;
      return;
    }
    chart->resize(size);
    Settle();
  }
  ~ChartResize() {
    if (m_chart == nullptr) return;
    // setGeometry puts back position as well as size.
    m_chart->setGeometry(m_old);
    Settle();
  }
  // Not copyable, so the chart is restored exactly once.
  ChartResize(const ChartResize&) = delete;
  ChartResize& operator=(const ChartResize&) = delete;

 private:
  // The chart's own layout (plot area, axes) follows at once, not later.
  static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

  ChannelChart* m_chart;
  QRect m_old;
};

QSize Bounded(QSize size) {
  // Width and height are clamped separately to kLeastImageSide..kMostImageSide.
  return size.boundedTo(QSize(kMostImageSide, kMostImageSide)).expandedTo(QSize(kLeastImageSide, kLeastImageSide));
}

}  // namespace

// Parented to window, the object is deleted with it.
ImageActions::ImageActions(QWidget* window, const QString& title, FileDialog& file_dialog, MessageBox& messages,
                           DialogFolders& folders, LoadFacts load)
    : QObject(window),
      m_window(window),
      m_title(title),
      m_file_dialog(file_dialog),
      m_messages(messages),
      m_folders(folders),
      m_load(std::move(load)) {}

void ImageActions::Attach(SunSensorPicture* picture, ChannelChart* chart, const QGroupBox* chart_frame,
                          const QList<QAction*>& axis_actions) {
  m_picture = picture;
  m_picture->setContextMenuPolicy(Qt::CustomContextMenu);
  // CustomContextMenu makes the widget emit a widget-local position, which ShowMenu maps to global
  // coordinates.
  connect(m_picture, &QWidget::customContextMenuRequested, this,
          [this](QPoint position) { ShowMenu(m_picture, position); });
  // The whole caption, which the frame may show elided.
  AttachChart(
      chart,
      [chart_frame] { return chart_frame->toolTip().isEmpty() ? chart_frame->title().trimmed() : chart_frame->toolTip(); },
      axis_actions);
}

void ImageActions::AttachChart(ChannelChart* chart, std::function<QString()> caption,
                               const QList<QAction*>& axis_actions) {
  // EntryOf(nullptr) answers with the front entry, which is the main chart when Attach ran before
  // any AttachChart.
  m_charts.push_back({chart, std::move(caption), axis_actions});
  chart->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(chart, &QWidget::customContextMenuRequested, this, [this, chart](QPoint position) { ShowMenu(chart, position); });
  // A destroyed chart drops its entry, so EntryOf never hands out a pointer to it.
  connect(chart, &QObject::destroyed, this, [this, chart] {
    std::erase_if(m_charts, [chart](const ChartEntry& entry) { return entry.chart == chart; });
  });
}

// Null chart gives the first entry; a chart never attached, or no charts at all, gives nullptr.
const ImageActions::ChartEntry* ImageActions::EntryOf(const ChannelChart* chart) const {
  if (m_charts.empty()) return nullptr;
  if (chart == nullptr) return &m_charts.front();
  const auto found = std::find_if(m_charts.begin(), m_charts.end(),
                                  [chart](const ChartEntry& entry) { return entry.chart == chart; });
  return found == m_charts.end() ? nullptr : &*found;
}

QImage ImageActions::PictureImage() const { return m_picture->image(); }

// A bold 8-point line plus 8 pixels of margin.
int ImageActions::BandHeight() const { return QFontMetrics(InterfaceFont(8, true)).height() + 8; }

void ImageActions::PaintBand(QPainter& painter, const ChartEntry& entry, int width) const {
  // The picture says what it shows: the caption and the log above the chart.
  const QString title = entry.caption();
  QStringList names;
  // File names only, joined with ", ".
  for (const QString& path : m_load.shown_logs()) names << QFileInfo(path).fileName();
  const QString log = names.join(QStringLiteral(", "));
  const QFont font = InterfaceFont(8, true);
  const int band = BandHeight();
  painter.fillRect(QRect(0, 0, width, band), Qt::white);
  painter.setPen(Qt::black);
  const QRect text(6, 0, width - 12, band);
  painter.setFont(InterfaceFont(8));
  // The log names are measured in the regular font and drawn right-aligned; the bold caption gets
  // what is left less a 12-pixel gap, elided on the right, so at width 800 with a 200-pixel log
  // text it has 800−12−200−12 = 576 pixels.
  const int log_width = QFontMetrics(painter.font()).horizontalAdvance(log);
  painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, log);
  painter.setFont(font);
  painter.drawText(text.adjusted(0, 0, -log_width - 12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width() - log_width - 12));
}

QSize ImageActions::ChartImageSize(const ChannelChart* chart) const {
  const ChartEntry* entry = EntryOf(chart);
  // The chart's size on screen with the band's height added; no entry gives an invalid QSize.
  return entry == nullptr ? QSize() : entry->chart->size() + QSize(0, BandHeight());
}

QImage ImageActions::ChartImage(ChannelChart* chart, QSize size) const {
  const ChartEntry* entry = EntryOf(chart);
  if (entry == nullptr) return {};
  const int band = BandHeight();
  // An invalid size means as on screen; a given one is clamped by Bounded.
  const QSize whole = size.isValid() ? Bounded(size) : ChartImageSize(entry->chart);
  QImage image(whole, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintBand(painter, *entry, whole.width());
  // The chart is laid out at the picture's size less the band only until this function returns, so
  // the picture below is taken at that size and the window gets its geometry back.
  const ChartResize resized(entry->chart, whole - QSize(0, band));
  painter.drawImage(0, band, ChartPicture(*entry->chart).Image());
  return image;
}

bool ImageActions::ChartFile(const QString& path, QByteArray& bytes, ChannelChart* chart, QSize size) const {
  const ChartEntry* entry = EntryOf(chart);
  if (entry == nullptr) return false;
  // The suffix, in any case, picks the format; anything else is PNG.
  const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // PNG goes through ChartImage and is encoded into bytes by way of buffer.
  if (!svg && !pdf) return ChartImage(entry->chart, size).save(&buffer, "PNG");
  const QSize whole = size.isValid() ? Bounded(size) : ChartImageSize(entry->chart);
  const QSize chart_size = whole - QSize(0, BandHeight());
  QSvgGenerator svg_file;
  QPdfWriter pdf_file(&buffer);
  QPainter painter;
  if (svg) {
    svg_file.setOutputDevice(&buffer);
    svg_file.setSize(whole);
    svg_file.setViewBox(QRect(QPoint(0, 0), whole));
    svg_file.setTitle(entry->caption());
    if (!painter.begin(&svg_file)) return false;
  } else {
    // One page of the picture's size.
    pdf_file.setResolution(static_cast<int>(kDotsPerInch));
    // Page size in inches is pixels over 96; at resolution 96 a 960×480 picture gives a 10×5 inch
    // page where one unit is one pixel.
    pdf_file.setPageSize(QPageSize(QSizeF(whole.width() / kDotsPerInch, whole.height() / kDotsPerInch), QPageSize::Inch));
    pdf_file.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!painter.begin(&pdf_file)) return false;
  }
  PaintBand(painter, *entry, whole.width());
  const ChartResize resized(entry->chart, chart_size);
  // The chart is rendered as lines and text into the area below the band, not as a bitmap.
  ChartPicture(*entry->chart).Render(painter, QRectF(QPointF(0, BandHeight()), QSizeF(chart_size)));
  // Whether the painter finished is the result.
  return painter.end();
}

QString ImageActions::SaveFolder() const {
  const QStringList logs = m_load.shown_logs();
  // The image folder DialogFolders keeps, falling back to the first shown log's folder, or home
  // when no log is shown.
  return m_folders.Folder(DialogFolders::Kind::kImage,
                          logs.isEmpty() ? QDir::homePath() : QFileInfo(logs.front()).absolutePath());
}

void ImageActions::SaveChart(ChannelChart* chart) {
  const ChartEntry* entry = EntryOf(chart);
  if (entry == nullptr) return;
  ChannelChart* target = entry->chart;
  // The dialog starts from the picture's size on screen.
  QSize size = ChartImageSize(target);
  // Over the chart's own window, which may be a chart window.
  QString path = m_file_dialog.SaveImage(target->window(), QStringLiteral("Save Image"),
                                         QDir(SaveFolder()).filePath(QStringLiteral("chart.png")),
                                         QStringLiteral("PNG Images (*.png);;SVG Images (*.svg);;PDF Documents (*.pdf)"), size);
  if (path.isEmpty()) return;
  const bool known = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
                     path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ||
                     path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  // An unknown suffix gets ".png" appended, so "chart.jpg" becomes "chart.jpg.png".
  if (!known) path += QStringLiteral(".png");
  QByteArray bytes;
  const bool made = ChartFile(path, bytes, target, size);
  // made false still goes to WriteFile, which then only warns.
  WriteFile(path, bytes, made);
}

void ImageActions::ShowMenu(QWidget* source, QPoint position) {
  // qobject_cast gives null for the sun-sensor picture; a source that is no attached chart
  // likewise gets the picture's two-item menu.
  const auto* chart = qobject_cast<ChannelChart*>(source);
  const ChartEntry* entry = chart == nullptr ? nullptr : EntryOf(chart);
  QMenu menu(source->window());
  menu.setObjectName(QStringLiteral("ImageMenu"));
  menu.setToolTipsVisible(true);
  if (entry == nullptr) {
    menu.addAction(QStringLiteral("&Copy Image"), this, [this] { Copy(PictureImage()); });
    menu.addAction(QStringLiteral("&Save Image..."), this,
                   [this] { Save(PictureImage(), QStringLiteral("sun-sensors.png")); });
    // exec blocks until the menu closes, so the stack menu outlives its actions' use.
    menu.exec(source->mapToGlobal(position));
    return;
  }
  ChannelChart* target = entry->chart;
  menu.addAction(QStringLiteral("&Copy Image"), this, [this, target] { Copy(ChartImage(target)); });
  menu.addAction(QStringLiteral("&Save Image..."), this, [this, target] { SaveChart(target); });
  QAction* export_data = menu.addAction(QStringLiteral("&Export Chart Data..."), this,
                                        [this, target] { emit ChartDataWanted(target); });
  // Export is offered only while the chart draws at least one point.
  export_data->setEnabled(target->DrawnPointCount() > 0);
  export_data->setToolTip(QStringLiteral("The charted channels over the frames in view, as CSV"));
  menu.addSeparator();
  QAction* whole = menu.addAction(QStringLiteral("Show E&verything"), target, &ChannelChart::ShowWholeLog);
  whole->setShortcut(QKeySequence(Qt::Key_Home));
  // Shows Home beside the item as a hint.
  whole->setShortcutVisibleInContextMenu(true);
  if (!entry->axis_actions.isEmpty()) {
    menu.addSeparator();
    // The shared axis actions are added, not copied, so their checked state is the chart's own.
    for (QAction* action : entry->axis_actions) menu.addAction(action);
  }
  menu.exec(source->mapToGlobal(position));
}

void ImageActions::Copy(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

bool ImageActions::WritePdf(const QImage& image, QIODevice& device) {
  // One page the picture's size.
  QPdfWriter writer(&device);
  writer.setResolution(static_cast<int>(kDotsPerInch));
  // Same page arithmetic as ChartFile: 96 dots an inch, one pixel per unit, no margins.
  writer.setPageSize(QPageSize(QSizeF(image.width() / kDotsPerInch, image.height() / kDotsPerInch), QPageSize::Inch));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  // Drawn at 1:1 over the whole page.
  painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
  return painter.end();
}

void ImageActions::Save(const QImage& image, const QString& suggested_name) {
  QString path = m_file_dialog.SaveFile(m_window, QStringLiteral("Save Image"), QDir(SaveFolder()).filePath(suggested_name),
                                        QStringLiteral("PNG Images (*.png);;PDF Documents (*.pdf)"), true);
  if (path.isEmpty()) return;
  // The suffix chooses the format; PNG without one.
  const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  // "shot.jpg" is saved as "shot.jpg.png".
  if (!pdf && !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const bool made = pdf ? WritePdf(image, buffer) : image.save(&buffer, "PNG");
  WriteFile(path, bytes, made);
}

void ImageActions::WriteFile(const QString& path, const QByteArray& bytes, bool made) {
  AtomicFile file;
  // Any failed step, in order making the bytes, opening beside the protected files, writing,
  // committing, ends in the warning; the short circuit skips the later steps.
  if (!made || !file.Open(QFile::encodeName(path).toStdString(), m_load.protected_files()) ||
      !file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) || !file.Commit()) {
    // Text reads path, a blank line, "The image was not saved", then ": " and the file's error
    // when it has one, and a final full stop.
    m_messages.Warning(m_window, m_title,
                       path + QStringLiteral("\n\nThe image was not saved") +
                           (file.Error().empty() ? QString() : QStringLiteral(": ") + QString::fromLocal8Bit(file.Error())) +
                           QStringLiteral("."));
    return;
  }
  // Only a place that took the image is where the next one starts.
  m_folders.Remember(DialogFolders::Kind::kImage, path);
}

}  // namespace nevo
