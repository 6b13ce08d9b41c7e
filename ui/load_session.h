// SPDX-License-Identifier: GPL-3.0-or-later
// The logs whose frames the window shows, and the commands that change
// them: open, reload and follow. It owns the load (with its progress
// window), the follower, the paths loaded and the last outcome; the window
// shows what it emits. A load that cannot read its logs changes nothing
// here, so the window shows the pass it showed before.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "telemetry/frame_sinks.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/outputs/output_plan.h"
#include "telemetry/pass.h"
#include "ui/load_command.h"

class QWidget;

namespace nevo {

class FollowCommand;
class LoadProgressWindow;

// Lines the window writes itself and loads as a log: an archive's range.
// They always load with their prefixes and never get a report (nothing is
// written beside them or beside the archive), and the window names them
// as shown says, never by the file they are read from.
struct OwnLines {
  QString path;     // where they are read from
  QString shown;    // how the window names them
  QString protect;  // a file no CSV or picture may replace (the archive), if any
  QString empty;    // what the window says when there are no lines, instead of a log's "no frames"
  // Writes the lines to path under the load's progress window; false,
  // with the report's text saying why, when there is nothing to load.
  LoadCommand::LinesWriter write;
};

class LoadSession : public QObject {
  Q_OBJECT
 public:
  // Progress windows open over window after progress_delay_ms; settings
  // gives what the window's menus and correction box say at each load.
  LoadSession(Pass& pass, QWidget* window, int progress_delay_ms, std::function<LoadSettings()> settings);
  ~LoadSession() override;

  // Loads the logs; a followed log goes on being followed when it is
  // loaded again. keep_view: a reload, which keeps the frame and channels
  // shown. Returns whether the frames were replaced.
  bool Load(const QStringList& paths, bool keep_view);
  // Writes lines and loads them as one log. Until they are written the
  // window stays exactly as it was, following too: false with refused
  // saying why (its text empty for a window closed meanwhile) when they
  // were not. Otherwise the load goes on as Load's, and the result is Load's.
  bool LoadLines(const OwnLines& lines, LoadReport& refused);
  // Runs work (which loads logs of its own) under a load's progress window
  // named name, as a load runs, leaving the frames shown alone; following
  // waits meanwhile. False when the window was closed meanwhile: it is
  // about to close.
  bool RunAside(const QString& name, const std::function<void(LoadProgressWindow& progress)>& work);
  // The logs loaded last, again.
  bool Reload();
  // Starts or stops following; false when it cannot start (not one log).
  bool SetFollowing(bool on);
  // Cancels a running load; the window is told to close once it stopped.
  void CancelAndClose();

  [[nodiscard]] bool IsLoading() const { return m_load.IsRunning(); }
  [[nodiscard]] bool IsFollowing() const;
  [[nodiscard]] bool CanFollow() const { return m_paths.size() == 1 && m_last_outcome.has_value(); }
  [[nodiscard]] const QStringList& Paths() const { return m_paths; }
  // The logs as the window names them: their paths, or what OwnLines
  // named the lines shown.
  [[nodiscard]] QStringList ShownNames() const;
  // Whether the frames shown are the lines at path that OwnLines named.
  [[nodiscard]] bool ShowsLines(const QString& path) const { return !m_own.shown.isEmpty() && m_paths == QStringList{path}; }
  [[nodiscard]] FollowCommand* Follower() const { return m_follow; }
  // What the last load that replaced the frames did, none before the first.
  [[nodiscard]] const std::optional<LoadOutcome>& LastOutcome() const { return m_last_outcome; }
  [[nodiscard]] LoadCommand& Command() { return m_load; }
  [[nodiscard]] const LoadCommand& Command() const { return m_load; }
  // What a picture or CSV written from the window may never replace: the
  // logs shown and their reports.
  [[nodiscard]] OutputPlan ShownFiles() const;
  // Every frame's reception time (NaN where its prefix gives none), worked
  // out when first asked for after a load and extended as a followed log
  // grows: one table for the main chart and every chart window, rather
  // than a copy in each.
  [[nodiscard]] const std::vector<double>& ReceptionTimes() const;

 signals:
  // A load is about to start: what shows the old frames must let go of them.
  void Starting();
  // A load ended; report.frames_replaced says whether the pass is new.
  // Following may have ended with it (a load that failed, several logs).
  void Finished(const nevo::LoadReport& report, bool keep_view);
  // Frames first to last were added to a followed log.
  void Grew(std::uint64_t first, std::uint64_t last);
  // Something to say in the status line while following.
  void FollowNote(const QString& note);
  // Following ended on its own, for why (it has been stopped).
  void FollowStopped(const QString& why);
  // The window was closed during a load, which has now stopped.
  void CloseRequested();

 private:
  // What the window's menus and correction box say, with the window's
  // sinks, for a load of paths (the lines shown keep their own rules).
  [[nodiscard]] LoadSettings Settings(const QStringList& paths) const;
  // Emits CloseRequested when the window was closed during the load; true then.
  bool CloseIfAsked();
  void OnMustReload(const QString& why);
  // own: the paths are lines the window wrote, named so.
  void Apply(const LoadReport& report, const QStringList& paths, const LoadSettings& settings, bool keep_view,
             bool following, const OwnLines* own = nullptr);

  Pass& m_pass;
  std::function<LoadSettings()> m_settings;
  LoadCommand m_load;
  FollowCommand* m_follow;
  // The window's sinks, registered once: every load and follow takes them,
  // and they learn when following stops.
  FrameSinks m_sinks;
  QStringList m_paths;  // the logs whose frames are shown
  OwnLines m_own;       // when they are lines the window wrote: their names (shown empty otherwise)
  // The settings and outcome of the last load of one log, to follow it.
  LoadSettings m_last_settings;
  std::optional<LoadOutcome> m_last_outcome;
  bool m_close_after_load = false;
  mutable std::vector<double> m_reception_times;  // of the frames shown, as far as asked for
};

}  // namespace nevo
