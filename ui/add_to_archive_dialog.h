// SPDX-License-Identifier: GPL-3.0-or-later
// File, Add Logs to Archive...: once the logs are chosen, the archive they
// go to (the station's own to start with) and the receiving station that
// heard them (none for a log downloaded from elsewhere).
#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

#include "ui/archive_dialogs.h"

class QLabel;
class QLineEdit;

namespace nevo {

class ArchiveTargetBox;
class FileDialog;

class AddToArchiveDialog : public QDialog {
  Q_OBJECT
 public:
  AddToArchiveDialog(QWidget* parent, FileDialog& files, const QStringList& logs, const ArchiveImportChoice& last);

  // The choice as the fields hold it; none, with why, when a field is wrong.
  [[nodiscard]] std::optional<ArchiveImportChoice> Choice(QString& why) const;

 protected:
  void accept() override;

 private:
  ArchiveTargetBox* m_target;
  QLineEdit* m_station;
  QLabel* m_problem;
};

}  // namespace nevo
