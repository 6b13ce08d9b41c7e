// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/add_to_archive_dialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "telemetry/live/ax25_packet.h"
#include "ui/archive_target_box.h"

namespace nevo {

namespace {

// The logs' names as the dialog's first line says them: the first few,
// and how many more.
QString LogsText(const QStringList& logs) {
  // Names at most three logs by file name and counts the rest: with five logs a, b, c, d and e,
  // the list becomes "a, b, c, 2 more".
  constexpr int kNamed = 3;
  QStringList names;
  for (int i = 0; i < logs.size() && i < kNamed; ++i) names << QFileInfo(logs[i]).fileName();
  if (logs.size() > kNamed) names << QString::number(logs.size() - kNamed) + QStringLiteral(" more");
  // A single log is named on its own, without a count. Any other number is counted, as in "5 logs
  // (a, b, c, 2 more)".
  const QString what = logs.size() == 1 ? names.front()
                                        : QString::number(logs.size()) + QStringLiteral(" logs (") +
                                              names.join(QStringLiteral(", ")) + QStringLiteral(")");
  return QStringLiteral("Adds the frames of ") + what + QStringLiteral(" to the archive.");
}

}  // namespace

AddToArchiveDialog::AddToArchiveDialog(QWidget* parent, FileDialog& files, const QStringList& logs,
                                       const ArchiveImportChoice& last)
    : QDialog(parent) {
  setObjectName(QStringLiteral("AddToArchive"));
  setWindowTitle(QStringLiteral("Add Logs to Archive"));
  auto* what = new QLabel(LogsText(logs), this);
  what->setObjectName(QStringLiteral("ArchiveLogs"));
  what->setWordWrap(true);
  // The first line names at most three logs, and only by file name, so the tooltip lists every log
  // as it was passed.
  what->setToolTip(logs.join(QStringLiteral("\n")));
  m_target = new ArchiveTargetBox(this, files, true);
  m_target->SetTarget(last.target);
  // Both the target and the station start from the last choice, so the user only edits what
  // changed.
  m_station = new QLineEdit(last.station, this);
  m_station->setObjectName(QStringLiteral("ArchiveStation"));
  m_station->setPlaceholderText(QStringLiteral("none: a log downloaded from elsewhere"));
  m_station->setToolTip(QStringLiteral("The call of the receiving station that heard these frames (CALL or CALL-SSID)"));
  m_problem = new QLabel(this);
  m_problem->setObjectName(QStringLiteral("ArchiveProblem"));
  m_problem->setWordWrap(true);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Heard by the &station:"), m_station);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Add"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(what);
  layout->addWidget(m_target);
  layout->addLayout(form);
  layout->addWidget(m_problem);
  layout->addWidget(buttons);
}

// Checks the target before the station, so an empty target is the reason given even when the
// station is wrong too. An empty station is accepted and means the log was downloaded from
// elsewhere.
std::optional<ArchiveImportChoice> AddToArchiveDialog::Choice(QString& why) const {
  ArchiveImportChoice choice;
  choice.target = m_target->Target();
  if (choice.target.isEmpty()) {
    why = QStringLiteral("Name the archive: a file, or a database server's postgresql:// address.");
    return std::nullopt;
  }
  // The station is compared and stored in capitals: " ab1cd-2 " is checked as "AB1CD-2".
  choice.station = m_station->text().trimmed().toUpper();
  if (!choice.station.isEmpty() && !IsStationCall(choice.station.toStdString())) {
    why = QStringLiteral("'") + choice.station + QStringLiteral("' is no station call (CALL or CALL-SSID).");
    return std::nullopt;
  }
  return choice;
}

// Pressing Add does not close the dialog while a field is wrong. The reason is shown in the
// problem label instead, so a dialog that was accepted always holds a valid Choice.
void AddToArchiveDialog::accept() {
  QString why;
  if (!Choice(why)) {
    m_problem->setText(why);
    return;
  }
  QDialog::accept();
}

}  // namespace nevo
