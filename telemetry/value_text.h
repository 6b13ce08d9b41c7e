// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts for the displays and the report. None of them depends on the
// user's locale: the decimal sign is always a period.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nevo {

// Room that any of the Write functions below may take.
inline constexpr std::size_t kMaxNumberText = 400;

// Up to 15 significant digits, no trailing zeros, no decimal sign for whole
// values (100, 23.5, -0.5, 41.5140415140415). Never "-0".
[[nodiscard]] std::string FormatShortest(double value);
// The same, appended to out without a text of its own, or written at out
// (which has room for kMaxNumberText bytes), returning the end.
void AppendShortest(std::string& out, double value);
char* WriteShortest(char* out, double value);

// At least one digit before the period and one to three after it, rounded to
// three decimals with ties away from zero (41.514, 10.0, 12.25, 0.063).
// Rounding works on the shortest decimal that reads back as the value, so
// what the user sees as a tie is one. Never "-0.0".
[[nodiscard]] std::string FormatThreeDecimals(double value);
// The same, appended to out or written at out.
void AppendThreeDecimals(std::string& out, double value);
char* WriteThreeDecimals(char* out, double value);

// The shortest text that reads back as exactly the same double (full precision).
[[nodiscard]] std::string FormatRoundTrip(double value);

// "0" before single-digit values: 7 gives 07, 123 gives 123, -3 gives 0-3.
[[nodiscard]] std::string TwoDigits(std::int64_t value);

// Whole seconds as days, hours, minutes and seconds: 86400 gives 01d 00:00:00.
// Days are floored, so negative stamps count back from day -1.
[[nodiscard]] std::string FormatTimeStamp(std::int64_t seconds);
void AppendTimeStamp(std::string& out, std::int64_t seconds);
char* WriteTimeStamp(char* out, std::int64_t seconds);

// The number at the start of a text: leading blanks, an optional sign, digits
// with an optional period and fraction. Whatever follows is ignored; text that
// does not begin with a number gives 0.
[[nodiscard]] double LeadingNumber(std::string_view text);

// Whether the whole text, blanks around it aside, is a number as the
// correction box reads it: a sign, digits and at most one point.
[[nodiscard]] bool IsWhollyNumber(const std::string& text);

// What is said of a correction text that is not wholly a number: "'4OO' is
// not a number; its leading number 4 is used". Empty for a number. The
// command line and the window say it after the setting's name.
[[nodiscard]] std::string CorrectionTextWarning(const std::string& text);

}  // namespace nevo
