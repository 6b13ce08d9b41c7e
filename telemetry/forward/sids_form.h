// SPDX-License-Identifier: GPL-3.0-or-later
// What a SiDS server is sent for one frame: a form (as a web form posts
// it) with the satellite's catalogue number, the receiving station's call
// and place, the moment of reception and the AX.25 frame as the modem gave
// it, in upper-case hex. The station's place goes as the convention's
// "longLat" locator: degrees with their hemisphere ("8.9600E", "49.7300N").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nevo {

struct SidsStation {
  std::string call;
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  long norad_id = 0;
  std::string version;   // the sending program's, for the server's statistics
};

// "2026-12-14T16:20:00.123Z" for milliseconds since 1970 (UTC).
[[nodiscard]] std::string SidsTimestamp(std::int64_t milliseconds);

// The bytes of frame as upper-case hex.
[[nodiscard]] std::string UpperHex(std::string_view frame);

// The form for frame heard at milliseconds (since 1970, UTC), its values
// percent-encoded.
[[nodiscard]] std::string SidsForm(const SidsStation& station, std::int64_t milliseconds, std::string_view frame);

// The middle of a Maidenhead locator's square (latitude, longitude), or
// none when locator is none (4, 6 or 8 characters: JN49, JN49ar, JN49ar12).
[[nodiscard]] std::optional<std::pair<double, double>> LocatorPlace(std::string_view locator);

}  // namespace nevo
