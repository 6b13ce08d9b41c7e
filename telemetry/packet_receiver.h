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

#include "telemetry/ax25_packet.h"
#include "telemetry/kiss_decoder.h"

namespace nevo {

class PacketReceiver {
 public:
  using LineHandler = std::function<void(std::string_view line)>;
  // Keeps the packets of sources ("CALL" or "CALL-SSID"); without sources,
  // every packet whose information field has a telemetry frame's shape.
  PacketReceiver(std::vector<std::string> sources, LineHandler handler);

  // Bytes from a radio modem's KISS port, as they arrive.
  void FeedKiss(std::string_view bytes) { m_kiss.Feed(bytes); }
  // Bytes of the APRS network's text stream: "SRC>DST,PATH:info" lines;
  // lines starting with '#' are the server's comments.
  void FeedNetworkText(std::string_view bytes);
  // A connection ended: a frame or line it cut off is dropped, not joined
  // to what the next connection brings.
  void Reset();

  // Packets not kept: other stations or shapes, and frames that are no UI
  // packets (other kinds, other protocols, broken frames).
  [[nodiscard]] std::uint64_t OtherPackets() const { return m_other; }
  [[nodiscard]] std::uint64_t NonUiFrames() const { return m_non_ui + m_kiss.Dropped(); }
  [[nodiscard]] std::uint64_t Kept() const { return m_kept; }

  // "user CALL pass -1 vers nevo-telemetry-decoder VERSION filter b/..."
  // with its line end: the network's receive-only login.
  [[nodiscard]] static std::string NetworkLogin(std::string_view call, std::string_view version,
                                                const std::vector<std::string>& sources);

 private:
  void OnFrame(std::string_view frame);
  void OnNetworkLine(std::string_view line);
  void Offer(std::string_view source, std::string_view info);

  std::vector<std::string> m_sources;
  LineHandler m_handler;
  KissDecoder m_kiss;
  std::string m_text;  // an unfinished line of the network's stream
  std::uint64_t m_other = 0;
  std::uint64_t m_non_ui = 0;
  std::uint64_t m_kept = 0;
};

}  // namespace nevo
