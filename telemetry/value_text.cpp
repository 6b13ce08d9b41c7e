// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace nevo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "00" to "99", so that digits go out two at a time.
constexpr std::array<char, 200> MakeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

char* WriteUnsigned(char* out, std::uint64_t value) {
  // Readings are small: their digits are counted, then written from the back.
  std::size_t digits = 1;
  for (std::uint64_t rest = value; rest >= 10; rest /= 10) ++digits;
  char* const end = out + digits;
  char* p = end;
  while (value >= 100) {
    const auto pair = static_cast<std::size_t>(value % 100);
    value /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs.data() + 2 * pair, 2);
  }
  if (value >= 10) {
    std::memcpy(p - 2, kDigitPairs.data() + 2 * value, 2);
  } else {
    p[-1] = static_cast<char>('0' + value);
  }
  return end;
}

// "0" before single-digit values, as TwoDigits.
char* WriteTwoDigits(char* out, std::int64_t value) {
  if (value <= 9) *out++ = '0';
  if (value < 0) *out++ = '-';
  return WriteUnsigned(out, value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value));
}

// Thousandths as "whole.ddd" with one to three decimals; never "-0.0".
char* WriteThousandths(char* out, bool negative, std::uint64_t thousandths) {
  if (negative && thousandths != 0) *out++ = '-';
  out = WriteUnsigned(out, thousandths / 1000);
  const auto decimals = static_cast<unsigned>(thousandths % 1000);
  out[0] = '.';
  std::memcpy(out + 1, kDigitPairs.data() + 2 * (decimals / 10), 2);
  out[3] = static_cast<char>('0' + decimals % 10);
  // One to three decimals: trailing zeros go, but the first decimal stays.
  return out + (decimals % 10 != 0 ? 4 : decimals % 100 != 0 ? 3 : 2);
}

// The rule itself: round the shortest decimal that reads back as the value.
char* WriteThreeDecimalsByRule(char* out, double value) {
  if (!std::isfinite(value)) return std::to_chars(out, out + kMaxNumberText, value).ptr;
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
  if (negative && !zero) *out++ = '-';
  out = std::copy(start, last - 3, out);
  *out++ = '.';
  return std::copy(last - 3, decimals_end, out);
}

}  // namespace

char* WriteShortest(char* out, double value) {
  if (value == 0) {  // also for -0
    *out++ = '0';
    return out;
  }
  // Whole values below 10^15 are their own fifteen digits; most readings are.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    if (value < 0) *out++ = '-';
    return WriteUnsigned(out, static_cast<std::uint64_t>(std::fabs(value)));
  }
  char* const start = out;
  char* const end = std::to_chars(out, out + kMaxNumberText, value, std::chars_format::general, 15).ptr;
  // A text that shows zero has no sign.
  if (*start == '-' && std::all_of(start + 1, end, [](char c) { return c == '0' || c == '.'; })) {
    std::memmove(start, start + 1, static_cast<std::size_t>(end - start - 1));
    return end - 1;
  }
  return end;
}

char* WriteThreeDecimals(char* out, double value) {
  const double magnitude = std::fabs(value);
  // Temperatures are k/256: their exact decimal is their shortest, so the
  // rounding can work on whole numbers.
  if (const double scaled = magnitude * 256; magnitude < (1 << 20) && scaled == std::trunc(scaled)) {
    const auto k = static_cast<std::uint64_t>(scaled);
    return WriteThousandths(out, value < 0, (k * 1000 + 128) / 256);  // ties away from zero
  }
  // Away from a tie, the shortest decimal and the value itself round alike:
  // below a million they differ by far less than the margin kept here.
  if (magnitude < 1e6) {
    const double scaled = magnitude * 1000;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) > 1e-6) {
      return WriteThousandths(out, value < 0, static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0));
    }
  }
  return WriteThreeDecimalsByRule(out, value);
}

char* WriteTimeStamp(char* out, std::int64_t seconds) {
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
  out = WriteTwoDigits(out, d);
  *out++ = 'd';
  *out++ = ' ';
  out = WriteTwoDigits(out, h);
  *out++ = ':';
  out = WriteTwoDigits(out, m);
  *out++ = ':';
  return WriteTwoDigits(out, s);
}

std::string FormatShortest(double value) {
  char text[kMaxNumberText];
  return std::string(text, WriteShortest(text, value));
}

void AppendShortest(std::string& out, double value) {
  char text[kMaxNumberText];
  out.append(text, WriteShortest(text, value));
}

std::string FormatThreeDecimals(double value) {
  char text[kMaxNumberText];
  return std::string(text, WriteThreeDecimals(text, value));
}

void AppendThreeDecimals(std::string& out, double value) {
  char text[kMaxNumberText];
  out.append(text, WriteThreeDecimals(text, value));
}

std::string FormatRoundTrip(double value) {
  if (value == 0) return "0";
  char text[kMaxNumberText];
  return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general).ptr);
}

std::string TwoDigits(std::int64_t value) {
  char text[kMaxNumberText];
  return std::string(text, WriteTwoDigits(text, value));
}

std::string FormatTimeStamp(std::int64_t seconds) {
  char text[kMaxNumberText];
  return std::string(text, WriteTimeStamp(text, seconds));
}

void AppendTimeStamp(std::string& out, std::int64_t seconds) {
  char text[kMaxNumberText];
  out.append(text, WriteTimeStamp(text, seconds));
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

bool IsWhollyNumber(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  std::size_t i = start;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size() && text[i] != ' '; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits && text.find_first_not_of(' ', i) == std::string::npos;
}

std::string CorrectionTextWarning(const std::string& text) {
  if (IsWhollyNumber(text)) return {};
  return "'" + text + "' is not a number; its leading number " + FormatShortest(LeadingNumber(text)) + " is used";
}

}  // namespace nevo
