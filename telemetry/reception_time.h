// SPDX-License-Identifier: GPL-3.0-or-later
// Reception times: the time in a frame's prefix, "yyyymmddhhmmss:" as the
// log service writes it or "yyyy-mm-dd hh:mm:ss UTC: " as the network's web
// log does (telemetry/packet_header.h), read as a moment in UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nevo {

// Seconds since 1970-01-01 00:00:00 UTC of a prefix with a time part
// (PrefixTimePart): fourteen digits (year, month, day, hour, minute, second)
// and a colon, maybe with a packet header behind, or a web-log date with
// its header; none for any other prefix (a packet header alone) or for a
// date or time that does not exist.
[[nodiscard]] std::optional<std::int64_t> ReceptionTime(std::string_view prefix);

// How much of a moment a text shows, from whole days down to seconds.
enum class TimeDetail { kDate, kMinutes, kSeconds };

// "2008-05-13", "2008-05-13 12:00" or "2008-05-13 12:00:30" for seconds since
// 1970 in UTC, the same for every user.
[[nodiscard]] std::string FormatReceptionTime(std::int64_t seconds, TimeDetail detail);

// The prefix "yyyymmddhhmmss:" of a frame received seconds after 1970 (UTC):
// what ReceptionTime reads back.
[[nodiscard]] std::string ReceptionPrefix(std::int64_t seconds);

// The moment seconds (since 1970, UTC) in milliseconds: with the system
// clock's milliseconds while it is in that second, as a station's clock is
// unless a test set it; the second's start otherwise.
[[nodiscard]] std::int64_t ReceptionMilliseconds(std::int64_t seconds);

}  // namespace nevo
