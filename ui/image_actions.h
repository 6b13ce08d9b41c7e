// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's pictures as PNG images: the context menus of the
// sun-sensor picture and the chart (Copy Image, Save Image... and, for the
// chart, the x-axis choices), the chart's picture with its caption and the
// logs' names, the clipboard, and saving.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "telemetry/safe_file.h"

class QAction;
class QIODevice;
class QGroupBox;
class QWidget;

namespace nevo {

class ChannelChart;
class FileDialog;
class MessageBox;
class SunSensorPicture;

class ImageActions : public QObject {
  Q_OBJECT
 public:
  // What the load shows, asked for each time it is needed.
  struct LoadFacts {
    // The logs whose frames are shown: the chart picture names them, and a
    // saved image goes to the first one's folder.
    std::function<QStringList()> shown_logs;
    // The files a saved image must never replace.
    std::function<ProtectedFiles()> protected_files;
  };

  // window parents the menu, the dialog and the messages, titled title.
  ImageActions(QWidget* window, const QString& title, FileDialog& file_dialog, MessageBox& messages,
               LoadFacts load);

  // Gives the picture and the chart their context menus. The chart's
  // caption is chart_frame's title; axis_actions close the chart's menu.
  void Attach(SunSensorPicture* picture, ChannelChart* chart, const QGroupBox* chart_frame,
              const QList<QAction*>& axis_actions);

  [[nodiscard]] QImage PictureImage() const;
  // The chart with a band above it: its caption on the left, the shown
  // logs' names on the right.
  [[nodiscard]] QImage ChartImage() const;
  // Save Image... of the chart: PNG, or by the name's suffix SVG or PDF
  // drawn as lines and text.
  void SaveChart();
  // The chart's picture for a file at path, by its suffix: ".svg", ".pdf",
  // otherwise PNG. False when it could not be made.
  [[nodiscard]] bool ChartFile(const QString& path, QByteArray& bytes) const;

  static void Copy(const QImage& image);
  // The image as a one-page PDF document written to device.
  [[nodiscard]] static bool WritePdf(const QImage& image, QIODevice& device);
  // Asks where, suggesting suggested_name in the first shown log's folder
  // (the home folder before any load), and writes a PNG there, ".png"
  // added when missing, or a PDF for a name ending in ".pdf". The file is
  // replaced whole or not at all; a failure is said in a message.
  void Save(const QImage& image, const QString& suggested_name);
  // Writes bytes at path through AtomicFile; a failure is said in a message.
  void WriteFile(const QString& path, const QByteArray& bytes, bool made);
  // The context menu of source (the picture or the chart) at position.
  void ShowMenu(QWidget* source, QPoint position);

 private:
  QWidget* m_window;
  QString m_title;
  FileDialog& m_file_dialog;
  MessageBox& m_messages;
  LoadFacts m_load;
  SunSensorPicture* m_picture = nullptr;
  ChannelChart* m_chart = nullptr;
  const QGroupBox* m_chart_frame = nullptr;
  QList<QAction*> m_axis_actions;
  // Draws the caption band and the chart into painter, size.width() wide.
  void PaintChart(QPainter& painter, QSize chart_size) const;
  [[nodiscard]] int BandHeight() const;
};

}  // namespace nevo
