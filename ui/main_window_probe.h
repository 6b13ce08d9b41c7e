// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's tests read and set in a main window that the program
// never asks of it: the load's progress, the follower, the status line,
// the Info dialog, the chosen channels, the chart windows and the settings
// of the next load. Kept out of MainWindow's own
// interface, which is what the program uses.
#pragma once

#include <QString>
#include <vector>

#include "telemetry/load/log_decoder.h"

namespace nevo {

class ChartWindow;
class FollowCommand;
class InfoDialog;
class LoadProgressWindow;
class MainWindow;

class MainWindowProbe {
 public:
  // window outlives this.
  explicit MainWindowProbe(MainWindow& window) : m_window(window) {}

  // How long a load runs before its progress is shown.
  void SetProgressDelay(int milliseconds);
  // The progress text the last load showed, empty when it was quick.
  [[nodiscard]] const QString& LastProgressText() const;
  // Whether a load is running (its progress window takes the input meanwhile).
  [[nodiscard]] bool IsLoading() const;
  // The running load's progress window, if any.
  [[nodiscard]] LoadProgressWindow* ProgressWindow() const;

  [[nodiscard]] bool IsFollowing() const;
  // The follower, to look at the log at once rather than wait for its timer.
  [[nodiscard]] FollowCommand* Follower() const;
  [[nodiscard]] bool IsReceiving() const;
  // What the status line says while following or receiving, empty while hidden.
  [[nodiscard]] QString StatusText() const;

  // The Info dialog while open.
  [[nodiscard]] InfoDialog* Info() const;
  // The channel whose chart is shown (the first of several), or -1 before
  // the first selection.
  [[nodiscard]] int SelectedChannel() const;
  [[nodiscard]] const std::vector<int>& SelectedChannels() const;
  // The chart windows open now, in the order they were opened.
  [[nodiscard]] std::vector<ChartWindow*> ChartWindows() const;
  // What the next load is asked to do, as the menus and correction box say.
  [[nodiscard]] LoadSettings CurrentSettings() const;

 private:
  MainWindow& m_window;
};

}  // namespace nevo
