// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs of the archive commands, behind a small interface so that
// tests can stand in for them: File, Open Archive's choice of archive,
// span of time and stations, and File, Add Logs to Archive's choice of
// archive and receiving station.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "ui/archive_choice.h"

class QWidget;

namespace nevo {

class FileDialog;

// The receiving stations of the archive at target (a call each, empty
// for the station that is not known), or none with why it cannot say.
using StationLister = std::function<std::optional<QStringList>(const QString& target, QString& why)>;

// Where Add Logs to Archive adds, and who heard the logs' frames.
struct ArchiveImportChoice {
  QString target;
  QString station;  // the receiving station's call; empty: not known (a downloaded log)
};

class ArchiveDialogs {
 public:
  virtual ~ArchiveDialogs() = default;
  // The archive, span and stations to show, starting from last; none when
  // the user cancels. stations lists an archive's stations as it is chosen.
  virtual std::optional<ArchiveChoice> ChooseRange(QWidget* parent, const ArchiveChoice& last,
                                                   const StationLister& stations) = 0;
  // Where the logs go, starting from last; none when the user cancels.
  virtual std::optional<ArchiveImportChoice> ChooseImport(QWidget* parent, const QStringList& logs,
                                                          const ArchiveImportChoice& last) = 0;
};

// The real dialogs; Browse asks files.
class QtArchiveDialogs : public ArchiveDialogs {
 public:
  explicit QtArchiveDialogs(FileDialog& files) : m_files(files) {}
  std::optional<ArchiveChoice> ChooseRange(QWidget* parent, const ArchiveChoice& last,
                                           const StationLister& stations) override;
  std::optional<ArchiveImportChoice> ChooseImport(QWidget* parent, const QStringList& logs,
                                                  const ArchiveImportChoice& last) override;

 private:
  FileDialog& m_files;
};

}  // namespace nevo
