// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/limits_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "telemetry/files/safe_file.h"
#include "telemetry/limits/limits_file.h"
#include "ui/limits_dialog.h"
#include "ui/window_toolkit.h"

namespace nevo {

namespace {

// "FILE, line 3: no channel is named ..." or "FILE: is not a regular file."
QString RefusalText(const Problem& problem) {
  // decodeName turns the path bytes back into text the same way encodeName produced them.
  QString text = QFile::decodeName(QByteArray::fromStdString(problem.file));
  if (problem.line != 0) text += QStringLiteral(", line ") + QString::number(problem.line);
  return text + QStringLiteral(": ") + QString::fromStdString(problem.text);
}

}  // namespace

// The window is the parent, so these commands are deleted along with it.
LimitsCommands::LimitsCommands(Ties ties) : QObject(ties.window), m_ties(std::move(ties)) {}

QString LimitsCommands::KeptPath() const { return m_ties.folder + QStringLiteral("/limits.toml"); }

void LimitsCommands::ReadKept() {
  // With no kept file, nothing is said, the limits stay empty and Changed is not emitted.
  if (!QFileInfo::exists(KeptPath())) return;
  Problem problem;
  if (const std::optional<Limits> limits = ReadLimitsFile(QFile::encodeName(KeptPath()).toStdString(), problem)) {
    m_limits = *limits;
    emit Changed();
    return;
  }
  // A kept file that cannot be read leaves m_limits as it was, which at the start is the empty
  // default.
  m_ties.messages.Warning(m_ties.window, m_ties.title,
                          QStringLiteral("The limits kept cannot be used:\n\n") + RefusalText(problem) +
                              QStringLiteral("\n\nNo limits are in use until Settings, Limits or File, Load Limits "
                                             "gives new ones."));
}

void LimitsCommands::Load() {
  const QStringList paths =
      m_ties.files.OpenFiles(m_ties.window, QStringLiteral("Load Limits"), m_ties.folder,
                             QStringLiteral("Limits (*.toml);;All files (*)"), QStringLiteral("Limits (*.toml)"));
  // Only the first chosen path is loaded.
  if (!paths.isEmpty()) LoadFrom(paths.first());
}

// A refused file leaves the limits in use unchanged; a readable one still goes through Use, which
// can fail when saving.
bool LimitsCommands::LoadFrom(const QString& path) {
  Problem problem;
  const std::optional<Limits> limits = ReadLimitsFile(QFile::encodeName(path).toStdString(), problem);
  if (!limits) {
    m_ties.messages.Warning(m_ties.window, m_ties.title,
                            RefusalText(problem) + QStringLiteral("\n\nThe limits in use stay as they were."));
    return false;
  }
  return Use(*limits);
}

void LimitsCommands::Edit() {
  std::optional<Limits> edited;
  // When set, the edit hook replaces the dialog entirely.
  if (m_ties.edit) {
    edited = m_ties.edit(m_ties.window, m_limits);
  } else {
    LimitsDialog dialog(m_ties.window, m_limits);
    // The dialog closes with Accepted only after its own Choice has succeeded, so this second call
    // yields limits.
    if (dialog.exec() == QDialog::Accepted) {
      QString why;
      edited = dialog.Choice(why);
    }
  }
  // Cancelling leaves everything as it was.
  if (edited) Use(*edited);
}

bool LimitsCommands::Use(const Limits& limits) {
  const std::string text = LimitsText(limits);
  AtomicFile file;
  const std::string target = QFile::encodeName(KeptPath()).toStdString();
  // The steps run in order (folder, open, write, commit), and the first one that fails stops the
  // rest. The limits in use change only after the commit has succeeded.
  if (!QDir().mkpath(m_ties.folder) || !file.Open(target) || !file.Write(text) || !file.Commit()) {
    m_ties.messages.Warning(m_ties.window, m_ties.title,
                            KeptPath() + QStringLiteral("\n\nThe limits cannot be saved") +
                                (file.Error().empty() ? QString() : QStringLiteral(": ") + QString::fromLocal8Bit(file.Error())) +
                                QStringLiteral(". The limits in use stay as they were."));
    return false;
  }
  m_limits = limits;
  // Changed is emitted only for limits that have been both saved and taken into use.
  emit Changed();
  return true;
}

}  // namespace nevo
