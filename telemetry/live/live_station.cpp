// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/live_station.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "telemetry/live/packet_source.h"
#include "telemetry/platform/process_control.h"
#include "telemetry/reception_time.h"

namespace nevo {

// Runs one reception session. It connects through ModemLink, passes what arrives through the
// source to PacketReceiver, and queues each kept line in m_unwritten until the station log takes
// it. Wait does this in one blocking call; Tick and ReadAvailable do the same steps for an event
// loop, and both use KeepUp to retry log writes and drop an idle connection. Separate RetryPause
// values pace reconnect tries and write retries. m_appended counts the frames written during the
// current call.
LiveStation::LiveStation(LiveSettings settings, StationLog& log, std::function<void(const std::string&)> say, Clock clock)
    : m_settings(std::move(settings)),
      m_log(log),
      m_say(std::move(say)),
      m_clock(std::move(clock)),
      m_link(m_settings.address),
      m_receiver(m_settings.sources, [this](std::string_view line) { Keep(line); }) {}

std::string LiveStation::Peer(bool capitalised) const {
  return std::string(m_settings.Source().PeerName(capitalised)) + m_settings.address.Describe();
}

void LiveStation::Keep(std::string_view line) {
  // The first frame lost is the only one announced; later losses are only counted.
  if (m_unwritten.size() >= kMaxUnwritten) {
    ++m_lost;
    if (!m_loss_said) {
      m_loss_said = true;
      m_say(m_log.PathFor(m_clock()) + ": " + std::to_string(kMaxUnwritten) +
            " frames wait for the station log; frames heard after them are lost.");
    }
    return;
  }
  // The sender is copied into owned strings, because the queue outlives this call.
  const PacketReceiver::From& from = m_receiver.Sender();
  const std::time_t when = m_clock();
  const std::int64_t heard_ms = ReceptionMilliseconds(when);
  m_unwritten.push_back({std::string(line), when, std::string(from.source), std::string(from.path),
                         std::string(from.frame), heard_ms});
  WriteWaiting();
}

void LiveStation::WriteWaiting() {
  // While a write problem stands, writes wait for m_next_write; otherwise they run on every call.
  if (m_unwritten.empty() || (!m_write_problem.empty() && m_clock() < m_next_write)) return;
  while (!m_unwritten.empty()) {
    const Heard& frame = m_unwritten.front();
    // A frame leaves the queue only once Append takes it, so a failed frame is retried first and
    // the order is kept.
    if (const std::optional<Problem> problem = m_log.Append(frame.line, frame.when)) {
      const int pause = m_write_pause.Next();
      m_next_write = m_clock() + pause;
      // The warning comes once, when the problem begins, not on each retry.
      if (m_write_problem.empty()) {
        m_say(problem->file + ": warning: the station log cannot be written (" + problem->text +
              "); the frames wait in memory and are written once it takes them.");
      }
      m_write_problem = problem->text;
      return;
    }
    ++m_appended;
    m_last_frame = frame.when;
    if (m_on_appended) {
      m_on_appended(Appended{frame.line, frame.when, frame.source, frame.path, frame.frame, frame.heard_ms});
    }
    m_unwritten.pop_front();
  }
  if (!m_write_problem.empty()) {
    m_say(m_log.Path() + ": the station log takes frames again; those that waited are in it.");
    m_write_problem.clear();
    m_write_pause.Reset();
  }
}

void LiveStation::Say(const std::string& text) {
  if (text == m_said) return;
  m_said = text;
  m_say(text);
}

void LiveStation::TryConnect() {
  if (const std::optional<Problem> problem = m_link.Connect(kConnectSeconds * 1000)) {
    OnConnectFailed(problem->text);
  } else {
    OnConnected();
  }
}

void LiveStation::OnConnected() {
  m_last_input = m_clock();
  const std::string greeting = m_settings.Source().Greeting(m_settings);
  // A source without a greeting is connected at once; a failed send counts as a failed try, with
  // Send's errno.
  if (greeting.empty() || m_link.Send(greeting)) {
    m_pause.Reset();
    Say("Receiving from " + Peer());
    return;
  }
  OnConnectFailed(std::strerror(errno));
}

void LiveStation::OnConnectFailed(std::string error) {
  m_link.Close();
  const int pause = m_pause.Next();
  m_next_try = m_clock() + pause;
  Say("Waiting for " + Peer() + " (" + error + "), next try in " + std::to_string(pause) + " s");
}

void LiveStation::ConnectionLost(const std::string& why) {
  m_link.Close();
  // What the connection cut off is dropped, not joined to the next.
  m_receiver.Reset();
  // Resetting first makes the retry after a lost connection wait the shortest pause.
  m_pause.Reset();
  const int pause = m_pause.Next();
  m_next_try = m_clock() + pause;
  Say(Peer(true) + " " + why + "; next try in " + std::to_string(pause) + " s");
}

int LiveStation::KeepUp() {
  m_appended = 0;
  WriteWaiting();
  const int idle = m_settings.Source().IdleSeconds(m_settings);
  // An idle limit of 0 or less means none; m_last_input moves only when whole lines or frames
  // arrive.
  if (m_link.Connected() && idle > 0 && m_clock() - m_last_input >= idle) {
    ConnectionLost("sent nothing for " + std::to_string(idle) + " s");
  }
  return m_appended;
}

int LiveStation::Tick() {
  const int written = KeepUp();
  // A zero timeout only polls; a try still undecided at m_connect_deadline fails with ETIMEDOUT.
  if (m_link.Connecting()) {
    const std::optional<Problem> problem = m_link.FinishConnect(0);
    if (m_link.Connected()) {
      OnConnected();
    } else if (problem) {
      OnConnectFailed(problem->text);
    } else if (m_clock() >= m_connect_deadline) {
      OnConnectFailed(std::strerror(ETIMEDOUT));
    }
    return written;
  }
  if (m_link.Connected() || m_clock() < m_next_try) return written;
  if (const std::optional<Problem> problem = m_link.StartConnect()) {
    OnConnectFailed(problem->text);
  } else if (m_link.Connected()) {
    OnConnected();
  } else {
    m_connect_deadline = m_clock() + kConnectSeconds;
    Say("Connecting to " + Peer());
  }
  return written;
}

long LiveStation::SecondsToNextTry() const {
  const std::time_t due = m_next_try - m_clock();
  return due > 0 ? static_cast<long>(due) : 0;
}

int LiveStation::Wait(int timeout_ms) {
  const int written = KeepUp();
  // Nothing else to do meanwhile: a connection is waited for.
  if (!m_link.Connected() && m_clock() >= m_next_try) TryConnect();
  if (!m_link.Connected()) {
    // Nothing to wait on but the clock.
    platform::Pause(static_cast<int>(std::min<long>(timeout_ms, SecondsToNextTry() * 1000)));
    return written;
  }
  if (!m_link.WaitForInput(timeout_ms)) return written;
  return written + ReadAvailable();
}

int LiveStation::ReadAvailable() {
  m_appended = 0;
  if (!m_link.Connected()) return 0;
  char buffer[4096];
  const std::int64_t got = m_link.Read(buffer, sizeof buffer);
  // A read of 0 means the other side closed; EAGAIN means nothing yet.
  if (got == 0) {
    ConnectionLost("closed the connection");
  } else if (got < 0 && errno != EAGAIN) {
    ConnectionLost(std::string("failed: ") + std::strerror(errno));
  } else if (got > 0) {
    const std::uint64_t before = m_receiver.Received();
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    m_settings.Source().Feed(m_receiver, bytes);
    // A connection is alive while whole lines or frames come, not bytes.
    if (m_receiver.Received() != before) m_last_input = m_clock();
  }
  return m_appended;
}

}  // namespace nevo
