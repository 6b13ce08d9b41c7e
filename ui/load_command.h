// SPDX-License-Identifier: GPL-3.0-or-later
// A load of one log or of several as the window runs it: with the hourglass
// and, for a long one, its progress window with a Cancel button; and what
// the user is told afterwards.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "telemetry/load/log_decoder.h"
#include "telemetry/load/log_follower.h"

class QWidget;

namespace nevo {

class LoadProgressWindow;

struct LoadReport {
  bool frames_replaced = false;
  // What the user is told, empty when all went well; a warning, or word of
  // a cancel the user asked for.
  QString text;
  bool warning = false;
  // One log's outcome, to follow it afterwards.
  std::optional<LoadOutcome> single;
};

class LoadCommand {
 public:
  LoadCommand(QWidget* parent, int progress_delay_ms) : m_parent(parent), m_delay_ms(progress_delay_ms) {}

  // Loads the logs (one, or several as one sequence) into state. shown
  // names them in the progress (by the last part of the name) and the
  // messages where the window names them otherwise than by their paths
  // (lines it wrote itself).
  LoadReport Run(Pass& state, const QStringList& paths, LoadSettings settings, const QStringList& shown = {});
  // Writes lines with write and then loads them from path as one log,
  // named shown, under one progress window. write says what it did on the
  // window and returns false, with refused's text saying why, when there is
  // nothing to load (a cancel, an archive that could not be read): state is
  // then left alone. Otherwise before_load is called, then the lines load.
  using LinesWriter = std::function<bool(LoadProgressWindow& progress, LoadReport& refused)>;
  LoadReport RunWritten(Pass& state, const QString& path, const QString& shown, LoadSettings settings,
                        const LinesWriter& write, const std::function<void()>& before_load);
  // Runs work, which loads logs of its own (into the archive), under a
  // progress window named name, as a load runs.
  void RunAside(const QString& name, const std::function<void(LoadProgressWindow& progress)>& work);
  // Has a followed log, at path, loaded anew by its follower.
  LoadReport Restart(LogFollower& follower, const QString& path, LoadSettings settings);
  // Cancels the running load at its next block.
  void Cancel();
  [[nodiscard]] bool IsRunning() const { return m_progress != nullptr; }
  [[nodiscard]] LoadProgressWindow* Progress() const { return m_progress; }
  // The progress text the last load showed, empty when it was quick.
  [[nodiscard]] const QString& LastProgressText() const { return m_last_progress_text; }
  void SetProgressDelay(int milliseconds) { m_delay_ms = milliseconds; }

 private:
  // Runs load with the hourglass and, for a long one, the progress window.
  LoadReport WithProgress(const QString& name, LoadSettings& settings, const std::function<LoadReport()>& load);

  QWidget* m_parent;
  int m_delay_ms;
  LoadProgressWindow* m_progress = nullptr;
  QString m_last_progress_text;
};

// A count or line number as the window writes it: digits grouped by
// commas ("1,651,427"), the same for every user.
[[nodiscard]] QString GroupedNumber(std::uint64_t number);

// What one problem of a load says in the window: its sentence, where a
// cancelled load's line is written from the problem's line, grouped as
// the progress count is. report_wanted: the load was to write a report.
[[nodiscard]] QString ProblemText(const Problem& problem, const Problems& all, bool report_wanted);

// What a load's outcome tells the user, a line each (failures first, then
// the warnings on one line); none when nothing.
[[nodiscard]] QStringList OutcomeLines(const LoadOutcome& outcome, bool report_wanted);
// The same about path: its name, a blank line, the lines; empty when nothing.
[[nodiscard]] QString OutcomeText(const QString& path, const LoadOutcome& outcome, bool report_wanted);

}  // namespace nevo
