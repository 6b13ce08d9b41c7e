// SPDX-License-Identifier: GPL-3.0-or-later
// The number helpers against plain references, and against their own output
// read back.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/value_text.h"

namespace {

// The hexadecimal reading, digit by digit as the decoder documents it.
double ReferenceHex(std::string_view text) {
  std::uint64_t value = 0;
  int digits = 0;
  for (const char c : text) {
    // Spaces, tabs and newlines are skipped anywhere, and the first other non-hex character ends
    // the reading.
    if (c == ' ' || c == '\t' || c == '\n') continue;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) break;
    // Keeping the value modulo 2³² means only the last eight digits count.
    value = (value * 16 + static_cast<std::uint64_t>(digit)) % (std::uint64_t{1} << 32);
    ++digits;
  }
  // Up to four digits read as a signed 16-bit number, so "FFFF" is -1. Five or more read as signed
  // 32-bit, so "0FFFF" is 65535. An empty text gives 0.
  if (digits <= 4) return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

double ReadBack(const std::string& text) {
  double value = 0;
  // The whole text must parse with from_chars, which does not depend on the locale.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  nevo::fuzz::Check(result.ec == std::errc() && result.ptr == text.data() + text.size(), "a plain number text");
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using nevo::fuzz::Check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const double hex = nevo::HexValue(text);
  const double reference = ReferenceHex(text);
  Check(hex == reference, "HexValue reads as the reference");

  (void)nevo::LeadingNumber(text);
  if (size < sizeof(double)) return 0;
  double value;
  // The first eight bytes are read as a double, and NaN and infinities are left out.
  std::memcpy(&value, data, sizeof value);
  if (!std::isfinite(value)) return 0;

  const std::string round_trip = nevo::FormatRoundTrip(value);
  Check(ReadBack(round_trip) == value || (value == 0 && round_trip == "0"), "round-trip text reads back exactly");

  const std::string shortest = nevo::FormatShortest(value);
  char reference_text[64];
  std::snprintf(reference_text, sizeof reference_text, "%.15g", value);
  Check(shortest == reference_text || value == 0, "shortest text is the 15-digit form, whatever the locale");
  Check(shortest.find_first_of(",") == std::string::npos, "no decimal comma");

  // Only values below 1e15 in size are checked here.
  if (std::fabs(value) < 1e15) {
    const std::string three = nevo::FormatThreeDecimals(value);
    const std::size_t point = three.find('.');
    // There must be at least one digit before the point and one to three after it, so "2.5" passes
    // and "2." does not.
    Check(point != std::string::npos && point > 0 && three.size() - point - 1 >= 1 && three.size() - point - 1 <= 3,
          "one to three decimals");
    // The allowed error is half of 0.001, with slack for rounding in the reading and a relative
    // term for large values.
    Check(std::fabs(ReadBack(three) - value) <= 0.0005 * (1 + 1e-9) + std::fabs(value) * 1e-15, "rounded to three decimals");
    // Its own output reads back the same through the correction box's reading.
    Check(nevo::LeadingNumber(three) == ReadBack(three), "LeadingNumber reads the three-decimal text");
    // Formatting the value read back must give the same text again.
    Check(nevo::FormatThreeDecimals(nevo::LeadingNumber(three)) == three, "three decimals are stable");
  }
  return 0;
}
