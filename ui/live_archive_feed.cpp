// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/live_archive_feed.h"

#include <chrono>
#include <memory>
#include <optional>

#include "telemetry/archive/archive_target.h"
#include "telemetry/archive/journal_feed.h"
#include "telemetry/channel_table.h"
#include "telemetry/live/station_log.h"
#include "telemetry/retry_pause.h"

namespace nevo {

LiveArchiveFeed::LiveArchiveFeed(Setup setup, std::function<void()> changed)
    : m_setup(std::move(setup)), m_changed(std::move(changed)) {
  // The thread starts only after every member is constructed, since Run reads m_setup, m_changed
  // and the guarded fields from its first pass.
  m_thread = std::thread([this] { Run(); });
}

LiveArchiveFeed::~LiveArchiveFeed() {
  {
    const std::lock_guard lock(m_mutex);
    // m_stop is set under the lock so that Run's wait predicate sees it. The notify then wakes Run
    // from either of its waits.
    m_stop = true;
  }
  m_wake.notify_one();
  // If the last try succeeded, Run makes one more full pass, so what the log holds is added before
  // this returns. If it failed, Run breaks at once without touching the archive.
  m_thread.join();
}

void LiveArchiveFeed::Note(const LiveStation::Appended& frame) {
  {
    const std::lock_guard lock(m_mutex);
    // An archive out of reach for long: the oldest senders are forgotten
    // (their frames are still added, without source and path).
    if (m_noted.size() >= JournalFeed::kMaxNoted) {
      // At the limit the oldest half goes in one erase. Erasing therefore happens once per size/2
      // notes rather than on every note.
      m_noted.erase(m_noted.begin(), m_noted.begin() + static_cast<std::ptrdiff_t>(m_noted.size() / 2));
    }
    m_noted.push_back({frame.when, std::string(frame.line), std::string(frame.source), std::string(frame.path)});
  }
}

void LiveArchiveFeed::Feed(const std::string& path) {
  {
    const std::lock_guard lock(m_mutex);
    if (path != m_path) {
      m_path = path;
      m_path_new = true;
    }
    // m_asked wakes Run even when the path is unchanged, since new frames may have reached the
    // same log.
    m_asked = true;
  }
  m_wake.notify_one();
}

LiveArchiveFeed::State LiveArchiveFeed::Now() const {
  const std::lock_guard lock(m_mutex);
  return m_state;
}

void LiveArchiveFeed::Run() {
  using Clock = std::chrono::steady_clock;
  ChannelTable channels;
  InitChannels(channels);
  const StationLog station =
      m_setup.daily ? StationLog::Daily(m_setup.log_place) : StationLog::Fixed(m_setup.log_place);
  std::unique_ptr<Archive> archive;
  std::optional<JournalFeed> feed;
  std::string path;
  std::string held;
  RetryPause pause;
  Clock::time_point next_try = Clock::now();
  bool failing = false;

  std::unique_lock lock(m_mutex);
  for (;;) {
    if (failing) {
      // While failing, only a stop or the retry time ends the wait; calls to Feed do not cut the
      // pause short.
      m_wake.wait_until(lock, next_try, [&] { return m_stop; });
    } else {
      // A look each second at most when nothing asks: frames the station
      // could not write at once reach the log later.
      m_wake.wait_for(lock, std::chrono::seconds(1), [&] { return m_stop || m_asked; });
    }
    const bool stopping = m_stop;
    if (stopping && failing) break;
    // Path is copied and the flags cleared under the lock, then the lock is dropped. The archive's
    // slow work never blocks Note, Feed or Now.
    path = m_path;
    m_asked = false;
    lock.unlock();

    std::optional<Problem> problem;
    // The archive is retried on each pass until it opens; the JournalFeed over it is made once,
    // after that.
    if (!archive) {
      Problem refused;
      archive = OpenArchive(m_setup.target, channels, refused);
      if (archive) {
        feed.emplace(*archive, m_setup.station, m_setup.origin, m_setup.correction);
      } else {
        problem = refused;
      }
    }
    if (feed) {
      // Senders noted wait in m_noted (bounded by Note) until the archive is open.
      std::vector<Noted> noted;
      lock.lock();
      noted.swap(m_noted);
      lock.unlock();
      for (const Noted& sender : noted) feed->NoteSender(sender.when, sender.line, sender.source, sender.path);
      // Each new log path is held only once. An empty path, before any Feed, holds nothing.
      if (!path.empty() && path != held) {
        feed->Hold(path);
        held = path;
      }
      // After a failure the earlier days' logs may lag too.
      problem = feed->CatchUp([&](const std::string& log) { return station.Writes(log); });
      // The current log is fed only after the earlier days' logs caught up without a problem.
      if (!problem && !path.empty()) problem = feed->Feed(path);
    }
    failing = problem.has_value();
    if (failing) {
      // pause.Next() gives the seconds until the next try, and Reset starts the pauses again after
      // a success.
      next_try = Clock::now() + std::chrono::seconds(pause.Next());
    } else {
      pause.Reset();
    }

    lock.lock();
    const State before = m_state;
    if (feed) m_state.added = feed->Added().receptions;
    m_state.problem = problem;
    // The text comparison runs only when both problems are present, since the has_value test
    // before it already matched. This makes before.problem safe to dereference.
    const bool changed = before.added != m_state.added || before.problem.has_value() != problem.has_value() ||
                         (problem && before.problem->text != problem->text);
    if (changed) {
      // The callback runs without the lock, so it may call Now(), which takes m_mutex, without
      // deadlocking.
      lock.unlock();
      m_changed();
      lock.lock();
    }
    if (stopping) break;
  }
}

}  // namespace nevo
