// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/range_bound.h"

#include <gtest/gtest.h>

namespace nevo {
namespace {

// Every case below reads its relative offsets back from this moment, which the test passes in as
// now.
constexpr std::int64_t kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC

TEST(RangeBound, ReadsMomentsAndSpansAndTheWholeOfAnEnd) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
  };
  // A date covers its whole day: from midnight, 43200 s before noon, to its last second, 43199 s
  // after. A minute runs to its 59th second. A full time, or an offset back from now, is one
  // moment at both ends. Impossible or malformed text gives no bound at either end.
  const Case cases[] = {
      {"2008-05-13", kNoon - 43200, kNoon + 43199},
      {"2008-05-13T12:00", kNoon, kNoon + 59},
      {"2008-05-13 12:00", kNoon, kNoon + 59},
      {"2008-05-13T12:00:30", kNoon + 30, kNoon + 30},
      {"-7d", kNoon - 7 * 86400, kNoon - 7 * 86400},
      {"-24h", kNoon - 86400, kNoon - 86400},
      {"-30m", kNoon - 1800, kNoon - 1800},
      {"-90s", kNoon - 90, kNoon - 90},
      {"2008-02-30", std::nullopt, std::nullopt},
      {"2008-05-13T24:00", std::nullopt, std::nullopt},
      {"2008-05-13T12", std::nullopt, std::nullopt},
      {"2008-5-13", std::nullopt, std::nullopt},
      {"-7w", std::nullopt, std::nullopt},
      {"-d", std::nullopt, std::nullopt},
      {"yesterday", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The second argument picks the end: false gives the first second of the span and true its
    // last.
    EXPECT_EQ(ParseRangeBound(c.text, false, kNoon), c.from) << c.text;
    EXPECT_EQ(ParseRangeBound(c.text, true, kNoon), c.to) << c.text;
  }
}

}  // namespace
}  // namespace nevo
