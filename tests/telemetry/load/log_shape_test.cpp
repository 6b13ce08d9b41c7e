// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/log_shape.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::TempDir;
using test::WriteFile;

// Appends line and then end, count times, so count 3 with the default end gives three lines ending
// in CR LF, and count 0 gives an empty string.
std::string Lines(std::string_view line, int count, std::string_view end = "\r\n") {
  std::string text;
  for (int i = 0; i < count; ++i) (text += line) += end;
  return text;
}

TEST(LookAtLogStart, CountsTheLinesWithoutAFramesShape) {
  // The prefix is joined to the frame with no blank between them: with prefix_mode on, these lines
  // count as frames, and with it off (the "a prefix read as digits" case) each one counts as a
  // line without a frame's shape.
  const std::string prefixed = std::string("20080513120000:") + std::string(test::kSensorLine);
  const struct {
    const char* name;
    std::string bytes;
    bool prefix_mode;
    // The expected counts from LookAtLogStart: in the "only the first 1,000 lines" case, lines
    // stops at 1000 although 6000 lines are written, so the 5000 frames after the junk are never
    // looked at.
    std::size_t lines, not_frames;
    // The cases set the cut: 1 of 2 lines without a frame's shape gives false, 2 of 3 gives true,
    // and an empty log, with 0 of 0, gives false.
    bool mostly_not_frames;
  } cases[] = {
      {"frames", Lines(prefixed, 3) + Lines(test::kAnalogLine, 2), true, 5, 0, false},
      {"web log, monitor, station time and monitor",
       Lines("2008-05-13 12:00:00 UTC: NEVO-1>APRS,qAR,DL0ABC:" + std::string(test::kAnalogLine), 1) +
           Lines("NEVO-1>APRS,WIDE2-1:" + std::string(test::kSensorLine), 1) +
           Lines("20080513120100:NEVO-1>APRS,WIDE2-1:" + std::string(test::kSensorLine), 1),
       true, 3, 0, false},
      {"bare frames, LF only", Lines(test::kSensorLine, 4, "\n"), false, 4, 0, false},
      {"a prefix read as digits", Lines(prefixed, 2), false, 2, 2, true},
      {"text", "hello\nworld\n" + Lines(test::kSensorLine, 1), false, 3, 2, true},
      {"half and half", "x\n" + Lines(test::kSensorLine, 1), false, 2, 1, false},
      {"no line end at the end", "junk\r\nmore junk", false, 2, 2, true},
      {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n\x03\0>\0\n", 16), false, 2, 2, true},
      {"only the first 1,000 lines", Lines("junk", 1000) + Lines(test::kSensorLine, 5000), false, 1000, 1000, true},
      {"empty", "", true, 0, 0, false},
  };
  // One directory serves every case, and each case writes its bytes to the same log.txt before
  // looking at it.
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "log.txt";
    WriteFile(path, c.bytes);
    const std::optional<LogShape> shape = LookAtLogStart(path, c.prefix_mode);
    ASSERT_TRUE(shape.has_value());
    EXPECT_EQ(shape->lines, c.lines);
    EXPECT_EQ(shape->not_frames, c.not_frames);
    EXPECT_EQ(shape->MostlyNotFrames(), c.mostly_not_frames);
  }
  // A file that cannot be found gives no shape at all, unlike the empty file above, which gives a
  // shape of zero lines.
  EXPECT_FALSE(LookAtLogStart(dir / "missing.txt", true).has_value());
}

}  // namespace
}  // namespace nevo
