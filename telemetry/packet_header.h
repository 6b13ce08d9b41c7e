// SPDX-License-Identifier: GPL-3.0-or-later
// The prefix of a log line and the packet header in it. Three writers put
// something before a frame:
//   a station's logger   "20080513120000:"                 (a time part)
//   a modem's monitor    "NEVO-1>APRS,WIDE2-1:"            (a packet header)
//   the network's web log "2008-05-13 12:00:00 UTC: NEVO-1>APRS,qAR,DL0ABC:"
// and a logger may put its time before a monitor's header. A packet header
// follows a time part or starts the line; any other line's prefix ends at
// its first colon.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace nevo {

// A call as a packet header writes it: one to nine letters or digits, and
// maybe "-" and an SSID of one or two letters or digits ("NEVO-1", "qAR").
inline constexpr std::size_t kMaxCallLength = 9 + 3;
// The two time parts: "yyyymmddhhmmss:" and "yyyy-mm-dd hh:mm:ss UTC: ".
inline constexpr std::size_t kStationTimeLength = 15;
inline constexpr std::size_t kWebDateLength = 25;

// How many characters after a line's first colon the '>' of a packet
// header behind a time part can be at most: the web-log date's first colon
// is its 14th character, and a call before its '>' at most kMaxCallLength
// long. A line without '>' that close keeps its first colon as the end of
// its prefix; frames hold no '>' at all.
inline constexpr std::size_t kArrowReach = kWebDateLength - 13 + kMaxCallLength;

// Who sent a frame, as its prefix's packet header names it: views into the
// prefix.
struct PacketHeader {
  std::string_view source;       // "NEVO-1"
  std::string_view destination;  // "APRS"
  std::string_view path;         // "WIDE2-1", "qAR,DL0ABC", "WIDE1-1*"; empty without digipeaters
};

// The length of the packet header "CALL>DEST[,PATH...]:" at the start of
// text, its colon included; 0 when text does not start with one. A path is
// calls between commas, each maybe marked "*" (repeated). Frame text, which
// is hexadecimal digits, blanks and "Analog", never holds a '>'.
[[nodiscard]] std::size_t PacketHeaderLength(std::string_view text);

// How much of a line (trimmed) is its prefix in prefix mode: a time part
// and the packet header right behind it, or else up to the line's first
// colon; 0 without a colon. A web-log date needs a header behind it to
// count as a time part.
[[nodiscard]] std::size_t PrefixLength(std::string_view line);

// The time part of a prefix ("20080513120000:" or "2008-05-13 12:00:00 UTC: "),
// as PrefixLength cut it; empty for a prefix without one, and for text that
// PrefixLength would not cut so ("2008-05-13 12:00:00 UTC: " alone).
[[nodiscard]] std::string_view PrefixTimePart(std::string_view prefix);

// The packet header of a prefix, after its time part if it has one; none
// for a prefix without a header.
[[nodiscard]] std::optional<PacketHeader> ReadPacketHeader(std::string_view prefix);

}  // namespace nevo
