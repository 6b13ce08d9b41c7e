// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/load_command.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "ui/load_progress.h"
#include "ui/window_toolkit.h"

namespace nevo {

QString GroupedNumber(std::uint64_t number) {
  // The locale is fixed to English, so 1651427 is "1,651,427" whatever the user's locale.
  return QLocale(QLocale::English).toString(static_cast<qulonglong>(number));
}

QString ProblemText(const Problem& problem, const Problems& all, bool report_wanted) {
  if (problem.kind == ProblemKind::kCancelled) {
    // A report that was refused or failed on the way is said on its own.
    const bool reporting = report_wanted && !all.Has(ProblemKind::kReportNotWritten);
    return QStringLiteral("Load cancelled after line ") + GroupedNumber(problem.line) +
           (reporting ? QStringLiteral("; no report was written.") : QStringLiteral("."));
  }
  return QString::fromLocal8Bit(problem.text);
}

QStringList OutcomeLines(const LoadOutcome& outcome, bool report_wanted) {
  // The failures first, then the warnings, a line each.
  QStringList failures;
  QStringList warnings;
  for (const Problem& problem : outcome.problems.All()) {
    (problem.IsWarning() ? warnings : failures) << ProblemText(problem, outcome.problems, report_wanted);
  }
  // Warnings go into one entry joined by newlines, with a single period at its end. For example,
  // "a" and "b" give "a\nb.". That entry follows all the failures.
  if (!warnings.isEmpty()) failures << warnings.join(QStringLiteral("\n")) + QStringLiteral(".");
  return failures;
}

QString OutcomeText(const QString& path, const LoadOutcome& outcome, bool report_wanted) {
  const QStringList lines = OutcomeLines(outcome, report_wanted);
  // With no problems, the text is empty rather than the path alone.
  return lines.isEmpty() ? QString() : path + QStringLiteral("\n\n") + lines.join(QStringLiteral("\n"));
}

namespace {

LoadReport SingleReport(const QString& path, const LoadOutcome& outcome, bool report_wanted) {
  LoadReport report;
  report.frames_replaced = outcome.frames_replaced;
  report.text = OutcomeText(path, outcome, report_wanted);
  // A cancel is the user's own doing: said, not warned about.
  report.warning = outcome.problems.AnyBut({ProblemKind::kCancelled});
  report.single = outcome;
  return report;
}

}  // namespace

LoadReport LoadCommand::WithProgress(const QString& name, LoadSettings& settings,
                                     const std::function<LoadReport()>& load) {
  // The progress window lives on this stack frame. m_progress points to it only while load runs,
  // which is when IsRunning() is true and Cancel reaches it.
  HourglassCursor hourglass;
  LoadProgressWindow progress(m_parent, name, m_delay_ms);
  m_progress = &progress;
  // The callback refers to the local window. Settings must not be used for another load after this
  // returns; each caller passes its own copy.
  settings.progress = [&progress](const LoadProgress& p) { return progress.Update(p); };
  LoadReport report = load();
  // The text is kept only if the window was shown after its delay, so a quick load leaves
  // LastProgressText empty.
  m_last_progress_text = progress.isVisible() ? progress.Text() : QString();
  m_progress = nullptr;
  progress.hide();
  return report;
}

LoadReport LoadCommand::Run(Pass& state, const QStringList& paths, LoadSettings settings, const QStringList& shown) {
  // Shown names are used only when there is one for each path; otherwise the paths name the logs.
  const QStringList& names = shown.size() == paths.size() ? shown : paths;
  // One log is named by its file name, and several by their count, such as "3 logs".
  const QString name = paths.size() == 1 ? QFileInfo(names.front()).fileName()
                                         : QString::number(paths.size()) + QStringLiteral(" logs");
  return WithProgress(name, settings, [&] {
    if (paths.size() == 1) {
      return SingleReport(names.front(), LoadTelemetryFile(state, QFile::encodeName(paths.front()).toStdString(), settings),
                          settings.write_report);
    }
    LoadReport report;
    std::vector<std::string> logs;
    for (const QString& path : paths) logs.push_back(QFile::encodeName(path).toStdString());
    const MergeOutcome merge = LoadTelemetryFiles(state, logs, settings);
    report.frames_replaced = merge.frames_replaced;
    bool only_cancelled = true;
    QStringList texts;
    // Logs with nothing to say are skipped. The report is a warning if any log with text had a
    // problem other than a cancel. For example, one log with a warning and one cancelled give
    // warning = true.
    for (std::size_t i = 0; i < merge.logs.size(); ++i) {
      const QString text = OutcomeText(names[static_cast<int>(i)], merge.logs[i], settings.write_report);
      if (text.isEmpty()) continue;
      texts << text;
      only_cancelled = only_cancelled && !merge.logs[i].problems.AnyBut({ProblemKind::kCancelled});
    }
    report.text = texts.join(QStringLiteral("\n\n"));
    report.warning = !only_cancelled;
    return report;
  });
}

LoadReport LoadCommand::RunWritten(Pass& state, const QString& path, const QString& shown, LoadSettings settings,
                                   const LinesWriter& write, const std::function<void()>& before_load) {
  return WithProgress(QFileInfo(shown).fileName(), settings, [&] {
    LoadReport refused;
    // When write refuses, its report is returned as it is, before_load is not called, and state is
    // untouched.
    if (!write(*m_progress, refused)) return refused;
    before_load();
    return SingleReport(shown, LoadTelemetryFile(state, QFile::encodeName(path).toStdString(), settings),
                        settings.write_report);
  });
}

void LoadCommand::RunAside(const QString& name, const std::function<void(LoadProgressWindow& progress)>& work) {
  // The work reports through the progress window it is given, so these settings only receive the
  // unused callback. The returned report is dropped.
  LoadSettings unused;
  WithProgress(name, unused, [&] {
    work(*m_progress);
    return LoadReport{};
  });
}

LoadReport LoadCommand::Restart(LogFollower& follower, const QString& path, LoadSettings settings) {
  return WithProgress(QFileInfo(path).fileName(), settings,
                      [&] { return SingleReport(path, follower.Restart(settings), settings.write_report); });
}

void LoadCommand::Cancel() {
  // This does nothing when no load is running.
  if (m_progress != nullptr) m_progress->Cancel();
}

}  // namespace nevo
