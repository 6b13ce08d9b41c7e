// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/live_reception.h"

#include <QFile>
#include <QSocketNotifier>
#include <chrono>

#include "telemetry/channel_table.h"

#include "ui/archive_choice.h"
#include "ui/follow_command.h"
#include "ui/follow_status.h"
#include "ui/load_session.h"

namespace nevo {

LiveReception::LiveReception(LoadSession& session, QObject* parent, std::function<std::time_t()> clock)
    : QObject(parent), m_session(session), m_clock(std::move(clock)) {
  // Only the next try and a new day are waited for by the clock.
  m_tick.setInterval(1000);
  connect(&m_tick, &QTimer::timeout, this, &LiveReception::Step);
}

// The session may be gone already: only the station ends.
LiveReception::~LiveReception() { Close(); }

bool LiveReception::Start(const LiveSettings& settings, StationLog log, QString& why,
                          std::optional<LiveArchiveFeed::Setup> archive, std::optional<Forwarding> forward) {
  Close();
  if (forward) {
    ChannelTable channels;
    InitChannels(channels);
    Problem problem{};
    m_forwarder = Forwarder::Open(
        forward->outbox, channels, std::move(forward->settings),
        [] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
        },
        problem);
    if (!m_forwarder) {
      why = QFile::decodeName(QByteArray::fromStdString(forward->outbox)) +
            QStringLiteral(": the outbox of frames to send on cannot be used: ") + QString::fromLocal8Bit(problem.text) +
            QStringLiteral(".");
      return false;
    }
  }
  // One receiver per folder of station logs: a second one would write every frame twice.
  if (const std::optional<Problem> problem = m_lock.Take(log.Folder())) {
    m_forwarder.reset();
    why = QFile::decodeName(QByteArray::fromStdString(problem->file)) + QStringLiteral(": ") +
          QString::fromLocal8Bit(problem->text) + QStringLiteral(".");
    return false;
  }
  if (const std::optional<Problem> problem = log.Open(m_clock())) {
    m_lock.Release();
    m_forwarder.reset();
    why = QFile::decodeName(QByteArray::fromStdString(problem->file)) + QStringLiteral(": ") +
          QString::fromLocal8Bit(problem->text);
    return false;
  }
  m_log = std::make_unique<StationLog>(std::move(log));
  m_log_path = QFile::decodeName(QByteArray::fromStdString(m_log->Path()));
  m_station = std::make_unique<LiveStation>(
      settings, *m_log, [this](const std::string& text) { m_said = QString::fromLocal8Bit(text); }, m_clock);
  if (archive) {
    // Its thread says a change; the status line is the window's.
    m_archive = std::make_unique<LiveArchiveFeed>(std::move(*archive), [this] {
      QMetaObject::invokeMethod(this, [this] { emit StatusChanged(); }, Qt::QueuedConnection);
    });
    m_archive->Feed(m_log->Path());
  }
  if (m_archive || m_forwarder) {
    m_station->OnAppended([this](const LiveStation::Appended& frame) {
      if (m_archive) m_archive->Note(frame);
      // Frames from the network were sent on by the stations that heard them.
      if (m_forwarder && !frame.frame.empty()) {
        if (const std::optional<Problem> problem = m_forwarder->Queue(frame.heard_ms, frame.frame)) {
          m_forward_note = QStringLiteral("frames cannot be queued to be sent on: ") + QString::fromLocal8Bit(problem->text);
        }
      }
    });
  }
  m_forward_note.clear();
  m_forward_said.clear();
  if (m_forwarder) m_forwarder->Start();
  m_said.clear();
  m_tick.start();
  Step();
  FollowLog(m_log_path);
  return true;
}

void LiveReception::Stop() {
  if (!IsReceiving()) return;
  Close();
  m_session.SetFollowing(false);
}

void LiveReception::FollowLog(const QString& path) {
  // The day's log is read to its end before the next day's is shown.
  if (m_session.Follower() != nullptr) m_session.Follower()->ReadToEnd();
  emit LogLoading(path);
  m_session.Load({path}, false);
  if (IsReceiving()) m_session.SetFollowing(true);
  emit LogFollowed();
}

void LiveReception::OnFramesKept() {
  if (m_session.Follower() != nullptr) m_session.Follower()->PollNow();
  if (m_archive) m_archive->Feed(m_log->Path());
}

void LiveReception::Close() {
  m_tick.stop();
  DropNotifier();
  m_watched_fd = -1;
  m_station.reset();
  // What the station wrote last reaches the archive before the log closes;
  // a post under way is cut short, its frame waiting in the outbox.
  m_archive.reset();
  m_forwarder.reset();
  m_log.reset();
  m_lock.Release();
}

QString LiveReception::LogPath() const { return m_log_path; }

