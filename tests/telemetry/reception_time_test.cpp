// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/reception_time.h"

#include <gtest/gtest.h>

namespace nevo {
namespace {

TEST(ReceptionTime, ReadsTheLogServicesPrefix) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"19700101000000:", 0},
      {"20080513120000:", 1210680000},
      {"20080513120030:", 1210680030},
      {"20000229235959:", 951868799},  // a leap day
      {"21000228000000:", 4107456000},
      {"19691231235959:", -1},
      {"20080513120000", std::nullopt},   // no colon
      {"2008051312000:", std::nullopt},   // thirteen digits
      {"200805131200000:", std::nullopt},
      {"2008051312000x:", std::nullopt},
      {"20081301120000:", std::nullopt},  // month 13
      {"20070229120000:", std::nullopt},  // no leap year
      {"21000229000000:", std::nullopt},
      {"20080513240000:", std::nullopt},
      {"20080513126000:", std::nullopt},
      {"20080500120000:", std::nullopt},
      {"", std::nullopt},
      // A station's time before a monitor's header, and the web log's date.
      {"20080513120000:NEVO-1>APRS,WIDE2-1:", 1210680000},
      {"2008-05-13 12:00:30 UTC: NEVO-1>APRS,qAR,DL0ABC:", 1210680030},
      {"2000-02-29 23:59:59 UTC: N>A:", 951868799},
      {"NEVO-1>APRS,WIDE2-1:", std::nullopt},  // a header has no time
      {"20080230120000:NEVO-1>APRS:", std::nullopt},
      {"2008-02-30 12:00:00 UTC: NEVO-1>APRS:", std::nullopt},
      {"2008-05-13 24:00:00 UTC: NEVO-1>APRS:", std::nullopt},
      {"2008-05-13 12:00:00 UTC: ", std::nullopt},  // a web-log date needs its header
      {"2008-05-13 12:", std::nullopt},             // which the decoder cuts so
      {"2008-05-13 12:00:00 UTC:NEVO-1>APRS:", std::nullopt},
      {"2008-05-13T12:00:00 UTC: NEVO-1>APRS:", std::nullopt},
      {"20080513120000:NEVO_1>APRS:", std::nullopt},  // no header: not a prefix
      {"20080513120000:NEVO-1>APRS:0012", std::nullopt},
  };
  for (const auto& [prefix, seconds] : cases) EXPECT_EQ(ReceptionTime(prefix), seconds) << prefix;
}

TEST(ReceptionTime, TextsInUtc) {
  EXPECT_EQ(FormatReceptionTime(1210680030, TimeDetail::kSeconds), "2008-05-13 12:00:30");
  EXPECT_EQ(FormatReceptionTime(1210680030, TimeDetail::kMinutes), "2008-05-13 12:00");
  EXPECT_EQ(FormatReceptionTime(1210680030, TimeDetail::kDate), "2008-05-13");
  EXPECT_EQ(FormatReceptionTime(951868799, TimeDetail::kSeconds), "2000-02-29 23:59:59");
  EXPECT_EQ(FormatReceptionTime(-1, TimeDetail::kSeconds), "1969-12-31 23:59:59");
  // Every prefix reads back as itself.
  for (const char* prefix : {"20080513120000:", "19991231235959:", "20240229000001:"}) {
    const std::string text = FormatReceptionTime(*ReceptionTime(prefix), TimeDetail::kSeconds);
    std::string digits;
    for (const char c : text) {
      if (c >= '0' && c <= '9') digits += c;
    }
    EXPECT_EQ(digits + ":", prefix);
    EXPECT_EQ(ReceptionPrefix(*ReceptionTime(prefix)), prefix);
  }
}

}  // namespace
}  // namespace nevo
