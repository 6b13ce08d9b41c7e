// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/archive_target_box.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "telemetry/archive/archive_target.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// The station's default archive path as a QString; empty when no default path can be made, which
// disables the default choice below.
QString DefaultTarget() { return QString::fromLocal8Bit(DefaultArchivePath()); }

}  // namespace

ArchiveTargetBox::ArchiveTargetBox(QWidget* parent, FileDialog& files, bool for_adding)
    : QGroupBox(QStringLiteral("Archive"), parent),
      m_files(files),
      m_for_adding(for_adding),
      m_default(new QRadioButton(QStringLiteral("The station's o&wn archive"), this)),
      m_default_path(new QLabel(this)),
      m_file(new QRadioButton(QStringLiteral("&File:"), this)),
      m_path(new QLineEdit(this)),
      m_browse(new QPushButton(QStringLiteral("&Browse..."), this)),
      m_server(new QRadioButton(QStringLiteral("Database se&rver:"), this)),
      m_address(new QLineEdit(this)) {
  setObjectName(QStringLiteral("ArchiveTarget"));
  m_default->setObjectName(QStringLiteral("ArchiveDefault"));
  m_file->setObjectName(QStringLiteral("ArchiveFile"));
  m_path->setObjectName(QStringLiteral("ArchivePath"));
  m_browse->setObjectName(QStringLiteral("ArchiveBrowse"));
  m_server->setObjectName(QStringLiteral("ArchiveServer"));
  m_address->setObjectName(QStringLiteral("ArchiveAddress"));
  m_address->setPlaceholderText(QStringLiteral("postgresql://user@host/database"));
  // The password comes from ~/.pgpass or PGPASSWORD; one typed here is used
  // this once and never kept.
  m_address->setToolTip(QStringLiteral("The password is taken from ~/.pgpass or PGPASSWORD; one written in the address "
                                       "is used but never remembered or shown."));
  const QString default_path = DefaultTarget();
  m_default_path->setText(default_path.isEmpty() ? QStringLiteral("(neither XDG_DATA_HOME nor HOME is set)") : default_path);
  m_default_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_default_path->setIndent(20);
  m_default->setEnabled(!default_path.isEmpty());
  // The group makes the three buttons one exclusive choice, so exactly one stays checked once one
  // is set.
  auto* group = new QButtonGroup(this);
  for (QRadioButton* button : {m_default, m_file, m_server}) group->addButton(button);

  auto* grid = new QGridLayout(this);
  grid->addWidget(m_default, 0, 0, 1, 3);
  grid->addWidget(m_default_path, 1, 0, 1, 3);
  grid->addWidget(m_file, 2, 0);
  grid->addWidget(m_path, 2, 1);
  grid->addWidget(m_browse, 2, 2);
  grid->addWidget(m_server, 3, 0);
  grid->addWidget(m_address, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  m_path->setMinimumWidth(260);

  for (QRadioButton* button : {m_default, m_file, m_server}) {
    // toggled fires for the button turned off and for the one turned on; both update the enabled
    // fields, but only the one turned on emits Chosen, so a switch emits once.
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      ShowChoice();
      if (on) emit Chosen();
    });
  }
  connect(m_browse, &QPushButton::clicked, this, &ArchiveTargetBox::Browse);
  // editingFinished also fires on Return or leaving the field without a change; the modified flag
  // passes only a user's edit, and clearing it keeps a second leave from emitting again.
  connect(m_path, &QLineEdit::editingFinished, this, [this] {
    if (m_path->isModified()) emit Chosen();
    m_path->setModified(false);
  });
  connect(m_address, &QLineEdit::editingFinished, this, [this] {
    if (m_address->isModified()) emit Chosen();
    m_address->setModified(false);
  });
  // The toggled connections above already run here, but no outside receiver is connected yet; with
  // no default path the File button starts checked instead.
  m_default->setChecked(!default_path.isEmpty());
  m_file->setChecked(default_path.isEmpty());
  ShowChoice();
}

void ArchiveTargetBox::ShowChoice() {
  m_path->setEnabled(m_file->isChecked());
  m_browse->setEnabled(m_file->isChecked());
  m_address->setEnabled(m_server->isChecked());
}

void ArchiveTargetBox::SetTarget(const QString& target) {
  // Blocks only this box's own signals: the buttons' toggled still updates the fields, but a
  // target set from code never emits Chosen.
  const QSignalBlocker quiet(this);
  // An empty target, or the default path while it is available, picks the default button; when no
  // default exists it picks File and keeps whatever path text is there.
  if (target.isEmpty() || (target == DefaultTarget() && m_default->isEnabled())) {
    (m_default->isEnabled() ? m_default : m_file)->setChecked(true);
  } else if (IsServerArchive(target.toStdString())) {
    m_address->setText(target);
    m_server->setChecked(true);
  } else {
    m_path->setText(target);
    m_file->setChecked(true);
  }
  ShowChoice();
}

QString ArchiveTargetBox::Target() const {
  // Worked out again on each call rather than kept.
  if (m_default->isChecked()) return DefaultTarget();
  return (m_file->isChecked() ? m_path : m_address)->text().trimmed();
}

void ArchiveTargetBox::Browse() {
  const QString now = m_path->text().trimmed();
  const QString folder = now.isEmpty() ? QDir::homePath() : QFileInfo(now).absolutePath();
  const QString filters = QStringLiteral("Archives (*.sqlite);;All Files (*)");
  // An archive to add to may be made; one to open must be there.
  const QString chosen =
      m_for_adding ? m_files.SaveFile(window(), QStringLiteral("Archive"), now.isEmpty() ? folder : now, filters, false)
                   : m_files.OpenFiles(window(), QStringLiteral("Archive"), folder, filters, QStringLiteral("Archives (*.sqlite)"))
                         .value(0);
  // A cancelled dialog gives an empty name: the path and the choice stay as they were.
  if (chosen.isEmpty()) return;
  m_path->setText(chosen);
  // Text set from code does not mark the field as modified, so the editingFinished handler would
  // not emit; Chosen is emitted here directly.
  emit Chosen();
}

}  // namespace nevo
