// SPDX-License-Identifier: GPL-3.0-or-later
// Sends the frames a station hears on to SiDS servers, on a thread per
// server, so that a slow or absent server never holds up reception or
// another server. Each frame
// is queued in the outbox (on disk) before anything is sent, and each
// server takes its frames in the order they were heard:
// - a 2xx answer: sent, never again;
// - 400, 404 or 413: refused, kept with the answer, not tried again;
// - anything else (no answer in time, a dropped connection, 408, 429,
//   5xx): the server is tried again after a pause growing from the first
//   to the last pause (with a jitter of a quarter either way), or after
//   what its Retry-After asks; its later frames wait behind.
// A post cut short by a stop or a kill is sent again at the next start:
// a frame reaches a server once, or at worst twice, and is never lost.
// Frames waiting longer than kKeepMs since they were queued expire.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "telemetry/forward/http_post.h"
#include "telemetry/forward/outbox.h"
#include "telemetry/forward/sids_form.h"
#include "telemetry/problem.h"

namespace nevo {

struct ForwardSettings {
  std::vector<std::string> targets;  // the servers' addresses
  SidsStation station;
  int connect_seconds = 10;
  int answer_seconds = 30;
  std::int64_t first_pause_ms = 30'000;
  std::int64_t last_pause_ms = 30 * 60'000;
};

class Forwarder {
 public:
  // Milliseconds since 1970, UTC.
  using Clock = std::function<std::int64_t()>;
  static constexpr std::int64_t kKeepMs = 7LL * 24 * 3600 * 1000;
  // Refused and expired rows are kept this long, to look at.
  static constexpr std::int64_t kForgetMs = 30LL * 24 * 3600 * 1000;

  // Opens the outbox of the archive file at outbox_path (two connections:
  // one that queues, one that sends); none with the problem when it cannot.
  [[nodiscard]] static std::unique_ptr<Forwarder> Open(const std::string& outbox_path, const ChannelTable& channels,
                                                       ForwardSettings settings, Clock clock, Problem& problem);
  ~Forwarder();
  Forwarder(const Forwarder&) = delete;
  Forwarder& operator=(const Forwarder&) = delete;

  // Queues frame (an AX.25 frame as the modem gave it) heard at heard (ms)
  // for every server; on disk when it returns without a problem.
  [[nodiscard]] std::optional<Problem> Queue(std::int64_t heard, std::string_view frame);

  // Starts sending, and stops: a post under way is ended, its frame waits.
  void Start();
  void Stop();

  // Frames servers took since Start, the rows of these servers waiting
  // now, those refused since Start, and those expired.
  [[nodiscard]] std::uint64_t Forwarded() const { return m_forwarded; }
  [[nodiscard]] std::uint64_t Waiting() const { return m_waiting; }
  [[nodiscard]] std::uint64_t Refused() const { return m_refused; }
  [[nodiscard]] std::uint64_t Expired() const { return m_expired; }
  // Whether every server failed its last try: what waits goes at a later start.
  [[nodiscard]] bool AllFailing() const { return m_failing == m_targets.size(); }

  // What happened worth telling since the last call (a server that fails,
  // takes frames again, or refused one), each with whether it is a warning.
  struct Note {
    bool warning;
    std::string text;
  };
  [[nodiscard]] std::vector<Note> TakeNotes();

  // "forwarded 12, queued 3" (and ", 1 refused", ", 2 expired" when any).
  [[nodiscard]] std::string CountsText() const;

  [[nodiscard]] const std::string& Where() const { return m_queue->Where(); }

 private:
  // A server, and what only its thread uses.
  struct Target {
    std::string url;
    std::string shown;
    std::unique_ptr<Outbox> outbox;  // its own connection
    std::unique_ptr<HttpPost> post;
    std::int64_t due = 0;  // not tried before this
    std::int64_t pause = 0;
    std::string failing;  // why it failed last, while it does
    std::minstd_rand jitter{std::random_device{}()};
    std::thread thread;
  };
  Forwarder(std::unique_ptr<Outbox> queue, ForwardSettings settings, Clock clock);
  // A target's thread; the first also lets old rows expire.
  void Run(Target& target, bool expires);
  // Sends target's oldest waiting frame when it is due; whether one was
  // settled (sent or refused), so that the next may go at once.
  bool SendOne(Target& target);
  void Tell(bool warning, std::string text);

  std::unique_ptr<Outbox> m_queue;
  ForwardSettings m_settings;
  Clock m_clock;
  std::vector<std::unique_ptr<Target>> m_targets;

  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::uint64_t m_generation = 0;  // under m_mutex: grows with each frame queued
  std::vector<Note> m_notes;       // under m_mutex

  std::atomic<std::uint64_t> m_forwarded{0};
  std::atomic<std::uint64_t> m_waiting{0};
  std::atomic<std::uint64_t> m_refused{0};
  std::atomic<std::uint64_t> m_expired{0};
  std::atomic<std::size_t> m_failing{0};  // servers whose last try failed
};

// Whether an answer means the frame was taken, refused for good, or should
// be tried again later.
enum class ForwardVerdict { kTaken, kRefused, kAgain };
[[nodiscard]] ForwardVerdict Judge(const HttpAnswer& answer);

}  // namespace nevo
