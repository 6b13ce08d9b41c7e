// SPDX-License-Identifier: GPL-3.0-or-later
// Following a growing log gives exactly what one load of the final log gives.
#include "telemetry/log_follower.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::kAnalogLine;
using test::kSensorLine;
using test::kShortSensorLine;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Opens in append mode on each call, so the bytes land after whatever the log already holds, as a
// writer adding to a live log would; binary mode keeps "\r\n" from being translated.
void Append(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

// Every frame alike: texts, values, kinds.
void ExpectSameFrames(const Pass& followed, const Pass& loaded) {
  // ASSERT stops here when the sizes differ, so the loop below never indexes a frame that one side
  // lacks.
  ASSERT_EQ(followed.Frames.size(), loaded.Frames.size());
  EXPECT_EQ(followed.FrameCount(), loaded.FrameCount());
  EXPECT_EQ(followed.SensorFrameCount(), loaded.SensorFrameCount());
  EXPECT_EQ(followed.AnalogFrameCount(), loaded.AnalogFrameCount());
  EXPECT_EQ(followed.CurrentLine, loaded.CurrentLine);
  // Frames are numbered from 1, so the loop runs up to and including size().
  for (std::size_t n = 1; n <= loaded.Frames.size(); ++n) {
    const FrameRecord a = followed.Frames[n];
    const FrameRecord b = loaded.Frames[n];
    EXPECT_EQ(a.Prefix, b.Prefix) << n;
    EXPECT_EQ(a.FrameText, b.FrameText) << n;
    EXPECT_EQ(a.Values, b.Values) << n;
    EXPECT_EQ(a.TimeStamp, b.TimeStamp) << n;
  }
}

// Sensor and analog lines, short and odd ones, with every kind of line end.
const std::string kLog =
    "20080513120000:" + std::string(kSensorLine) + "\r\n" +
    "20080513120030:" + std::string(kAnalogLine) + "\r\n" +
    "20080513120100:" + std::string(kShortSensorLine) + "\n"
    "no prefix line\r"
    "\r\n"
    "20080513120200:00015190006417800032FF8000000A0000870C4001000B000FFF1000\r\n";

TEST(LogFollower, AppendsSplitAnywhereGiveTheWholeLoad) {
  // Every split of the log into a first part and the rest in pieces of
  // one to seven bytes, so that CR LF is torn apart too.
  for (std::size_t start = 0; start <= kLog.size(); start += 11) {
    // With start stepping by 11 and pieces of 1, 3 and 7 bytes, the appends end at many offsets
    // inside lines, including between the CR and the LF of a CR LF.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
      SCOPED_TRACE("start " + std::to_string(start) + ", pieces of " + std::to_string(piece));
      TempDir dir;
      const std::string log = dir / "pass.txt";
      WriteFile(log, kLog.substr(0, start));
      Pass followed;
      InitChannels(followed.Channels);
      LoadSettings settings;
      // With complete_lines_only, a last line with no line end is held back, not decoded, so a
      // later append can finish it (see resume.last_line_open below).
      settings.complete_lines_only = true;
      const LoadOutcome first = LoadTelemetryFile(followed, log, settings);
      // Even the first load of an empty log (start 0) must report that it replaced the frames.
      ASSERT_TRUE(first.frames_replaced);
      LogFollower follower(followed, log, settings, first);
      for (std::size_t at = start; at < kLog.size(); at += piece) {
        Append(log, kLog.substr(at, piece));
        const LogFollower::Step step = follower.Poll();
        ASSERT_NE(step.change, LogFollower::Change::kRestart);
        // An empty FailureText means this poll reported no failure.
        ASSERT_EQ(step.problems.FailureText(), "");
      }
      // The report is read now because the reference load below writes its own report to the same
      // pass.tlm.
      const std::string followed_report = ReadFile(dir / "pass.tlm");

      Pass loaded;
      InitChannels(loaded.Channels);
      // Plain settings: this load reads the final log as it stands, and the follower must have
      // reached exactly the same frames and report.
      ASSERT_TRUE(LoadTelemetryFile(loaded, log, LoadSettings{}).report_written);
      ExpectSameFrames(followed, loaded);
      EXPECT_EQ(followed_report, ReadFile(dir / "pass.tlm"));
    }
  }
}

