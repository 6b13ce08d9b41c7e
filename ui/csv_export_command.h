// SPDX-License-Identifier: GPL-3.0-or-later
// File, Export CSV from the window, under the rules the command line keeps
// (the session's OutputPlan): never over a log that is shown or its report,
// over an empty file or an earlier export at once, and over any other file
// only after a question that says what that file is.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace nevo {

class FileDialog;
class LoadSession;
class MessageBox;
struct Pass;

class CsvExportCommand : public QObject {
  Q_OBJECT
 public:
  // window parents the dialog and the messages, titled title.
  CsvExportCommand(QWidget* window, const QString& title, FileDialog& file_dialog, MessageBox& messages,
                   const Pass& pass, const LoadSession& session);

  // Asks where, checks the place and writes every frame there. False when
  // nothing was written (cancelled, refused, declined or failed; a refusal
  // or failure is said in a message).
  bool Run();
  // The same from the point where the user has chosen path.
  bool ExportTo(const QString& path);

 signals:
  // The CSV was written: a short note for the status line.
  void Written(const QString& note);

 private:
  QWidget* m_window;
  QString m_title;
  FileDialog& m_file_dialog;
  MessageBox& m_messages;
  const Pass& m_pass;
  const LoadSession& m_session;
};

}  // namespace nevo
