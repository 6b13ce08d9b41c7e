// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/reception_time.h"

#include <chrono>

#include <cstdio>
#include <utility>

#include "telemetry/packet_header.h"

namespace nevo {

namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Counts years from March 1, so that a leap day falls at the end of the counted year. Traced for
  // 1970-01-01: year 1969, era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and
  // 4*146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  // Floors the division for negative years, so that year_of_era always lies in 0..399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  // Months are counted from March as 0. (153*m+2)/5 gives the days before month m, for example 61
  // for May; 2008-05-13 yields 73.
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

CivilDate CivilFromDays(std::int64_t days) {
  // The inverse of DaysFromCivil: it shifts day 0 to 0000-03-01, splits the count into 400-year
  // eras of 146097 days, and then works back the year, month and day.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February were counted in the previous March-based year, so they get one year back.
  return {static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2), month, day};
}

bool IsLeapYear(unsigned year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysInMonth(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Needs month in 1..12, since it indexes kDays with month - 1.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::int64_t> ReceptionTime(std::string_view prefix) {
  // Where the year, month, day, hour, minute and second start in each time part.
  static constexpr std::size_t kStationFields[] = {0, 4, 6, 8, 10, 12};
  static constexpr std::size_t kWebFields[] = {0, 5, 8, 11, 14, 17};
  const std::string_view time = PrefixTimePart(prefix);
  if (time.empty()) return std::nullopt;
  // A time part of the station length is read at the station offsets; every other length is read
  // at the web-log offsets.
  const std::size_t* const at = time.size() == kStationTimeLength ? kStationFields : kWebFields;
  // PrefixTimePart has seen digits in every field.
  const auto number = [&](std::size_t field) {
    const std::size_t count = field == 0 ? 4 : 2;
    unsigned value = 0;
    for (std::size_t i = at[field]; i < at[field] + count; ++i) {
      value = value * 10 + static_cast<unsigned>(time[i] - '0');
    }
    return value;
  };
  const unsigned year = number(0), month = number(1), day = number(2);
  const unsigned hour = number(3), minute = number(4), second = number(5);
  // The month must be checked before DaysInMonth runs, because an out-of-range month would index
  // outside kDays; the short-circuit of || keeps that order.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  // For example, 2008-05-13 12:00:30 gives day 14012, and 14012 * 86400 + 43230 = 1210680030.
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

namespace {
// Whole days since 1970 and the seconds into the last of them.
std::pair<std::int64_t, std::int64_t> DaysAndSeconds(std::int64_t seconds) {
  // Floored split: -1 gives day -1 with 86399 seconds left, which is 1969-12-31 23:59:59, not day
  // 0 with a negative rest.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  return {days, rest};
}
}  // namespace

std::string ReceptionPrefix(std::int64_t seconds) {
  const auto [days, rest] = DaysAndSeconds(seconds);
  const CivilDate date = CivilFromDays(days);
  // Fourteen digits, the colon and the terminator fit for four-digit years; %04lld sets only a
  // minimum width.
  char text[32];
  std::snprintf(text, sizeof text, "%04lld%02u%02u%02d%02d%02d:", static_cast<long long>(date.year), date.month,
                date.day, static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  return text;
}

std::string FormatReceptionTime(std::int64_t seconds, TimeDetail detail) {
  const auto [days, rest] = DaysAndSeconds(seconds);
  const CivilDate date = CivilFromDays(days);
  char text[48];
  const auto hour = static_cast<int>(rest / 3600), minute = static_cast<int>(rest / 60 % 60),
             second = static_cast<int>(rest % 60);
  switch (detail) {
    case TimeDetail::kDate:
      std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
      break;
    case TimeDetail::kMinutes:
      std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d", static_cast<long long>(date.year), date.month,
                    date.day, hour, minute);
      break;
    case TimeDetail::kSeconds:
      std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02d:%02d:%02d", static_cast<long long>(date.year),
                    date.month, date.day, hour, minute, second);
      break;
  }
  return text;
}

std::int64_t ReceptionMilliseconds(std::int64_t seconds) {
  const std::int64_t system_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The milliseconds are kept only when the clock is in the same whole second. For example, with
  // the clock at 1210680030456 ms and seconds 1210680030, the clock's value is returned; any other
  // second gives 1210680030000.
  return system_ms / 1000 == seconds ? system_ms : seconds * 1000;
}

}  // namespace nevo
