// SPDX-License-Identifier: GPL-3.0-or-later
// A live station: packets from a radio modem or the APRS network, each
// frame kept appended to the station log as it arrives. The connection is
// tried again with a growing pause while the other side is not there.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "telemetry/modem_link.h"
#include "telemetry/packet_receiver.h"
#include "telemetry/station_log.h"

namespace nevo {

struct LiveSettings {
  LinkAddress address;
  bool network = false;  // the APRS network's text stream, not KISS
  std::vector<std::string> sources;
  std::string login = "N0CALL";
};

class LiveStation {
 public:
  using Clock = std::function<std::time_t()>;
  // Notes (waiting, receiving) go to say, a line each.
  LiveStation(LiveSettings settings, StationLog& log, std::function<void(const std::string&)> say, Clock clock);

  // Waits up to timeout_ms for packets, connecting when a try is due.
  // Returns the frames appended to the station log, or -1 when the log
  // could not be written (error says why).
  int Wait(int timeout_ms, std::string& error);

  // The same in steps, for an event loop, never waiting: Tick() starts
  // connecting when a try is due and sees whether a connection under way
  // was made (giving up after about kConnectSeconds); while PendingFd() is
  // not -1 it becomes writable when that is decided, which is the time to
  // Tick() again. While Fd() is not -1, ReadAvailable() takes what arrived
  // on it (same return as Wait); otherwise the next try is in
  // SecondsToNextTry().
  void Tick();
  [[nodiscard]] int Fd() const { return m_link.Connected() ? m_link.Fd() : -1; }
  [[nodiscard]] int PendingFd() const { return m_link.Connecting() ? m_link.PendingFd() : -1; }
  static constexpr int kConnectSeconds = 2;
  [[nodiscard]] long SecondsToNextTry() const;
  int ReadAvailable(std::string& error);
  [[nodiscard]] bool Connected() const { return m_link.Connected(); }
  // When the last frame was kept, 0 before the first.
  [[nodiscard]] std::time_t LastFrameTime() const { return m_last_frame; }

  [[nodiscard]] const PacketReceiver& Receiver() const { return m_receiver; }
  // "the modem at localhost:8001", "the APRS server at ..."
  [[nodiscard]] std::string Peer() const;
  // "localhost:8001" or "/dev/ttyUSB0"
  [[nodiscard]] std::string Address() const { return m_settings.address.Describe(); }

 private:
  // Connects, waiting up to kConnectSeconds.
  void TryConnect();
  // After a connection was made, or a try failed with error.
  void OnConnected();
  void OnConnectFailed(std::string error);
  void Lost(const std::string& why);
  void Say(const std::string& text);

  LiveSettings m_settings;
  StationLog& m_log;
  std::function<void(const std::string&)> m_say;
  Clock m_clock;
  ModemLink m_link;
  PacketReceiver m_receiver;
  RetryPause m_pause;
  std::time_t m_next_try = 0;
  std::time_t m_connect_deadline = 0;  // when a connection under way is given up
  std::string m_said;
  int m_appended = 0;
  std::time_t m_last_frame = 0;
  std::string m_log_error;
};

}  // namespace nevo
