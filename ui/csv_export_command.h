// SPDX-License-Identifier: GPL-3.0-or-later
// File, Export CSV and Export Chart Data from the window, under the rules
// the command line keeps (the session's OutputPlan): never over a log that
// is shown or its report, over an empty file or an earlier export at once,
// and over any other file only after a question that says what that file
// is. Both go through the one CSV writer; a chart's data is its selection.
#pragma once

#include <QObject>
#include <QString>

#include "telemetry/outputs/csv_export.h"

class QWidget;

namespace nevo {

class ChannelChart;
class DialogFolders;
class FileDialog;
class LoadSession;
class MessageBox;
struct Pass;

// What a chart shows as CSV: its channels over the frames in view (the
// lowest to the highest frame of a point in view, of any series).
[[nodiscard]] CsvSelection ChartDataSelection(const ChannelChart& chart);

class CsvExportCommand : public QObject {
  Q_OBJECT
 public:
  // window parents the dialog and the messages, titled title, unless a run
  // names the window it was asked from; the dialog
  // starts in the folder folders remembers for CSV files.
  CsvExportCommand(QWidget* window, const QString& title, FileDialog& file_dialog, MessageBox& messages,
                   DialogFolders& folders, const Pass& pass, const LoadSession& session);

  // Asks where, checks the place and writes every frame there. False when
  // nothing was written (cancelled, refused, declined or failed; a refusal
  // or failure is said in a message).
  bool Run();
  // The same for a chart's data: the selection's channels and frames,
  // asked and reported in from (a chart window; the window when null).
  bool RunChartData(const CsvSelection& selection, QWidget* from = nullptr);
  // The same from the point where the user has chosen path.
  bool ExportTo(const QString& path, const CsvSelection& selection = {}, QWidget* from = nullptr);

 signals:
  // The CSV was written: a short note for the status line of window, the
  // one the export was asked from.
  void Written(const QString& note, QWidget* window);

 private:
  // Asks where in from, starting from a file called name.
  [[nodiscard]] QString AskPath(QWidget* from, const QString& title, const QString& name);

  QWidget* m_window;
  QString m_title;
  FileDialog& m_file_dialog;
  MessageBox& m_messages;
  DialogFolders& m_folders;
  const Pass& m_pass;
  const LoadSession& m_session;
};

}  // namespace nevo
