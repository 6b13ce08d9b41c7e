// SPDX-License-Identifier: GPL-3.0-or-later
// File, Follow Log: watches the loaded log while a station writes it and
// has its new lines decoded as they arrive.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "telemetry/load/log_follower.h"
#include "ui/added_frames.h"

namespace nevo {

class FollowCommand : public QObject {
  Q_OBJECT
 public:
  explicit FollowCommand(Pass& state, QObject* parent = nullptr);
  ~FollowCommand() override;

  // Follows the log at path, just loaded with settings (complete lines only).
  void Start(const QString& path, const LoadSettings& settings, const LoadOutcome& outcome);
  void Stop();
  // No more looks at the log until Start, with the follower kept (to load
  // the log anew).
  void Pause();
  // Looks at the log again after Pause, where it is still followed.
  void Resume();
  [[nodiscard]] bool IsFollowing() const { return m_follower != nullptr; }
  // The sink that learns the frames following adds: registered in the
  // settings of every load, so that the follower tells it.
  [[nodiscard]] FrameSink* Sink() { return &m_added; }
  // The follower while following, to load the log anew after MustReload.
  [[nodiscard]] LogFollower* Follower() const { return m_follower.get(); }
  // Looks at the log now (the watcher and a poll each second do it otherwise).
  void PollNow() { (void)Look(); }
  // Looks at the log until nothing more is there, as before it is left for
  // another (a station log's new day): every frame it holds is in the report.
  void ReadToEnd() {
    while (Look()) {
    }
  }

 signals:
  // Frames first to last are new.
  void Grew(std::uint64_t first, std::uint64_t last);
  // The log shrank or was replaced: it must be loaded anew.
  void MustReload(const QString& why);
  // Something to say while following goes on (a problem, another file
  // at the log's name, the name gone).
  void Problem(const QString& text);
  // Following could not go on (a full disk, memory): it has stopped.
  void Stopped(const QString& why);

 private:
  // One look; true when more is waiting.
  bool Look();
  Pass& m_state;
  std::unique_ptr<LogFollower> m_follower;
  AddedFrames m_added;
  QString m_path;
  QFileSystemWatcher m_watcher;
  // Some file systems send no events: a look each second all the same.
  QTimer m_poll;
  // Writes come in bursts: one look for a burst.
  QTimer m_settle;
};

}  // namespace nevo
