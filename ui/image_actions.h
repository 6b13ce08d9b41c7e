// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' pictures as images: the context menus of the sun-sensor
// picture and of every chart (Copy Image, Save Image..., and for a chart
// Export Chart Data..., Show Everything and its x-axis choices), a chart's
// picture with its caption and the logs' names, the clipboard, and saving.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "telemetry/files/safe_file.h"

class QAction;
class QIODevice;
class QGroupBox;
class QPainter;
class QWidget;

namespace nevo {

class ChannelChart;
class DialogFolders;
class FileDialog;
class MessageBox;
class SunSensorPicture;

class ImageActions : public QObject {
  Q_OBJECT
 public:
  // What the load shows, asked for each time it is needed.
  struct LoadFacts {
    // The logs whose frames are shown: the chart picture names them, and a
    // saved image goes to the first one's folder unless another folder was
    // chosen before.
    std::function<QStringList()> shown_logs;
    // The files a saved image must never replace.
    std::function<ProtectedFiles()> protected_files;
  };

  // window parents the menu, the dialog and the messages, titled title;
  // folders remembers where images were saved.
  ImageActions(QWidget* window, const QString& title, FileDialog& file_dialog, MessageBox& messages,
               DialogFolders& folders, LoadFacts load);

  // Gives the picture and the main chart their context menus. The chart's
  // caption is chart_frame's title; axis_actions close the chart's menu.
  void Attach(SunSensorPicture* picture, ChannelChart* chart, const QGroupBox* chart_frame,
              const QList<QAction*>& axis_actions);
  // Gives another chart (a chart window's) the same context menu, for as
  // long as it lives; caption gives the title its picture carries.
  void AttachChart(ChannelChart* chart, std::function<QString()> caption, const QList<QAction*>& axis_actions);

  [[nodiscard]] QImage PictureImage() const;
  // A chart (the main one when none is given) with a band above it: its
  // caption on the left, the shown logs' names on the right. size is the
  // whole picture's; none gives the chart's size on screen and the band.
  [[nodiscard]] QImage ChartImage(ChannelChart* chart = nullptr, QSize size = {}) const;
  // The size of that picture when the chart is drawn as it is on screen.
  [[nodiscard]] QSize ChartImageSize(const ChannelChart* chart = nullptr) const;
  // Save Image... of a chart: asks where and how large (the picture's size
  // on screen to start with), then writes PNG, or by the name's suffix SVG
  // or PDF drawn as lines and text on a page of that size.
  void SaveChart(ChannelChart* chart = nullptr);
  // A chart's picture for a file at path, by its suffix: ".svg", ".pdf",
  // otherwise PNG; size as for ChartImage. False when it could not be made.
  [[nodiscard]] bool ChartFile(const QString& path, QByteArray& bytes, ChannelChart* chart = nullptr,
                               QSize size = {}) const;

  static void Copy(const QImage& image);
  // The image as a one-page PDF document written to device.
  [[nodiscard]] static bool WritePdf(const QImage& image, QIODevice& device);
  // Asks where, suggesting suggested_name in the folder of the last image
  // saved, else the first shown log's (the home folder before any load),
  // and writes a PNG there, ".png" added when missing, or a PDF for a name
  // ending in ".pdf". The file is replaced whole or not at all; a failure
  // is said in a message.
  void Save(const QImage& image, const QString& suggested_name);
  // Writes bytes at path through AtomicFile; a failure is said in a message.
  void WriteFile(const QString& path, const QByteArray& bytes, bool made);
  // The context menu of source (the picture or a chart) at position.
  void ShowMenu(QWidget* source, QPoint position);

 signals:
  // Export Chart Data... was chosen in chart's menu.
  void ChartDataWanted(nevo::ChannelChart* chart);

 private:
  struct ChartEntry {
    ChannelChart* chart;
    std::function<QString()> caption;
    QList<QAction*> axis_actions;
  };
  [[nodiscard]] const ChartEntry* EntryOf(const ChannelChart* chart) const;
  // Draws the caption band of entry's chart into painter, width wide.
  void PaintBand(QPainter& painter, const ChartEntry& entry, int width) const;
  [[nodiscard]] int BandHeight() const;
  // The folder a save dialog starts in.
  [[nodiscard]] QString SaveFolder() const;

  QWidget* m_window;
  QString m_title;
  FileDialog& m_file_dialog;
  MessageBox& m_messages;
  DialogFolders& m_folders;
  LoadFacts m_load;
  SunSensorPicture* m_picture = nullptr;
  std::vector<ChartEntry> m_charts;  // the main chart first
};

}  // namespace nevo
