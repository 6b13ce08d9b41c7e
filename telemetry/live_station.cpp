// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live_station.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "telemetry/version.h"

namespace nevo {

// The receiver calls this lambda once per complete frame, and it appends the frame stamped with
// the clock's time. After the first failed append, m_log_error holds the log's path and the
// reason, and every later frame is dropped without being written.
LiveStation::LiveStation(LiveSettings settings, StationLog& log, std::function<void(const std::string&)> say, Clock clock)
    : m_settings(std::move(settings)),
      m_log(log),
      m_say(std::move(say)),
      m_clock(std::move(clock)),
      m_link(m_settings.address),
      m_receiver(m_settings.sources, [this](std::string_view line) {
        // m_log_error is never cleared in this class, so one failed append stops all later
        // appends.
        if (!m_log_error.empty()) return;
        std::string error;
        const std::time_t now = m_clock();
        if (m_log.Append(line, now, error)) {
          // The count starts from the 0 that ReadAvailable sets before feeding the receiver, so it
          // covers only this read's frames.
          ++m_appended;
          m_last_frame = now;
        } else {
          m_log_error = m_log.PathFor(now) + ": " + error;
        }
      }) {}

std::string LiveStation::Peer() const {
  return (m_settings.network ? "the APRS server at " : "the modem at ") + m_settings.address.Describe();
}

void LiveStation::Say(const std::string& text) {
  // The same text twice in a row is said once, so a Tick that repeats a note does not flood say.
  if (text == m_said) return;
  m_said = text;
  m_say(text);
}

void LiveStation::TryConnect() {
  std::string error;
  if (m_link.Connect(kConnectSeconds * 1000, error)) {
    OnConnected();
  } else {
    OnConnectFailed(error);
  }
}

void LiveStation::OnConnected() {
  if (!m_settings.network ||
      m_link.Send(PacketReceiver::NetworkLogin(m_settings.login, kVersion, m_settings.sources))) {
    m_pause.Reset();
    Say("Receiving from " + Peer());
    return;
  }
  OnConnectFailed(std::strerror(errno));
}

void LiveStation::OnConnectFailed(std::string error) {
  m_link.Close();
  // Failed tries follow one another in m_pause; it is reset only after a connection is made or
  // lost.
  const int pause = m_pause.Next();
  m_next_try = m_clock() + pause;
  Say("Waiting for " + Peer() + " (" + error + "), next try in " + std::to_string(pause) + " s");
}

void LiveStation::Lost(const std::string& why) {
  m_link.Close();
  // What the connection cut off is dropped, not joined to the next.
  m_receiver.Reset();
  // Resetting before Next starts a lost connection's pauses from the beginning, not from where
  // earlier failed tries had left them.
  m_pause.Reset();
  const int pause = m_pause.Next();
  m_next_try = m_clock() + pause;
  std::string peer = Peer();
  // Peer begins with a lowercase "the", capitalised here to start the sentence: "The modem at
  // localhost:8001 closed the connection; next try in N s".
  peer.front() = 'T';
  Say(peer + " " + why + "; next try in " + std::to_string(pause) + " s");
}

void LiveStation::Tick() {
  std::string error;
  if (m_link.Connecting()) {
    // A wait of 0 only checks whether the connect has been decided. When it is still under way
    // past m_connect_deadline, it is given up as ETIMEDOUT.
    if (m_link.FinishConnect(0, error)) {
      OnConnected();
    } else if (!m_link.Connecting()) {
      OnConnectFailed(error);
    } else if (m_clock() >= m_connect_deadline) {
      OnConnectFailed(std::strerror(ETIMEDOUT));
    }
    return;
  }
  // Nothing to do while connected or before the next try is due.
  if (m_link.Connected() || m_clock() < m_next_try) return;
  if (!m_link.StartConnect(error)) {
    OnConnectFailed(error);
  } else if (m_link.Connected()) {
    OnConnected();
  } else {
    // Tick gives up on this connect once the clock reaches this deadline.
    m_connect_deadline = m_clock() + kConnectSeconds;
    Say("Connecting to " + Peer());
  }
}

long LiveStation::SecondsToNextTry() const {
  const std::time_t due = m_next_try - m_clock();
  // An overdue try counts as 0, never as a negative wait.
  return due > 0 ? static_cast<long>(due) : 0;
}

int LiveStation::Wait(int timeout_ms, std::string& error) {
  // Nothing else to do meanwhile: a connection is waited for.
  if (!m_link.Connected() && m_clock() >= m_next_try) TryConnect();
  if (!m_link.Connected()) {
    // Nothing to wait on but the clock.
    ::poll(nullptr, 0, static_cast<int>(std::min<long>(timeout_ms, SecondsToNextTry() * 1000)));
    return 0;
  }
  pollfd wait{m_link.Fd(), POLLIN, 0};
  // A timeout and a failed poll both report 0 frames.
  if (::poll(&wait, 1, timeout_ms) <= 0) return 0;
  return ReadAvailable(error);
}

int LiveStation::ReadAvailable(std::string& error) {
  m_appended = 0;
  if (!m_link.Connected()) return 0;
  char buffer[4096];
  const ssize_t got = m_link.Read(buffer, sizeof buffer);
  if (got == 0) {
    Lost("closed the connection");
  } else if (got < 0 && errno != EAGAIN) {
    Lost(std::string("failed: ") + std::strerror(errno));
  } else if (got > 0) {
    const std::string_view bytes(buffer, static_cast<std::size_t>(got));
    if (m_settings.network) {
      m_receiver.FeedNetworkText(bytes);
    } else {
      m_receiver.FeedKiss(bytes);
    }
  }
  // The log error is checked after feeding, so frames kept before the failure are not counted, and
  // every later call also returns -1.
  if (!m_log_error.empty()) {
    error = m_log_error;
    return -1;
  }
  return m_appended;
}

}  // namespace nevo
