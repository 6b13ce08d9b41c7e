// SPDX-License-Identifier: GPL-3.0-or-later
// A live station: packets from a radio modem or the APRS network, each
// frame kept appended to the station log as it arrives. The connection is
// tried again with a growing pause while the other side is not there; a
// station log that cannot be written (a full disk) does not end reception:
// the frames wait in memory and the writes are tried again with a growing
// pause, so that once the disk takes them the log has every frame once.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "telemetry/live/live_settings.h"
#include "telemetry/live/modem_link.h"
#include "telemetry/live/packet_receiver.h"
#include "telemetry/live/station_log.h"
#include "telemetry/retry_pause.h"

namespace nevo {

class LiveStation {
 public:
  using Clock = std::function<std::time_t()>;
  // Notes (waiting, receiving) go to say, a line each.
  LiveStation(LiveSettings settings, StationLog& log, std::function<void(const std::string&)> say, Clock clock);

  // The most frames that wait in memory for a station log that cannot be
  // written; beyond that new frames are lost (counted, said once).
  static constexpr std::size_t kMaxUnwritten = 10000;

  // Waits up to timeout_ms for packets, connecting when a try is due.
  // Returns the frames appended to the station log.
  int Wait(int timeout_ms);

  // The same in steps, for an event loop, never waiting: Tick() starts
  // connecting when a try is due and sees whether a connection under way
  // was made (giving up after about kConnectSeconds); while PendingFd() is
  // not -1 it becomes writable when that is decided, which is the time to
  // Tick() again. While Fd() is not -1, ReadAvailable() takes what arrived
  // on it (same return as Wait); otherwise the next try is in
  // SecondsToNextTry(). Tick() also drops a silent network connection and
  // tries again the frames waiting for the station log (returning how many
  // it wrote), so it is called about once a second.
  int Tick();
  [[nodiscard]] int Fd() const { return m_link.Connected() ? m_link.Fd() : -1; }
  [[nodiscard]] int PendingFd() const { return m_link.Connecting() ? m_link.PendingFd() : -1; }
  static constexpr int kConnectSeconds = 2;
  [[nodiscard]] long SecondsToNextTry() const;
  int ReadAvailable();
  [[nodiscard]] bool Connected() const { return m_link.Connected(); }
  // When the last frame was kept, 0 before the first.
  [[nodiscard]] std::time_t LastFrameTime() const { return m_last_frame; }

  // A frame just added to the station log: its line (without prefix), the
  // moment its prefix gives, and the packet's sender (see PacketReceiver::
  // Sender), for whoever keeps more of a frame than the log does.
  struct Appended {
    std::string_view line;
    std::time_t when;
    std::string_view source;
    std::string_view path;
    std::string_view frame;  // the AX.25 frame as the modem gave it; empty for the network's
    std::int64_t heard_ms;   // when, to the millisecond where the clock is the system's
  };
  void OnAppended(std::function<void(const Appended&)> appended) { m_on_appended = std::move(appended); }

  // Tries at once to write the frames waiting for the station log, as at
  // the end of a session; returns how many it wrote.
  int WriteNow() {
    m_next_write = 0;
    return KeepUp();
  }
  // Frames not yet in the station log (it cannot be written), and frames
  // lost because too many waited.
  [[nodiscard]] std::size_t Unwritten() const { return m_unwritten.size(); }
  [[nodiscard]] std::uint64_t Lost() const { return m_lost; }
  // Why the station log cannot be written, while it cannot.
  [[nodiscard]] const std::string& WriteProblem() const { return m_write_problem; }

  [[nodiscard]] const PacketReceiver& Receiver() const { return m_receiver; }
  // "the modem at localhost:8001", "the APRS server at ..."; capitalised
  // to begin a sentence.
  [[nodiscard]] std::string Peer(bool capitalised = false) const;
  // "localhost:8001" or "/dev/ttyUSB0"
  [[nodiscard]] std::string Address() const { return m_settings.address.Describe(); }

 private:
  // Connects, waiting up to kConnectSeconds.
  void TryConnect();
  // After a connection was made, or a try failed with error.
  void OnConnected();
  void OnConnectFailed(std::string error);
  void ConnectionLost(const std::string& why);
  // Writes what waits for the station log and drops a silent network
  // connection; returns the frames written.
  int KeepUp();
  void Say(const std::string& text);
  void Keep(std::string_view line);
  // Writes the frames waiting for the station log, when a try is due.
  void WriteWaiting();

  LiveSettings m_settings;
  StationLog& m_log;
  std::function<void(const std::string&)> m_say;
  Clock m_clock;
  ModemLink m_link;
  PacketReceiver m_receiver;
  RetryPause m_pause;
  std::time_t m_next_try = 0;
  std::time_t m_connect_deadline = 0;  // when a connection under way is given up
  std::time_t m_last_input = 0;  // when the connection last brought a whole line or frame
  std::string m_said;
  int m_appended = 0;
  std::time_t m_last_frame = 0;
  struct Heard {
    std::string line;
    std::time_t when;
    std::string source;
    std::string path;
    std::string frame;
    std::int64_t heard_ms;
  };
  std::function<void(const Appended&)> m_on_appended;
  std::deque<Heard> m_unwritten;  // in the order heard
  std::uint64_t m_lost = 0;
  bool m_loss_said = false;
  RetryPause m_write_pause;
  std::time_t m_next_write = 0;
  std::string m_write_problem;
};

}  // namespace nevo
