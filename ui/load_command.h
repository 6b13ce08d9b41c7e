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

  // Loads the logs (one, or several as one sequence) into state.
  LoadReport Run(Pass& state, const QStringList& paths, LoadSettings settings);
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