// A log with the given bytes, loaded as a followed log is.
class FollowedLog : public ::testing::Test {
 protected:
  // Sets complete_lines_only on the fixture's settings, so the follower built from this outcome is
  // later given the same settings.
  LoadOutcome Load(const std::string& bytes) {
    WriteFile(log, bytes);
    InitChannels(state.Channels);
    settings.complete_lines_only = true;
    return LoadTelemetryFile(state, log, settings);
  }

  TempDir dir;
  const std::string log = dir / "pass.txt";
  Pass state;
  LoadSettings settings;
};

TEST_F(FollowedLog, ALastLineWaitsForItsLineEnd) {
  // The extra line holds a prefix and only the first 4 characters of a sensor line, with no line
  // end.
  const LoadOutcome first = Load(kLog + "20080513120230:" + std::string(kSensorLine.substr(0, 4)));
  EXPECT_TRUE(first.resume.last_line_open);
  // The six lines of kLog are counted, and the open seventh is not.
  EXPECT_EQ(state.FrameCount(), 6u);
  LogFollower follower(state, log, settings, first);
  EXPECT_EQ(follower.Poll().change, LogFollower::Change::kNone);
  Append(log, std::string(kSensorLine.substr(4)));
  // The rest of the frame arrives without its line end, so the line stays open and no frame is
  // added.
  EXPECT_EQ(follower.Poll().new_frames, 0u);
  Append(log, "\r\n");
  // The CR LF closes the line, and it becomes frame 7.
  const LogFollower::Step step = follower.Poll();
  EXPECT_EQ(step.new_frames, 1u);
  EXPECT_EQ(state.Frames[7].TimeStamp, 86400);
  EXPECT_EQ(state.Frames[7].Prefix, "20080513120230:");
}

TEST_F(FollowedLog, AShrunkOrReplacedLogIsLoadedAnew) {
  LogFollower follower(state, log, settings, Load(kLog));
  WriteFile(log, kLog.substr(0, 40));  // rewritten shorter, in place
  LogFollower::Step step = follower.Poll();
  EXPECT_EQ(step.change, LogFollower::Change::kRestart);
  EXPECT_EQ(step.problems.FailureText(), "The log shrank.");

  // The replacement has the same name, length and bytes as the log, so the follower must tell the
  // two files apart by something other than size or content.
  LogFollower again(state, log, settings, Load(kLog));
  WriteFile(dir / "new.txt", kLog);
  std::filesystem::rename(dir / "new.txt", log);  // another file at its name
  step = again.Poll();
  EXPECT_EQ(step.change, LogFollower::Change::kRestart);
  EXPECT_EQ(step.problems.FailureText(), "The log was replaced by another file.");
}

TEST_F(FollowedLog, OnlyItsOwnReportIsAddedTo) {
  LogFollower follower(state, log, settings, Load(kLog));
  // Someone puts a link where the report was.
  std::filesystem::remove(dir / "pass.tlm");
  WriteFile(dir / "other.txt", "keep");
  std::filesystem::create_symlink(dir / "other.txt", dir / "pass.tlm");
  Append(log, kLog);
  const LogFollower::Step step = follower.Poll();
  // All six lines of the second copy of kLog are still taken as frames; only the report is given
  // up.
  EXPECT_EQ(step.new_frames, 6u);
  EXPECT_NE(step.problems.FailureText().find("is no longer the one this program wrote"), std::string::npos) << step.problems.FailureText();
  EXPECT_FALSE(follower.Reporting());
  // The link's target keeps its bytes: the follower wrote nothing through the link.
  EXPECT_EQ(ReadFile(dir / "other.txt"), "keep");
}

}  // namespace
}  // namespace nevo
