// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "telemetry/frame_store.h"
#include "telemetry/packet_header.h"
#include "tests/support/sample_lines.h"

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

// What DecodeLine makes of one line: its prefix, its text as heard, its kind
// and whether it has a frame's shape.
struct Decoded {
  std::string prefix;
  std::string text;
  bool analog;
  bool frame_shaped;
  bool operator==(const Decoded&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  return out << "[" << d.prefix << "][" << d.text << "] analog=" << d.analog << " shaped=" << d.frame_shaped;
}

Decoded Decode(const std::string& line, bool prefix_mode = true) {
  static FrameStore store;  // one for all: a store is costly to make
  const DecodedLine decoded = DecodeLine(line, prefix_mode, store);
  const FrameRecord frame = store[store.size()];
  return {std::string(frame.Prefix), HeardFrameText(frame.FrameText), decoded.analog, decoded.frame_shaped};
}

TEST(DecodeLine, CutsThePrefixOfEachLogShape) {
  const std::string sensor(test::kSensorLine);
  const std::string analog(test::kAnalogLine);
  const std::string web = "2008-05-13 12:00:00 UTC: ";
  const struct {
    const char* what;
    std::string line;
    Decoded expected;
    bool prefix_mode = true;
  } cases[] = {
      {"station log", "20080513120000:" + sensor, {"20080513120000:", sensor, false, true}},
      {"web log", web + "NEVO-1>APRS,qAR,DL0ABC:" + analog,
       {web + "NEVO-1>APRS,qAR,DL0ABC:", analog, true, true}},
      {"monitor", "NEVO-1>APRS,WIDE2-1:" + sensor, {"NEVO-1>APRS,WIDE2-1:", sensor, false, true}},
      {"station time and monitor", "20080513120000:NEVO-1>APRS,WIDE2-1:" + analog,
       {"20080513120000:NEVO-1>APRS,WIDE2-1:", analog, true, true}},
      {"repeated digipeaters, blanks around", "  20080513120000:NEVO-1>APRS,WIDE1-1*,WIDE2-1*:" + sensor + " ",
       {"20080513120000:NEVO-1>APRS,WIDE1-1*,WIDE2-1*:", sensor, false, true}},
      // The '>' of the longest call after the web-log date is as far from
      // the first colon as a header's can be.
      {"longest calls", web + "ABCDEFGHI-12>ABCDEFGHI-12,ABCDEFGHI-1*:" + sensor,
       {web + "ABCDEFGHI-12>ABCDEFGHI-12,ABCDEFGHI-1*:", sensor, false, true}},
      {"\"Analog\" in the header is no analog frame", "20080513120000:Analog>APRS:" + sensor,
       {"20080513120000:Analog>APRS:", sensor, false, true}},
      {"a short line after a header", "20080513120000:N>A:0012", {"20080513120000:N>A:", "0012", false, false}},
      {"a frame without prefix", sensor, {"", sensor, false, true}},
      {"an analog frame without prefix", analog, {"", analog, true, true}},
      {"a date that does not exist is cut all the same", "20080230120000:NEVO-1>APRS:" + sensor,
       {"20080230120000:NEVO-1>APRS:", sensor, false, true}},
      // Near misses: the prefix ends at the first colon, as it always did.
      {"the first colon in text", "Note: NEVO-1>APRS:" + sensor,
       {"Note:", " NEVO-1>APRS:" + sensor, false, false}},
      {"a web-log date without a header", web + sensor, {"2008-05-13 12:", "00:00 UTC: " + sensor, false, false}},
      {"a web-log date without its blank", "2008-05-13 12:00:00 UTC:NEVO-1>APRS:" + sensor,
       {"2008-05-13 12:", "00:00 UTC:NEVO-1>APRS:" + sensor, false, false}},
      {"a call of ten", web + "NEVO123456>APRS:" + sensor,
       {"2008-05-13 12:", "00:00 UTC: NEVO123456>APRS:" + sensor, false, false}},
      {"an SSID of three", "20080513120000:NEVO-123>APRS:" + sensor,
       {"20080513120000:", "NEVO-123>APRS:" + sensor, false, false}},
      {"an underscore", "20080513120000:NEVO_1>APRS:" + sensor,
       {"20080513120000:", "NEVO_1>APRS:" + sensor, false, false}},
      {"an empty digipeater", "20080513120000:NEVO-1>APRS,,WIDE2-1:" + sensor,
       {"20080513120000:", "NEVO-1>APRS,,WIDE2-1:" + sensor, false, false}},
      {"a repeated destination", "20080513120000:NEVO-1>APRS*:" + sensor,
       {"20080513120000:", "NEVO-1>APRS*:" + sensor, false, false}},
      {"thirteen digits", "2008051312000:NEVO-1>APRS:" + sensor,
       {"2008051312000:", "NEVO-1>APRS:" + sensor, false, false}},
      {"no prefix mode", web + "NEVO-1>APRS:" + analog, {"", web + "NEVO-1>APRS:" + analog, true, false}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.line, c.prefix_mode), c.expected) << c.what;
    // A line that is only counted is judged alike.
    const DecodedLine judged = JudgeLine(c.line, c.prefix_mode);
    EXPECT_EQ(judged.analog, c.expected.analog) << c.what;
    EXPECT_EQ(judged.frame_shaped, c.expected.frame_shaped) << c.what;
  }
}

