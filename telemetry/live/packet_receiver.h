// SPDX-License-Identifier: GPL-3.0-or-later
// What a receiving station keeps of the packets it hears: the beacon's
// frames, as log lines without their prefix. Packets come from a radio
// modem (KISS bytes) or from the APRS network (its text lines).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/live/ax25_packet.h"
#include "telemetry/live/kiss_decoder.h"

namespace nevo {

class PacketReceiver {
 public:
  using LineHandler = std::function<void(std::string_view line)>;
  // Keeps the packets whose information field is wholly a telemetry frame
  // (IsWholeFrame), of sources ("CALL" or "CALL-SSID") when there are any.
  PacketReceiver(std::vector<std::string> sources, LineHandler handler);

  // Who sent the packet being handed to the handler, valid during that call:
  // its source call and its path ("DEST,DIGI,..." as a monitor writes it).
  struct From {
    std::string_view source;
    std::string_view path;
    std::string_view frame;  // the AX.25 frame as the modem gave it; empty for the network's
  };
  [[nodiscard]] const From& Sender() const { return m_from; }

  // Bytes from a radio modem's KISS port, as they arrive.
  void FeedKiss(std::string_view bytes) { m_kiss.Feed(bytes); }
  // Bytes of the APRS network's text stream: "SRC>DST,PATH:info" lines;
  // lines starting with '#' are the server's comments.
  void FeedNetworkText(std::string_view bytes);
  // A connection ended: a frame or line it cut off is dropped, not joined
  // to what the next connection brings.
  void Reset();

  // Why a packet was not kept.
  enum class Ignored {
    kOtherStation,  // not one of the sources
    kNotAFrame,     // its information field is not wholly a frame
    kNotUi,         // another kind of AX.25 frame, or a layer 3 protocol
    kKissCommand,   // a KISS frame of another command than data
    kBroken,        // a broken or oversize KISS frame, AX.25 frame or network line
  };
  static constexpr int kIgnoredReasons = 5;
  [[nodiscard]] std::uint64_t IgnoredFor(Ignored reason) const;
  // Packets of other stations or shapes.
  [[nodiscard]] std::uint64_t OtherPackets() const {
    return IgnoredFor(Ignored::kOtherStation) + IgnoredFor(Ignored::kNotAFrame);
  }
  // Every packet not kept, for whatever reason.
  [[nodiscard]] std::uint64_t IgnoredPackets() const;
  [[nodiscard]] std::uint64_t Kept() const { return m_kept; }
  // Every whole frame or line received, kept or not, the server's
  // comments included.
  [[nodiscard]] std::uint64_t Received() const {
    return m_received + m_kiss_commands + m_kiss.Commands() + m_kiss_dropped + m_kiss.Dropped();
  }
  // "3 packets of other stations or shapes ignored", and when there were
  // any, ", 2 other packets ignored (1 not a UI frame, 1 broken or
  // oversize)": every packet not kept, by reason.
  [[nodiscard]] std::string IgnoredText() const;

  // "user CALL pass -1 vers nevo-telemetry-decoder VERSION filter b/..."
  // with its line end: the network's receive-only login.
  [[nodiscard]] static std::string NetworkLogin(std::string_view call, std::string_view version,
                                                const std::vector<std::string>& sources);

 private:
  void OnFrame(std::string_view frame);
  void OnNetworkLine(std::string_view line);
  void Offer(std::string_view source, std::string_view path, std::string_view info, std::string_view frame = {});

  std::vector<std::string> m_sources;
  LineHandler m_handler;
  KissDecoder m_kiss;
  void Count(Ignored reason) { ++m_ignored[static_cast<int>(reason)]; }

  std::string m_text;  // an unfinished line of the network's stream
  bool m_overlong = false;  // m_text outgrew a line and is skipped to its end
  std::uint64_t m_ignored[kIgnoredReasons] = {};
  // The KISS decoder's counts of the connections before this one.
  std::uint64_t m_kiss_commands = 0;
  std::uint64_t m_kiss_dropped = 0;
  std::uint64_t m_kept = 0;
  std::uint64_t m_received = 0;
  From m_from;
  std::string m_path;  // a modem packet's path, as text
};

}  // namespace nevo
