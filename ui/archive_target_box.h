// SPDX-License-Identifier: GPL-3.0-or-later
// Where an archive is, as the archive dialogs choose it: the station's own
// archive (the default file), another file (typed, or found with Browse),
// or a database server's postgresql:// URI typed in.
#pragma once

#include <QGroupBox>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nevo {

class FileDialog;

class ArchiveTargetBox : public QGroupBox {
  Q_OBJECT
 public:
  // for_adding: Browse may name a file that is not there yet, where the
  // archive is made.
  ArchiveTargetBox(QWidget* parent, FileDialog& files, bool for_adding);

  void SetTarget(const QString& target);
  // The archive chosen; empty text when none is named.
  [[nodiscard]] QString Target() const;

 signals:
  // Another archive was chosen: a button, Browse, or a name typed and left.
  void Chosen();

 private:
  void Browse();
  void ShowChoice();

  FileDialog& m_files;
  bool m_for_adding;
  QRadioButton* m_default;
  QLabel* m_default_path;
  QRadioButton* m_file;
  QLineEdit* m_path;
  QPushButton* m_browse;
  QRadioButton* m_server;
  QLineEdit* m_address;
};

}  // namespace nevo