// A line that is only counted is judged as its decode judges it, whichever
// character of a frame of each length is no hexadecimal digit.
TEST(JudgeLine, SaysWhatTheDecodeSays) {
  std::vector<std::string> lines;
  for (const std::size_t length : {53, 54, 55, 56, 57}) {
    const std::string frame = std::string(test::kSensorLine).substr(0, std::min<std::size_t>(length, 56)) +
                              std::string(length > 56 ? 1 : 0, 'a');
    lines.push_back(frame);
    for (std::size_t i = 0; i < frame.size(); ++i) {
      for (const char bad : {'g', 'G', ' ', '/', ':', '@', '`'}) {
        std::string broken = frame;
        broken[i] = bad;
        lines.push_back(broken);
      }
    }
  }
  lines.emplace_back(test::kAnalogLine);
  lines.push_back("20080513120000:" + std::string(test::kAnalogLine).substr(0, 49));
  for (const std::string& line : lines) {
    for (const bool prefix_mode : {true, false}) {
      const Decoded decoded = Decode(line, prefix_mode);
      const DecodedLine judged = JudgeLine(line, prefix_mode);
      EXPECT_EQ(judged.analog, decoded.analog) << line;
      EXPECT_EQ(judged.frame_shaped, decoded.frame_shaped) << line;
    }
  }
}

// The decoder looks for a header only where a '>' is close to the first
// colon: it must cut every prefix as PrefixLength does, for every length
// of call and of the text behind (a short text is looked at differently).
TEST(DecodeLine, CutsWherePrefixLengthSays) {
  const std::string times[] = {"", "20080513120000:", "2008-05-13 12:00:00 UTC: "};
  const std::string texts[] = {"", "0", "0012001E00B9", std::string(test::kSensorLine)};
  for (const std::string& time : times) {
    for (std::size_t letters = 1; letters <= 10; ++letters) {
      for (const char* ssid : {"", "-1", "-12", "-123"}) {
        for (const std::string& text : texts) {
          const std::string call = std::string(letters, 'N') + ssid;
          const std::string line = time + call + ">APRS:" + text;
          const bool header = letters <= 9 && std::string_view(ssid).size() <= 3;
          const std::size_t cut = header ? time.size() + call.size() + 6 : line.find(':') + 1;
          EXPECT_EQ(PrefixLength(line), cut) << line;
          EXPECT_EQ(Decode(line).prefix.size(), cut) << line;
        }
      }
    }
  }
}

}  // namespace
}  // namespace nevo
