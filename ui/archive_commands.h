// SPDX-License-Identifier: GPL-3.0-or-later
// The window's archive commands. File, Open Archive: the dialog, then the
// range's frames in place of those shown (ArchiveView), with the
// receptions of the frame shown below the frame view (ReceptionsPanel).
// File, Add Logs to Archive: the logs, the archive and the receiving
// station, then the import with the load's progress and Cancel, and what
// it added said. The archive last chosen is remembered, never with a
// password.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <ctime>
#include <functional>

#include "telemetry/channel_table.h"
#include "telemetry/load/log_decoder.h"
#include "ui/archive_choice.h"
#include "ui/archive_dialogs.h"

class QSettings;
class QWidget;

namespace nevo {

class ArchiveView;
class DialogFolders;
class FileDialog;
class LoadSession;
class MessageBox;
class ReceptionsPanel;

class ArchiveCommands : public QObject {
  Q_OBJECT
 public:
  // What the commands use of the window; all of it outlives this.
  struct Ties {
    QWidget* window;
    QString title;
    LoadSession& session;
    FileDialog& files;
    MessageBox& messages;
    ArchiveDialogs& dialogs;
    QSettings& settings;
    DialogFolders& folders;
    std::function<std::time_t()> clock;  // now, where the last hours and days end
    std::function<LoadSettings()> load_settings;  // what the menus and the correction box say
  };

  explicit ArchiveCommands(const Ties& ties);
  ~ArchiveCommands() override;

  // File, Open Archive.
  void Open();
  // The same after the dialog: false, said, when the frames shown stay.
  bool OpenChosen(const ArchiveChoice& choice);
  // File, Add Logs to Archive.
  void AddLogs();
  // The same after the dialogs: false, said, when the archive refused.
  bool AddChosen(const QStringList& logs, const ArchiveImportChoice& choice);

  [[nodiscard]] ArchiveView& View() const { return *m_view; }
  // The receptions of the frame shown; the window places it.
  [[nodiscard]] ReceptionsPanel* Panel() const { return m_panel; }

 private:
  [[nodiscard]] ArchiveChoice LastChoice() const;
  void Remember(const QString& target);
  // The stations of the archive at target, without making one there.
  [[nodiscard]] std::optional<QStringList> StationsOf(const QString& target, QString& why) const;
  void Warn(const QString& text) const;

  Ties m_ties;
  ChannelTable m_channels;
  ArchiveView* m_view;
  ReceptionsPanel* m_panel;
};

}  // namespace nevo
