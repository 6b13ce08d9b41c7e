// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/text_encoding.h"

#include <gtest/gtest.h>

namespace nevo {
namespace {

// ASCII passes unchanged, bytes 0x80 to 0x9F map to their Windows-1252 characters, the undefined
// 0x81 keeps its own code point, and an embedded NUL survives.
TEST(TextEncoding, Windows1252ToUtf8) {
  EXPECT_EQ(Windows1252ToUtf8("plain 0BB8:"), "plain 0BB8:");
  EXPECT_EQ(Windows1252ToUtf8("\xB0" "C"), "\u00B0C");
  EXPECT_EQ(Windows1252ToUtf8("\x80 \x9F \xFF"), "\u20AC \u0178 \u00FF");
  EXPECT_EQ(Windows1252ToUtf8("\x81"), "\u0081");
  EXPECT_EQ(Windows1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace nevo
