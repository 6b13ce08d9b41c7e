// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/load_command.h"

#include <QFile>
#include <QFileInfo>

#include "ui/load_progress.h"
#include "ui/window_toolkit.h"

namespace nevo {

QString OutcomeText(const QString& path, const LoadOutcome& outcome) {
  QString text;
  text += QString::fromLocal8Bit(outcome.Message());
  const std::string warning = outcome.Warning();
  if (!warning.empty()) {
    if (!text.isEmpty()) text += QStringLiteral("\n");
    text += QString::fromLocal8Bit(warning) + QStringLiteral(".");
  }
  return text.isEmpty() ? text : path + QStringLiteral("\n\n") + text;
}

namespace {

LoadReport SingleReport(const QString& path, const LoadOutcome& outcome) {
  LoadReport report;
  report.frames_replaced = outcome.frames_replaced;
  report.text = OutcomeText(path, outcome);
  // A cancel is the user's own doing: said, not warned about.
  report.warning = outcome.problems.AnyBut({ProblemKind::kCancelled});
  report.single = outcome;
  return report;
}

}  // namespace

LoadReport LoadCommand::WithProgress(const QString& name, LoadSettings& settings,
                                     const std::function<LoadReport()>& load) {
  HourglassCursor hourglass;
  LoadProgressWindow progress(m_parent, name, m_delay_ms);
  m_progress = &progress;
  settings.progress = [&progress](const LoadProgress& p) { return progress.Update(p); };
  LoadReport report = load();
  m_last_progress_text = progress.isVisible() ? progress.Text() : QString();
  m_progress = nullptr;
  progress.hide();
  return report;
}

LoadReport LoadCommand::Run(Pass& state, const QStringList& paths, LoadSettings settings) {
  const QString name = paths.size() == 1 ? QFileInfo(paths.front()).fileName()
                                         : QString::number(paths.size()) + QStringLiteral(" logs");
  return WithProgress(name, settings, [&] {
    if (paths.size() == 1) {
      return SingleReport(paths.front(), LoadTelemetryFile(state, QFile::encodeName(paths.front()).toStdString(), settings));
    }
    LoadReport report;
    std::vector<std::string> logs;
    for (const QString& path : paths) logs.push_back(QFile::encodeName(path).toStdString());
    const MergeOutcome merge = LoadTelemetryFiles(state, logs, settings);
    report.frames_replaced = merge.frames_replaced;
    bool only_cancelled = true;
    QStringList texts;
    for (std::size_t i = 0; i < merge.logs.size(); ++i) {
      const QString text = OutcomeText(paths[static_cast<int>(i)], merge.logs[i]);
      if (text.isEmpty()) continue;
      texts << text;
      only_cancelled = only_cancelled && !merge.logs[i].problems.AnyBut({ProblemKind::kCancelled});
    }
    report.text = texts.join(QStringLiteral("\n\n"));
    report.warning = !only_cancelled;
    return report;
  });
}

LoadReport LoadCommand::Restart(LogFollower& follower, const QString& path, LoadSettings settings) {
  return WithProgress(QFileInfo(path).fileName(), settings,
                      [&] { return SingleReport(path, follower.Restart(settings)); });
}

void LoadCommand::Cancel() {
  if (m_progress != nullptr) m_progress->Cancel();
}

}  // namespace nevo
