// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/csv_export_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "telemetry/csv_export.h"
#include "telemetry/log_shape.h"
#include "telemetry/output_plan.h"
#include "ui/load_session.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// What the file at path is, as the question before replacing it says.
QString DescribeFile(const QString& path) {
  const std::optional<LogShape> shape = LookAtLogStart(QFile::encodeName(path).toStdString(), true);
  if (shape && shape->lines > 0 && !shape->MostlyNotFrames()) return QStringLiteral("a telemetry log");
  return QStringLiteral("a file of ") + QString::number(QFileInfo(path).size()) + QStringLiteral(" bytes");
}

}  // namespace

CsvExportCommand::CsvExportCommand(QWidget* window, const QString& title, FileDialog& file_dialog,
                                   MessageBox& messages, const Pass& pass, const LoadSession& session)
    : QObject(window),
      m_window(window),
      m_title(title),
      m_file_dialog(file_dialog),
      m_messages(messages),
      m_pass(pass),
      m_session(session) {}

bool CsvExportCommand::Run() {
  if (m_pass.Frames.empty()) return false;
  const QFileInfo log(m_session.Paths().value(0));
  const QString suggested = log.dir().filePath(log.completeBaseName() + QStringLiteral(".csv"));
  // The rules below ask about a file there, saying what it is.
  const QString path = m_file_dialog.SaveFile(m_window, QStringLiteral("Export CSV"), suggested,
                                              QStringLiteral("CSV Files (*.csv);;All Files (*)"), false);
  return !path.isEmpty() && ExportTo(path);
}

bool CsvExportCommand::ExportTo(const QString& path) {
  const std::string target = QFile::encodeName(path).toStdString();
  const OutputPlan plan = m_session.ShownFiles();
  std::string why;
  bool force = false;
  if (!plan.CsvTargetAllowed(target, false, why)) {
    std::string refusal;
    if (!plan.CsvTargetAllowed(target, true, refusal)) {
      m_messages.Warning(m_window, m_title,
                         path + QStringLiteral("\n\nThe CSV file was not written: ") + QString::fromLocal8Bit(refusal) +
                             QStringLiteral("."));
      return false;
    }
    const QString question = path + QStringLiteral("\n\nThis is ") + DescribeFile(path) +
                             QStringLiteral(", not a CSV export of this program. Replace it with the CSV export?");
    if (!m_messages.Question(m_window, m_title, question)) return false;
    force = true;
  }
  // Several logs: each row says which log it is from.
  const CsvFileRules rules{force, plan.Protected(), m_pass.LogFileNames.size() > 1};
  std::string error;
  if (!WriteCsvFile(m_pass, target, rules, error)) {
    m_messages.Warning(m_window, m_title,
                       path + QStringLiteral("\n\nThe CSV file was not written: ") + QString::fromLocal8Bit(error) +
                           QStringLiteral("."));
    return false;
  }
  const std::size_t frames = m_pass.Frames.size();
  emit Written(QString::number(frames) + (frames == 1 ? QStringLiteral(" frame") : QStringLiteral(" frames")) +
               QStringLiteral(" written to ") + QFileInfo(path).fileName());
  return true;
}

}  // namespace nevo
