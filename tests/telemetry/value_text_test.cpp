// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/value_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace nevo {
namespace {

// Under NEVO_EXPECT_LOCALE the whole binary runs in that locale, as the
// window program does after Qt has called setlocale(LC_ALL, "").
class LocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* expected = std::getenv("NEVO_EXPECT_LOCALE");
    if (expected == nullptr) return;
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr)
        << "locale " << expected << " is not installed (make test generates it)";
    // The locale really takes effect: C's own conversions now use a comma.
    char* end = nullptr;
    ASSERT_EQ(std::strtod("3.25", &end), 3.0);
  }
};
const auto* const kLocale = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

TEST(ValueText, ShortestForm) {
  EXPECT_EQ(FormatShortest(100), "100");
  EXPECT_EQ(FormatShortest(23.5), "23.5");
  EXPECT_EQ(FormatShortest(-0.5), "-0.5");
  EXPECT_EQ(FormatShortest(3400.0 / 4095 * 50), "41.5140415140415");
  EXPECT_EQ(FormatShortest(0), "0");
  EXPECT_EQ(FormatShortest(-0.0), "0");
  EXPECT_EQ(FormatShortest(-1), "-1");
  EXPECT_EQ(FormatShortest(4095), "4095");
  EXPECT_EQ(FormatShortest(-2147483648.0), "-2147483648");
  EXPECT_EQ(FormatShortest(0.1 + 0.2), "0.3");
  EXPECT_EQ(FormatShortest(123456789012345.0), "123456789012345");
}

TEST(ValueText, ThreeDecimalsForm) {
  EXPECT_EQ(FormatThreeDecimals(41.514041514), "41.514");
  EXPECT_EQ(FormatThreeDecimals(10), "10.0");
  EXPECT_EQ(FormatThreeDecimals(12.25), "12.25");
  EXPECT_EQ(FormatThreeDecimals(-0.5), "-0.5");
  EXPECT_EQ(FormatThreeDecimals(0), "0.0");
  EXPECT_EQ(FormatThreeDecimals(-0.0), "0.0");
  // Ties round away from zero.
  EXPECT_EQ(FormatThreeDecimals(0.0625), "0.063");
  EXPECT_EQ(FormatThreeDecimals(-0.0625), "-0.063");
  EXPECT_EQ(FormatThreeDecimals(1.0005), "1.001");
  EXPECT_EQ(FormatThreeDecimals(0.00390625), "0.004");
  // Carries run through the whole number.
  EXPECT_EQ(FormatThreeDecimals(9.9995), "10.0");
  EXPECT_EQ(FormatThreeDecimals(-999.9999), "-1000.0");
  // Values that round to zero lose their sign.
  EXPECT_EQ(FormatThreeDecimals(-0.0004), "0.0");
  EXPECT_EQ(FormatThreeDecimals(-0.0005), "-0.001");
  EXPECT_EQ(FormatThreeDecimals(-128), "-128.0");
  EXPECT_EQ(FormatThreeDecimals(1e20), "100000000000000000000.0");
}

// The rule spelled out: the shortest decimal that reads back as the value,
// rounded at its fourth decimal, ties away from zero.
std::string ThreeDecimalsByTheRule(double value) {
  char buffer[400];
  std::string exact(buffer, std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed).ptr);
  if (exact.find('.') == std::string::npos) exact += '.';
  exact += "0000";
  const std::size_t point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, 3);
  if (exact[point + 4] >= '5') {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) digits.insert(digits.begin(), '1'); else ++digits[i - 1];
  }
  std::string decimals = digits.substr(digits.size() - 3);
  while (decimals.size() > 1 && decimals.back() == '0') decimals.pop_back();
  const bool zero = digits.find_first_not_of('0') == std::string::npos;
  return (value < 0 && !zero ? "-" : "") + digits.substr(0, digits.size() - 3) + "." + decimals;
}

