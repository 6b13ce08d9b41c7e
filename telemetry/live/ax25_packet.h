// SPDX-License-Identifier: GPL-3.0-or-later
// An AX.25 frame as a radio modem hands it over (without flags and check
// sum): the addresses, and for a UI frame with no layer 3 its information
// field, which for the beacon is a log line without its prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nevo {

struct Ax25Packet {
  std::string destination;  // "APRS", "NEVO1-7", ...
  std::string source;
  std::vector<std::string> path;  // the digipeaters, up to eight
  std::string info;               // trailing CR and LF taken off
};

enum class Ax25Refusal {
  kMalformed,  // too short, or its addresses never end
  kNotUi,      // another kind of frame than UI (control 0x03)
  kOtherPid,   // a UI frame for a layer 3 protocol (PID not 0xF0)
};

struct Ax25Parse {
  std::optional<Ax25Packet> packet;
  Ax25Refusal refusal = Ax25Refusal::kMalformed;  // when there is no packet
};

[[nodiscard]] Ax25Parse ParseAx25(std::string_view frame);

// "CALL" or "CALL-SSID" of an address field's seven bytes.
[[nodiscard]] std::string Ax25Address(std::string_view field);
// The seven bytes of "CALL[-SSID]"; last marks the last address.
[[nodiscard]] std::string Ax25AddressField(std::string_view call, bool last);
// A UI frame with PID 0xF0 (for tests and simulators).
[[nodiscard]] std::string Ax25UiFrame(std::string_view source, std::string_view destination,
                                      const std::vector<std::string>& path, std::string_view info);

// The UI frame a monitor line's packet ("SRC>DEST,DIGI*,qAR,IGATE:info")
// was, as near as its text tells: the digipeaters up to the network's own
// part of the path, their "has been repeated" marks dropped. Empty when a
// call in it cannot be an AX.25 address.
[[nodiscard]] std::string Ax25FromMonitor(std::string_view source, std::string_view path, std::string_view info);

// Whether call is a station's call as a user gives it: "CALL" or
// "CALL-SSID", one to six letters and digits, an SSID of 0 to 15.
[[nodiscard]] bool IsStationCall(std::string_view call);

// Whether call ("CALL" or "CALL-SSID", any letter case) names station; a
// call without SSID names SSID 0 only, as the network writes it.
[[nodiscard]] bool SameStation(std::string_view call, std::string_view station);

}  // namespace nevo
