// SPDX-License-Identifier: GPL-3.0-or-later
// A live station: packets from a radio modem or the APRS network, each
// frame kept appended to the station log as it arrives. The connection is
// tried again with a growing pause while the other side is not there.
#pragma once

#include <ctime>
#include <functional>
#include <ostream>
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

class LiveSession {
 public:
  using Clock = std::function<std::time_t()>;
  // Notes (waiting, receiving) go to say, a line each.
  LiveSession(LiveSettings settings, StationLog& log, std::function<void(const std::string&)> say, Clock clock);

  // Waits up to timeout_ms for packets, connecting when a try is due.
  // Returns the frames appended to the station log, or -1 when the log
  // could not be written (error says why).
  int Wait(int timeout_ms, std::string& error);

  [[nodiscard]] const PacketReceiver& Receiver() const { return m_receiver; }
  // "the modem at localhost:8001", "the APRS server at ..."
  [[nodiscard]] std::string Peer() const;

 private:
  void TryConnect();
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
  std::string m_said;
  int m_appended = 0;
  std::string m_log_error;
};

}  // namespace nevo
