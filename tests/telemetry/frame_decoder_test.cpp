// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace nevo {
namespace {

TEST(HexValue, ReadsLikeTheLogWriterMeantIt) {
  EXPECT_EQ(HexValue("0064"), 100);
  EXPECT_EQ(HexValue("0a00"), 2560);
  EXPECT_EQ(HexValue("FFFF"), -1);
  EXPECT_EQ(HexValue("FF80"), -128);
  EXPECT_EQ(HexValue("8000"), -32768);
  EXPECT_EQ(HexValue("7FFF"), 32767);
  EXPECT_EQ(HexValue("FFF"), 4095);
  EXPECT_EQ(HexValue("FFFFFFFF"), -1);
  EXPECT_EQ(HexValue("80000000"), -2147483648.0);
  EXPECT_EQ(HexValue("0000FFFF"), 65535);
  EXPECT_EQ(HexValue("00008000"), 32768);
  EXPECT_EQ(HexValue("00015180"), 86400);
  EXPECT_EQ(HexValue("10000"), 65536);
  EXPECT_EQ(HexValue(""), 0);
  EXPECT_EQ(HexValue("xyz"), 0);
  EXPECT_EQ(HexValue("12G4"), 0x12);
  EXPECT_EQ(HexValue(" 1 2\t3\n4"), 0x1234);
  EXPECT_EQ(HexValue("00 [S"), 0);
  EXPECT_EQ(HexValue("123456789"), static_cast<std::int32_t>(0x23456789));
}

}  // namespace
}  // namespace nevo
