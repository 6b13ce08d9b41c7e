// SPDX-License-Identifier: GPL-3.0-or-later
#include "value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace nevo {

namespace {

std::string ToChars(double value, std::chars_format format, int precision = -1) {
  // Large enough for any double in fixed notation (309 integer digits, or
  // 324 fraction digits for the smallest subnormal).
  std::array<char, 400> buffer;
  const auto result = precision < 0
                          ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format)
                          : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format,
                                          precision);
  return std::string(buffer.data(), result.ptr);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Drops the sign of a text that shows zero.
std::string WithoutNegativeZero(std::string text) {
  if (!text.empty() && text.front() == '-' &&
      text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

}  // namespace

std::string FormatShortest(double value) {
  if (value == 0) return "0";  // also for -0
  return WithoutNegativeZero(ToChars(value, std::chars_format::general, 15));
}

std::string FormatRoundTrip(double value) {
  if (value == 0) return "0";
  return ToChars(value, std::chars_format::general);
}

void AppendThreeDecimals(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += ToChars(value, std::chars_format::general);
    return;
  }
  // The shortest decimal that reads back as the value, in fixed notation.
  std::array<char, 400> exact;
  const char* const end = std::to_chars(exact.data(), exact.data() + exact.size(), value, std::chars_format::fixed).ptr;
  const char* p = exact.data();
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* point = p;
  while (point != end && *point != '.') ++point;
  const char* fraction = point == end ? end : point + 1;
  const auto fraction_digit = [&](int i) { return fraction + i < end ? fraction[i] : '0'; };

  // Integer digits and three decimals, with room for a carry at the front.
  std::array<char, 400> digits;
  char* const first = digits.data() + 1;
  char* last = std::copy(p, point, first);
  for (int i = 0; i < 3; ++i) *last++ = fraction_digit(i);
  char* start = first;
  // The fourth decimal decides; a 5 rounds away from zero.
  if (fraction_digit(3) >= '5') {
    char* d = last;
    while (d != first && *(d - 1) == '9') *--d = '0';
    if (d == first) {
      *--start = '1';
    } else {
      ++*(d - 1);
    }
  }
  char* decimals_end = last;
  while (decimals_end > last - 2 && *(decimals_end - 1) == '0') --decimals_end;  // keep one decimal
  const bool zero = std::all_of(start, last, [](char c) { return c == '0'; });
  if (negative && !zero) out += '-';
  out.append(start, last - 3);
  out += '.';
  out.append(last - 3, decimals_end);
}

std::string FormatThreeDecimals(double value) {
  std::string text;
  AppendThreeDecimals(text, value);
  return text;
}

std::string TwoDigits(std::int64_t value) {
  const std::string text = std::to_string(value);
  return value > 9 ? text : "0" + text;
}

std::string FormatTimeStamp(std::int64_t seconds) {
  constexpr std::int64_t kDay = 86400;
  // Floored division without multiplying back, so even the most negative
  // 64-bit value cannot overflow.
  std::int64_t d = seconds / kDay;
  std::int64_t rest = seconds % kDay;
  if (rest < 0) {
    rest += kDay;
    --d;
  }
  const std::int64_t h = rest / 3600;
  const std::int64_t m = (rest - h * 3600) / 60;
  const std::int64_t s = rest - h * 3600 - m * 60;
  return TwoDigits(d) + "d " + TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

double LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  std::size_t end = i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    end = i;
  }
  const std::string_view number = text.substr(start, end - start);
  if (number.empty() || number == ".") return 0;

  double value = 0;
  const auto result =
      std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large when a digit before the period is not zero, otherwise too small.
    const std::string_view whole = number.substr(0, number.find('.'));
    value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

}  // namespace nevo
