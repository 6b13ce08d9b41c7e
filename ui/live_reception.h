// SPDX-License-Identifier: GPL-3.0-or-later
// File, Receive Live: the window's live station. It receives from a radio
// modem or the APRS network in the event loop (no busy polling: the
// connection's descriptor wakes it, a timer only for the next try), adds
// each kept frame to the station log, and has the window's load session
// load and follow that log: the frames kept are looked for at once, and a
// new UTC day's log is followed once the last day's was read to its end.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

#include "telemetry/forward/forwarder.h"
#include "telemetry/live/live_station.h"
#include "telemetry/live/receiver_lock.h"
#include "ui/live_archive_feed.h"

class QSocketNotifier;

namespace nevo {

class LoadSession;

class LiveReception : public QObject {
  Q_OBJECT
 public:
  // The station log is loaded and followed by session, which outlives
  // this. clock gives the time frames are received at (the system's by default).
  LiveReception(LoadSession& session, QObject* parent,
                std::function<std::time_t()> clock = [] { return std::time(nullptr); });
  ~LiveReception() override;

  // Starts receiving into the station log, which is then loaded and
  // followed, and with archive given also added to that archive; false
  // with why when the log cannot be opened for adding to.
  // With forward given, each frame heard over the modem is also queued in
  // the outbox of the archive file at outbox and sent on to its servers.
  struct Forwarding {
    ForwardSettings settings;
    std::string outbox;
  };
  bool Start(const LiveSettings& settings, StationLog log, QString& why,
             std::optional<LiveArchiveFeed::Setup> archive = std::nullopt,
             std::optional<Forwarding> forward = std::nullopt);
  // Stops receiving and following the station log.
  void Stop();
  [[nodiscard]] bool IsReceiving() const { return m_station != nullptr; }
  // The station log now written.
  [[nodiscard]] QString LogPath() const;
  // "Receiving from localhost:8001: 42 frames, last at 14:03:27", or the
  // last word on the connection ("Waiting for the modem at ..., next try
  // in 8 s"); with an archive, what it took ("; 42 added to the archive").
  [[nodiscard]] QString StatusText() const;
  // What the session did, for when it stops: "Received 42 frames from
  // localhost:8001 into ~/nevo-20261213.txt; 42 added to the archive".
  [[nodiscard]] QString Summary() const;

 signals:
  void StatusChanged();
  // The station log at path is about to be loaded: at the start, and when
  // a new UTC day began a new one.
  void LogLoading(const QString& path);
  // It was loaded, and is followed while receiving goes on.
  void LogFollowed();

 private:
  // Ends the station and its log, leaving the session alone.
  void Close();
  // Has the session load and follow the station log at path.
  void FollowLog(const QString& path);
  // Frames were added to the station log: the follower and the archive's
  // feed look at once.
  void OnFramesKept();
  void Step();
  void ReadAvailable();
  void WatchConnection();
  void DropNotifier();
  // "; 42 frames received so far", while the connection is away.
  [[nodiscard]] QString KeptText() const;
  // What the archive took, for the status line; empty without one.
  [[nodiscard]] QString ArchiveText() const;
  // "; forwarded 3, queued 0" and the servers' last word; empty without sending on.
  [[nodiscard]] QString ForwardText() const;

  LoadSession& m_session;
  std::function<std::time_t()> m_clock;
  std::unique_ptr<StationLog> m_log;
  ReceiverLock m_lock;  // the station logs' folder, while receiving
  std::unique_ptr<LiveStation> m_station;
  std::unique_ptr<LiveArchiveFeed> m_archive;
  std::unique_ptr<Forwarder> m_forwarder;
  QString m_forward_note;   // what the servers said last (a warning), until one takes frames again
  QString m_forward_said;   // ForwardText() when the status line last changed
  QSocketNotifier* m_notifier = nullptr;
  int m_watched_fd = -1;
  bool m_watching_connect = false;  // m_watched_fd is a connection under way
  QTimer m_tick;
  QString m_said;  // the last word on the connection
  QString m_log_path;
};

}  // namespace nevo