QString LiveReception::StatusText() const {
  if (!m_station) return {};
  // Waiting for the modem again: the frames received so far are still said.
  if (!m_station->Connected()) return m_said + KeptText() + ArchiveText() + ForwardText();
  QString text = QStringLiteral("Receiving from ") + QString::fromStdString(m_station->Address()) +
                 QStringLiteral(": ") + QString::number(m_station->Receiver().Kept()) + QStringLiteral(" frames");
  if (const std::time_t last = m_station->LastFrameTime(); last != 0) {
    std::tm local{};
    ::localtime_r(&last, &local);
    text += QStringLiteral(", last at ") + ClockText(QTime(local.tm_hour, local.tm_min, local.tm_sec));
  }
  if (m_station->Receiver().IgnoredPackets() != 0) {
    text += QStringLiteral("; ") + QString::fromStdString(m_station->Receiver().IgnoredText());
  }
  // A station log that cannot be written (a full disk) is said until it can.
  if (!m_station->WriteProblem().empty()) {
    const std::size_t waiting = m_station->Unwritten();
    text += QStringLiteral("; the station log cannot be written (") + QString::fromLocal8Bit(m_station->WriteProblem()) +
            QStringLiteral("), ") + QString::number(waiting) +
            (waiting == 1 ? QStringLiteral(" frame waits") : QStringLiteral(" frames wait"));
  }
  return text + ArchiveText() + ForwardText();
}

QString LiveReception::ForwardText() const {
  if (!m_forwarder) return {};
  QString text = QStringLiteral("; ") + QString::fromStdString(m_forwarder->CountsText());
  if (!m_forward_note.isEmpty()) text += QStringLiteral(" (") + m_forward_note + QStringLiteral(")");
  return text;
}

QString LiveReception::KeptText() const {
  const std::uint64_t kept = m_station->Receiver().Kept();
  return kept == 0 ? QString() : QStringLiteral("; ") + QString::number(kept) + (kept == 1 ? QStringLiteral(" frame") : QStringLiteral(" frames")) + QStringLiteral(" received so far");
}

QString LiveReception::Summary() const {
  if (!m_station) return {};
  const std::uint64_t kept = m_station->Receiver().Kept();
  return QStringLiteral("Received ") + QString::number(kept) + (kept == 1 ? QStringLiteral(" frame") : QStringLiteral(" frames")) +
         QStringLiteral(" from ") + QString::fromStdString(m_station->Address()) + QStringLiteral(" into ") + m_log_path +
         ArchiveText() + ForwardText();
}

QString LiveReception::ArchiveText() const {
  if (!m_archive) return {};
  const LiveArchiveFeed::State state = m_archive->Now();
  if (state.problem) {
    return QStringLiteral("; the archive cannot be added to (") + ReasonWords(*state.problem) +
           QStringLiteral("), it catches up from the station log later");
  }
  return QStringLiteral("; ") + QString::number(state.added) + QStringLiteral(" added to the archive");
}

void LiveReception::Step() {
  if (!m_station) return;
  const bool was_connected = m_station->Connected();
  const bool was_failing = !m_station->WriteProblem().empty();
  // Frames that waited for the station log may be written now.
  const int written = m_station->Tick();
  WatchConnection();
  if (written > 0) OnFramesKept();
  bool changed = false;
  if (m_forwarder) {
    for (const Forwarder::Note& note : m_forwarder->TakeNotes()) {
      m_forward_note = note.warning ? QString::fromStdString(note.text) : QString();
    }
    changed = ForwardText() != m_forward_said;
    m_forward_said = ForwardText();
  }
  if (changed || was_connected != m_station->Connected() || !m_station->Connected() || written > 0 ||
      was_failing != !m_station->WriteProblem().empty()) {
    emit StatusChanged();
  }
  // A new UTC day: the next frame goes to a new log, which is followed from now.
  const QString path = QFile::decodeName(QByteArray::fromStdString(m_log->PathFor(m_clock())));
  if (path != m_log_path) {
    if (!m_log->Open(m_clock())) {
      m_log_path = path;
      if (m_archive) m_archive->Feed(m_log->Path());
      FollowLog(path);
    }
  }
}

void LiveReception::DropNotifier() {
  // It may be the one whose signal is being handled: it goes when that is done.
  if (m_notifier != nullptr) {
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
  }
  m_notifier = nullptr;
  m_watched_fd = -1;
}

void LiveReception::WatchConnection() {
  // A connection under way is watched for the moment it is made or fails,
  // so that the window never waits for it; a connection made, for packets.
  const int pending = m_station ? m_station->PendingFd() : -1;
  const int fd = pending >= 0 ? pending : m_station ? m_station->Fd() : -1;
  const bool connecting = pending >= 0;
  if (fd == m_watched_fd && connecting == m_watching_connect) return;
  DropNotifier();
  m_watched_fd = fd;
  m_watching_connect = connecting;
  if (fd < 0) return;
  m_notifier = new QSocketNotifier(fd, connecting ? QSocketNotifier::Write : QSocketNotifier::Read, this);
  if (connecting) {
    connect(m_notifier, &QSocketNotifier::activated, this, &LiveReception::Step);
  } else {
    connect(m_notifier, &QSocketNotifier::activated, this, &LiveReception::ReadAvailable);
  }
}

void LiveReception::ReadAvailable() {
  if (!m_station) return;
  const int kept = m_station->ReadAvailable();
  WatchConnection();
  if (kept > 0) OnFramesKept();
  emit StatusChanged();
}

}  // namespace nevo
