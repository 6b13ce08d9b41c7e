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
  [[nodiscard]] FollowCommand* Follower() const { return m_follow; }
  [[nodiscard]] LoadCommand& Command() { return m_load; }
  [[nodiscard]] const LoadCommand& Command() const { return m_load; }
  // What a picture or CSV written from the window may never replace: the
  // logs shown and their reports.
  [[nodiscard]] OutputPlan ShownFiles() const;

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
  // What the window's menus and correction box say, with the window's sinks.
  [[nodiscard]] LoadSettings Settings() const;
  void OnMustReload(const QString& why);
  void Apply(const LoadReport& report, const QStringList& paths, const LoadSettings& settings, bool keep_view,
             bool following);

  Pass& m_pass;
  std::function<LoadSettings()> m_settings;
  LoadCommand m_load;
  FollowCommand* m_follow;
  // The window's sinks, registered once: every load and follow takes them,
  // and they learn when following stops.
  FrameSinks m_sinks;
  QStringList m_paths;  // the logs whose frames are shown
  // The settings and outcome of the last load of one log, to follow it.
  LoadSettings m_last_settings;
  std::optional<LoadOutcome> m_last_outcome;
  bool m_close_after_load = false;
};

}  // namespace nevo
