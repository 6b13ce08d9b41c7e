// SPDX-License-Identifier: GPL-3.0-or-later
// The window's live station feeding an archive. The station log stays the
// journal: a thread of its own opens the archive and adds what the log
// holds past the archive's read point, about once a second, so that a slow
// or unreachable archive (a server down, a file locked) never holds the
// window, and an archive out of reach catches up from the log once it is
// back, adding nothing twice.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/archive/reception.h"
#include "telemetry/live/live_station.h"
#include "telemetry/problem.h"

namespace nevo {

class LiveArchiveFeed {
 public:
  struct Setup {
    std::string target;   // a file or a postgresql:// URI, perhaps with a password
    std::string station;  // the receiving station's call; empty when none is given
    ReceptionOrigin origin = ReceptionOrigin::kModem;
    double correction = 400;
    // The station log as LiveReception writes it: only its logs are read.
    std::string log_place;
    bool daily = true;
  };

  // What the feed has done so far.
  struct State {
    std::uint64_t added = 0;       // receptions added
    std::optional<Problem> problem;  // why the last try failed
  };

  // Starts the thread; changed is called on it whenever the state changed.
  LiveArchiveFeed(Setup setup, std::function<void()> changed);
  // Stops the thread: what the log holds is added first, unless the
  // archive was out of reach at the last try (the next session's catch-up
  // adds it then, and the window never waits for a server that is away).
  ~LiveArchiveFeed();
  LiveArchiveFeed(const LiveArchiveFeed&) = delete;
  LiveArchiveFeed& operator=(const LiveArchiveFeed&) = delete;

  // A frame the station just added to its log: its reception keeps the
  // packet's source and path.
  void Note(const LiveStation::Appended& frame);
  // The station log now written: held open from now on, so that its
  // frames reach the archive even when it is renamed or removed; then fed.
  void Feed(const std::string& path);

  [[nodiscard]] State Now() const;

 private:
  struct Noted {
    std::time_t when;
    std::string line;
    std::string source;
    std::string path;
  };
  void Run();

  const Setup m_setup;
  const std::function<void()> m_changed;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;
  // Guarded by m_mutex: what the window asked for since the thread last looked.
  std::vector<Noted> m_noted;
  std::string m_path;
  bool m_path_new = false;
  bool m_asked = false;
  bool m_stop = false;
  State m_state;
  std::thread m_thread;
};

}  // namespace nevo
