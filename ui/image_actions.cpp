// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/image_actions.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include "ui/channel_chart.h"
#include "ui/sun_sensor_picture.h"
#include "ui/window_toolkit.h"

namespace nevo {

ImageActions::ImageActions(QWidget* window, const QString& title, FileDialog& file_dialog, MessageBox& messages,
                           LoadFacts load)
    : QObject(window),
      m_window(window),
      m_title(title),
      m_file_dialog(file_dialog),
      m_messages(messages),
      m_load(std::move(load)) {}

void ImageActions::Attach(SunSensorPicture* picture, ChannelChart* chart, const QGroupBox* chart_frame,
                          const QList<QAction*>& axis_actions) {
  m_picture = picture;
  m_chart = chart;
  m_chart_frame = chart_frame;
  m_axis_actions = axis_actions;
  for (QWidget* source : {static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_chart)}) {
    source->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(source, &QWidget::customContextMenuRequested, this,
            [this, source](QPoint position) { ShowMenu(source, position); });
  }
}

QImage ImageActions::PictureImage() const { return m_picture->image(); }

int ImageActions::BandHeight() const { return QFontMetrics(InterfaceFont(8, true)).height() + 8; }

void ImageActions::PaintChart(QPainter& painter, QSize chart_size) const {
  // The picture says what it shows: the caption and the log above the chart.
  // The whole caption, which the frame may show elided.
  const QString title = m_chart_frame->toolTip().isEmpty() ? m_chart_frame->title().trimmed() : m_chart_frame->toolTip();
  QStringList names;
  for (const QString& path : m_load.shown_logs()) names << QFileInfo(path).fileName();
  const QString log = names.join(QStringLiteral(", "));
  const QFont font = InterfaceFont(8, true);
  const int band = BandHeight();
  painter.fillRect(QRect(0, 0, chart_size.width(), band), Qt::white);
  painter.setPen(Qt::black);
  const QRect text(6, 0, chart_size.width() - 12, band);
  painter.setFont(InterfaceFont(8));
  const int log_width = QFontMetrics(painter.font()).horizontalAdvance(log);
  painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, log);
  painter.setFont(font);
  painter.drawText(text.adjusted(0, 0, -log_width - 12, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(title, Qt::ElideRight, text.width() - log_width - 12));
}

QImage ImageActions::ChartImage() const {
  const QImage chart = m_chart->Image();
  const int band = BandHeight();
  QImage image(chart.width(), chart.height() + band, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  PaintChart(painter, chart.size());
  painter.drawImage(0, band, chart);
  return image;
}

bool ImageActions::ChartFile(const QString& path, QByteArray& bytes) const {
  const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!svg && !pdf) return ChartImage().save(&buffer, "PNG");
  const QSize chart = m_chart->size();
  const QSize whole(chart.width(), chart.height() + BandHeight());
  QSvgGenerator svg_file;
  QPdfWriter pdf_file(&buffer);
  QPainter painter;
  if (svg) {
    svg_file.setOutputDevice(&buffer);
    svg_file.setSize(whole);
    svg_file.setViewBox(QRect(QPoint(0, 0), whole));
    svg_file.setTitle(m_chart_frame->toolTip());
    if (!painter.begin(&svg_file)) return false;
  } else {
    // One page of the chart's size at the screen's 96 dots an inch.
    constexpr double kDotsPerInch = 96;
    pdf_file.setResolution(static_cast<int>(kDotsPerInch));
    pdf_file.setPageSize(QPageSize(QSizeF(whole.width() / kDotsPerInch, whole.height() / kDotsPerInch), QPageSize::Inch));
    pdf_file.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!painter.begin(&pdf_file)) return false;
  }
  PaintChart(painter, chart);
  m_chart->Render(painter, QRectF(QPointF(0, BandHeight()), QSizeF(chart)));
  return painter.end();
}

void ImageActions::SaveChart() {
  const QStringList logs = m_load.shown_logs();
  const QString folder = logs.isEmpty() ? QDir::homePath() : QFileInfo(logs.front()).absolutePath();
  QString path = m_file_dialog.SaveFile(m_window, QStringLiteral("Save Image"), QDir(folder).filePath(QStringLiteral("chart.png")),
                                        QStringLiteral("PNG Images (*.png);;SVG Images (*.svg);;PDF Documents (*.pdf)"), true);
  if (path.isEmpty()) return;
  const bool known = path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ||
                     path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) ||
                     path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  if (!known) path += QStringLiteral(".png");
  QByteArray bytes;
  const bool made = ChartFile(path, bytes);
  WriteFile(path, bytes, made);
}

void ImageActions::ShowMenu(QWidget* source, QPoint position) {
  const bool chart = source == m_chart;
  QMenu menu(m_window);
  menu.setToolTipsVisible(true);
  menu.addAction(QStringLiteral("&Copy Image"), this, [this, chart] { Copy(chart ? ChartImage() : PictureImage()); });
  menu.addAction(QStringLiteral("&Save Image..."), this, [this, chart] {
    if (chart) {
      SaveChart();
    } else {
      Save(PictureImage(), QStringLiteral("sun-sensors.png"));
    }
  });
  if (chart) {
    menu.addSeparator();
    for (QAction* action : m_axis_actions) menu.addAction(action);
  }
  menu.exec(source->mapToGlobal(position));
}

void ImageActions::Copy(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

bool ImageActions::WritePdf(const QImage& image, QIODevice& device) {
  // One page the picture's size at the screen's 96 dots an inch.
  constexpr double kDotsPerInch = 96;
  QPdfWriter writer(&device);
  writer.setResolution(static_cast<int>(kDotsPerInch));
  writer.setPageSize(QPageSize(QSizeF(image.width() / kDotsPerInch, image.height() / kDotsPerInch), QPageSize::Inch));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
  return painter.end();
}

void ImageActions::Save(const QImage& image, const QString& suggested_name) {
  const QStringList logs = m_load.shown_logs();
  const QString folder = logs.isEmpty() ? QDir::homePath() : QFileInfo(logs.front()).absolutePath();
  QString path = m_file_dialog.SaveFile(m_window, QStringLiteral("Save Image"), QDir(folder).filePath(suggested_name),
                                        QStringLiteral("PNG Images (*.png);;PDF Documents (*.pdf)"), true);
  if (path.isEmpty()) return;
  // The suffix chooses the format; PNG without one.
  const bool pdf = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
  if (!pdf && !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const bool made = pdf ? WritePdf(image, buffer) : image.save(&buffer, "PNG");
  WriteFile(path, bytes, made);
}

void ImageActions::WriteFile(const QString& path, const QByteArray& bytes, bool made) {
  AtomicFile file;
  if (!made || !file.Open(QFile::encodeName(path).toStdString(), m_load.protected_files()) ||
      !file.Write(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) || !file.Commit()) {
    m_messages.Warning(m_window, m_title,
                       path + QStringLiteral("\n\nThe image was not saved") +
                           (file.Error().empty() ? QString() : QStringLiteral(": ") + QString::fromLocal8Bit(file.Error())) +
                           QStringLiteral("."));
  }
}

}  // namespace nevo
