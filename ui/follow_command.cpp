// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/follow_command.h"

#include <QFile>

namespace nevo {

FollowCommand::FollowCommand(Pass& state, QObject* parent) : QObject(parent), m_state(state) {
  m_poll.setInterval(1000);
  m_settle.setSingleShot(true);
  // Writes come in bursts and every update repaints the frame and the
  // chart: half a second gathers a burst into one update, well within the
  // second a frame may take to show.
  m_settle.setInterval(500);
  connect(&m_poll, &QTimer::timeout, this, &FollowCommand::PollNow);
  connect(&m_settle, &QTimer::timeout, this, &FollowCommand::PollNow);
  connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
    if (!m_settle.isActive()) m_settle.start();
  });
}

FollowCommand::~FollowCommand() = default;

void FollowCommand::Start(const QString& path, const LoadSettings& settings, const LoadOutcome& outcome) {
  Stop();
  m_path = path;
  m_follower = std::make_unique<LogFollower>(m_state, QFile::encodeName(path).toStdString(), settings, outcome);
  m_watcher.addPath(path);
  m_poll.start();
}

void FollowCommand::Stop() {
  Pause();
  m_follower.reset();
}

void FollowCommand::Pause() {
  m_poll.stop();
  m_settle.stop();
  if (!m_watcher.files().isEmpty()) m_watcher.removePaths(m_watcher.files());
}

void FollowCommand::Resume() {
  if (!m_follower) return;
  if (m_watcher.files().isEmpty()) m_watcher.addPath(m_path);
  m_poll.start();
}

bool FollowCommand::Look() {
  if (!m_follower) return false;
  // A log replaced by renaming drops out of the watcher: it is watched again.
  if (m_watcher.files().isEmpty()) m_watcher.addPath(m_path);
  const LogFollower::Step step = m_follower->Poll();
  const std::optional<AddedFrames::Range> added = m_added.Take();
  const QString failures = QString::fromLocal8Bit(step.problems.FailureText());
  const QString notes = QString::fromLocal8Bit(step.problems.WarningText()).replace(QLatin1Char('\n'), QLatin1Char(' '));
  switch (step.change) {
    case LogFollower::Change::kNone:
      break;
    case LogFollower::Change::kGrew:
      if (added) emit Grew(added->first, added->last);
      break;
    case LogFollower::Change::kRestart:
      emit MustReload(failures);
      return false;
    case LogFollower::Change::kStopped:
      Stop();
      emit Stopped(failures);
      return false;
  }
  if (!failures.isEmpty()) emit Problem(failures);
  if (!notes.isEmpty()) emit Problem(notes);
  // A large append is decoded in steps, with the window drawn between them.
  if (step.more) QTimer::singleShot(0, this, &FollowCommand::PollNow);
  return step.more;
}

}  // namespace nevo