TEST(ValueText, ThreeDecimalsOfEveryReadingFollowTheRule) {
  // Every analog reading under a few corrections, and every temperature.
  for (const double correction : {400.0, 0.0, 12.5, -7.25, 0.1}) {
    for (int raw = -32768; raw <= 32767; ++raw) {
      const double value = (correction + raw) / 4095 * 50;
      ASSERT_EQ(FormatThreeDecimals(value), ThreeDecimalsByTheRule(value)) << value;
    }
  }
  for (int raw = -32768; raw <= 32767; ++raw) {
    ASSERT_EQ(FormatThreeDecimals(raw / 256.0), ThreeDecimalsByTheRule(raw / 256.0)) << raw;
  }
  for (const double value : {2.0005, 1.0015, 999999.9995, 0.0005, 1e7 + 0.0005, 123.4564999}) {
    EXPECT_EQ(FormatThreeDecimals(value), ThreeDecimalsByTheRule(value)) << value;
  }
}

TEST(ValueText, RoundTripForm) {
  // Read back with the locale-free parser: every text gives the same double.
  for (const double value : {0.1, 41.514041514041516, -0.5, 1e-300, 123456789.123456789, 4095.0}) {
    const std::string text = FormatRoundTrip(value);
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, value) << text;
  }
  EXPECT_EQ(FormatRoundTrip(41.514041514041516), "41.514041514041516");
  EXPECT_EQ(FormatRoundTrip(-0.0), "0");
}

TEST(ValueText, TwoDigits) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(9), "09");
  EXPECT_EQ(TwoDigits(10), "10");
  EXPECT_EQ(TwoDigits(123), "123");
  EXPECT_EQ(TwoDigits(-3), "0-3");
}

TEST(ValueText, TimeStamp) {
  EXPECT_EQ(FormatTimeStamp(0), "00d 00:00:00");
  EXPECT_EQ(FormatTimeStamp(86400), "01d 00:00:00");
  EXPECT_EQ(FormatTimeStamp(86400 + 3600 + 60 + 1), "01d 01:01:01");
  EXPECT_EQ(FormatTimeStamp(86399), "00d 23:59:59");
  EXPECT_EQ(FormatTimeStamp(100 * 86400 + 5), "100d 00:00:05");
  EXPECT_EQ(FormatTimeStamp(2147483647), "24855d 03:14:07");
  // Days are floored, so the clock part stays within a day.
  EXPECT_EQ(FormatTimeStamp(-1), "0-1d 23:59:59");
  EXPECT_EQ(FormatTimeStamp(-86400), "0-1d 00:00:00");
  EXPECT_EQ(FormatTimeStamp(-2147483648LL), "0-24856d 20:45:52");
  // 64-bit arithmetic: no overflow anywhere in the range.
  EXPECT_EQ(FormatTimeStamp(std::numeric_limits<std::int64_t>::min()), "0-106751991167301d 08:29:52");
}

TEST(ValueText, LeadingNumber) {
  EXPECT_EQ(LeadingNumber("400"), 400);
  EXPECT_EQ(LeadingNumber(" 7V"), 7);
  EXPECT_EQ(LeadingNumber("12.5"), 12.5);
  EXPECT_EQ(LeadingNumber("-12.5abc"), -12.5);
  EXPECT_EQ(LeadingNumber("+3"), 3);
  EXPECT_EQ(LeadingNumber(".5"), 0.5);
  EXPECT_EQ(LeadingNumber("12."), 12);
  EXPECT_EQ(LeadingNumber("12,5"), 12);
  EXPECT_EQ(LeadingNumber("1e3"), 1);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  EXPECT_EQ(LeadingNumber(""), 0);
  EXPECT_EQ(LeadingNumber("-"), 0);
  EXPECT_EQ(LeadingNumber("."), 0);
  EXPECT_EQ(LeadingNumber("\t5"), 0);
  EXPECT_EQ(LeadingNumber(std::string(400, '9')), HUGE_VAL);
  EXPECT_EQ(LeadingNumber("0." + std::string(400, '0') + "1"), 0);
}

}  // namespace
}  // namespace nevo
