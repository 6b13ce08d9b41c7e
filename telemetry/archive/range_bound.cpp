// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/range_bound.h"

#include <string>

#include "telemetry/reception_time.h"

namespace nevo {

namespace {

// True only for a non-empty run of ASCII digits, so an empty field is refused as well.
bool Digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

}  // namespace

// The relative form is a minus sign, one to six digits and a unit letter; anything else that
// starts with a minus falls through to the date check and fails there.
std::optional<std::int64_t> ParseRangeBound(std::string_view text, bool end, std::int64_t now) {
  if (text.size() >= 3 && text.front() == '-') {
    const std::string_view count = text.substr(1, text.size() - 2);
    if (!Digits(count) || count.size() > 6) return std::nullopt;
    std::int64_t unit = 0;
    switch (text.back()) {
      case 'd': unit = 86400; break;
      case 'h': unit = 3600; break;
      case 'm': unit = 60; break;
      case 's': unit = 1; break;
      default: return std::nullopt;
    }
    // For example, "-24h" with now 100000 gives 100000 − 24 × 3600 = 13600.
    return now - std::stoll(std::string(count)) * unit;
  }
  // yyyy-mm-dd, then Thh:mm, then :ss.
  const bool date = text.size() >= 10 && Digits(text.substr(0, 4)) && text[4] == '-' && Digits(text.substr(5, 2)) &&
                    text[7] == '-' && Digits(text.substr(8, 2));
  if (!date) return std::nullopt;
  std::string stamp = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) + std::string(text.substr(8, 2));
  // The seconds that the written precision covers: 86400 for a date, 60 for a minute, 1 for a
  // second.
  std::int64_t span = 86400;
  if (text.size() == 10) {
    stamp += "000000";
  } else if ((text.size() == 16 || text.size() == 19) && (text[10] == 'T' || text[10] == ' ') &&
             Digits(text.substr(11, 2)) && text[13] == ':' && Digits(text.substr(14, 2))) {
    stamp += std::string(text.substr(11, 2)) + std::string(text.substr(14, 2));
    if (text.size() == 16) {
      stamp += "00";
      span = 60;
    } else if (text[16] == ':' && Digits(text.substr(17, 2))) {
      stamp += std::string(text.substr(17, 2));
      span = 1;
    } else {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // The stamp is always fourteen digits, for example "20080513120000" for "2008-05-13T12:00",
  // followed by a colon.
  const std::optional<std::int64_t> start = ReceptionTime(stamp + ":");
  if (!start) return std::nullopt;
  // As an end, the bound is the last second covered, so "2008-05-13T12:00" ends at start + 59.
  return end ? *start + span - 1 : *start;
}

}  // namespace nevo
