// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/forward/sids_form.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace nevo {

namespace {

// Degrees with four decimals and their hemisphere, never in a locale's form.
std::string Degrees(double degrees, char positive, char negative) {
  char text[32];
  // Writes the magnitude only, so the sign travels as the hemisphere letter; for example -8.96
  // with 'E' and 'W' becomes "8.9600W".
  const auto [end, error] = std::to_chars(text, text + sizeof text, std::fabs(degrees), std::chars_format::fixed, 4);
  (void)error;
  // Zero, and negative zero too since -0.0 >= 0 holds, takes the positive letter, giving
  // "0.0000E".
  return std::string(text, end) + (degrees >= 0 ? positive : negative);
}

// value with every byte but the unreserved ones as %XX.
std::string FormValue(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Only letters, digits and "-._~" pass unchanged; the byte is widened to unsigned first so
    // that bytes above 127 reach isalnum as valid values, and a colon becomes "%3A".
    if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

}  // namespace

std::string SidsTimestamp(std::int64_t milliseconds) {
  // Rounds toward minus infinity so the millisecond part stays 0 to 999: -1 gives seconds (-1 -
  // 999) / 1000 = -1 and milliseconds -1 + 1000 = 999, printed as 1969-12-31T23:59:59.999Z.
  const std::int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // Breaks the time down in UTC, whatever the machine's time zone.
  gmtime_r(&when, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(milliseconds - seconds * 1000));
  return text;
}

std::string UpperHex(std::string_view frame) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(frame.size() * 2);
  for (const char c : frame) {
    const unsigned char byte = static_cast<unsigned char>(c);
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

std::string SidsForm(const SidsStation& station, std::int64_t milliseconds, std::string_view frame) {
  // The timestamp is percent-encoded like the call, so its colons go as %3A; the frame's hex needs
  // no encoding, and version is left out entirely when empty.
  std::string form = "noradID=" + std::to_string(station.norad_id);
  form += "&source=" + FormValue(station.call);
  form += "&timestamp=" + FormValue(SidsTimestamp(milliseconds));
  form += "&frame=" + UpperHex(frame);
  form += "&locator=longLat";
  form += "&longitude=" + Degrees(station.longitude, 'E', 'W');
  form += "&latitude=" + Degrees(station.latitude, 'N', 'S');
  if (!station.version.empty()) form += "&version=" + FormValue(station.version);
  return form;
}

std::optional<std::pair<double, double>> LocatorPlace(std::string_view locator) {
  if (locator.size() != 4 && locator.size() != 6 && locator.size() != 8) return std::nullopt;
  const auto letter = [](char c, char last) -> int {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper >= 'A' && upper <= last ? upper - 'A' : -1;
  };
  const auto digit = [](char c) -> int { return c >= '0' && c <= '9' ? c - '0' : -1; };
  // Each pair of characters divides the square before it: fields of 20 x 10
  // degrees, squares of 2 x 1, subsquares of 24 x 24, extended squares of 10 x 10.
  double longitude = -180;
  double latitude = -90;
  double width = 360;
  double height = 180;
  for (std::size_t pair = 0; pair < locator.size() / 2; ++pair) {
    // Pairs run letters A-R, digits, letters A-X, digits; toupper lets "JN49ar" match "JN49AR".
    const int divisions = pair == 0 ? 18 : pair == 2 ? 24 : 10;
    const bool letters = pair == 0 || pair == 2;
    const int x = letters ? letter(locator[2 * pair], static_cast<char>('A' + divisions - 1)) : digit(locator[2 * pair]);
    const int y =
        letters ? letter(locator[2 * pair + 1], static_cast<char>('A' + divisions - 1)) : digit(locator[2 * pair + 1]);
    // One character out of its range rejects the whole locator rather than stopping at the last
    // good pair.
    if (x < 0 || y < 0) return std::nullopt;
    width /= divisions;
    height /= divisions;
    longitude += x * width;
    latitude += y * height;
  }
  // Latitude comes first. For example, "JN49" gives longitude -180 + 9*20 + 4*2 = 8 and latitude
  // -90 + 13*10 + 9*1 = 49, whose middle is (49.5, 9.0).
  return std::pair{latitude + height / 2, longitude + width / 2};
}

}  // namespace nevo
