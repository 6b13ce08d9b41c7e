// SPDX-License-Identifier: GPL-3.0-or-later
// Following a growing log gives exactly what one load of the final log gives.
#include "telemetry/load/log_follower.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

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

void Append(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

// Every frame alike: texts, values, kinds.
void ExpectSameFrames(const Pass& followed, const Pass& loaded) {
  ASSERT_EQ(followed.Frames.size(), loaded.Frames.size());
  EXPECT_EQ(followed.FrameCount(), loaded.FrameCount());
  EXPECT_EQ(followed.SensorFrameCount(), loaded.SensorFrameCount());
  EXPECT_EQ(followed.AnalogFrameCount(), loaded.AnalogFrameCount());
  EXPECT_EQ(followed.CurrentLine, loaded.CurrentLine);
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
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
      SCOPED_TRACE("start " + std::to_string(start) + ", pieces of " + std::to_string(piece));
      TempDir dir;
      const std::string log = dir / "pass.txt";
      WriteFile(log, kLog.substr(0, start));
      Pass followed;
      InitChannels(followed.Channels);
      LoadSettings settings;
      settings.complete_lines_only = true;
      const LoadOutcome first = LoadTelemetryFile(followed, log, settings);
      ASSERT_TRUE(first.frames_replaced);
      LogFollower follower(followed, log, settings, first);
      for (std::size_t at = start; at < kLog.size(); at += piece) {
        Append(log, kLog.substr(at, piece));
        const LogFollower::Step step = follower.Poll();
        ASSERT_NE(step.change, LogFollower::Change::kRestart);
        ASSERT_EQ(step.problems.FailureText(), "");
      }
      const std::string followed_report = ReadFile(dir / "pass.tlm");

      Pass loaded;
      InitChannels(loaded.Channels);
      ASSERT_TRUE(LoadTelemetryFile(loaded, log, LoadSettings{}).report_written);
      ExpectSameFrames(followed, loaded);
      EXPECT_EQ(followed_report, ReadFile(dir / "pass.tlm"));
    }
  }
}

// A log with the given bytes, loaded as a followed log is.
class FollowedLog : public ::testing::Test {
 protected:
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
  const LoadOutcome first = Load(kLog + "20080513120230:" + std::string(kSensorLine.substr(0, 4)));
  EXPECT_TRUE(first.resume.last_line_open);
  EXPECT_EQ(state.FrameCount(), 6u);
  LogFollower follower(state, log, settings, first);
  EXPECT_EQ(follower.Poll().change, LogFollower::Change::kNone);
  Append(log, std::string(kSensorLine.substr(4)));
  EXPECT_EQ(follower.Poll().new_frames, 0u);
  Append(log, "\r\n");
  const LogFollower::Step step = follower.Poll();
  EXPECT_EQ(step.new_frames, 1u);
  EXPECT_EQ(state.Frames[7].TimeStamp, 86400);
  EXPECT_EQ(state.Frames[7].Prefix, "20080513120230:");
}

// Whatever happens at the log's name between looks, the followed frames
// and report are exactly those of one load of everything written to it
// (what the log holds after a rewrite, what every file at the name held
// after a rotation).
TEST(FollowingTheName, LosesNoLineAndReadsNoneTwice) {
  struct Case {
    const char* what;
    // Changes the log; look() looks once (loading anew when told to).
    // Returns the text whose one load the followed pass must equal.
    std::function<std::string(const TempDir&, const std::function<void()>& look)> run;
  };
  const std::string more = std::string(kAnalogLine) + "\r\n" + std::string(kSensorLine) + "\n";
  std::chrono::steady_clock::time_point now{};
  using std::chrono::seconds;
  const std::vector<Case> cases = {
      {"rotated, then written to the old file for a while, and then no more",
       [&](const TempDir& d, const std::function<void()>& look) {
         std::filesystem::rename(d / "pass.txt", d / "pass.txt.1");
         WriteFile(d / "pass.txt", more);
         look();
         Append(d / "pass.txt.1", more);  // the station has not switched yet
         now += seconds(3);
         look();
         Append(d / "pass.txt.1", "20080513120300:0012");  // its last line, never finished
         now += seconds(4);
         look();
         now += seconds(LogFollower::kRotationGraceSeconds);
         look();
         Append(d / "pass.txt.1", more);  // long after: let go
         look();
         return kLog + more + more + "20080513120300:0012\r\n";
       }},
      {"truncated and refilled within one look, longer than before",
       [&](const TempDir& d, const std::function<void()>& look) {
         WriteFile(d / "pass.txt", more + kLog);  // the same name, the same file, other bytes
         look();
         Append(d / "pass.txt", more);
         look();
         return more + kLog + more;
       }},
      {"truncated and refilled within one look, shorter",
       [&](const TempDir& d, const std::function<void()>& look) {
         WriteFile(d / "pass.txt", more);
         look();
         return more;
       }},
      {"rotated, with lines written to the old file after the last look",
       [&](const TempDir& d, const std::function<void()>& look) {
         Append(d / "pass.txt", more);
         std::filesystem::rename(d / "pass.txt", d / "pass.txt.1");
         Append(d / "pass.txt.1", more);  // the station had it open still
         WriteFile(d / "pass.txt", kLog);
         look();
         look();
         Append(d / "pass.txt", more);
         look();
         return kLog + more + more + kLog + more;
       }},
      {"rotated after a gap",
       [&](const TempDir& d, const std::function<void()>& look) {
         std::filesystem::rename(d / "pass.txt", d / "pass.txt.1");
         look();
         look();
         WriteFile(d / "pass.txt", more);
         look();
         return kLog + more;
       }},
      {"deleted and created again",
       [&](const TempDir& d, const std::function<void()>& look) {
         std::filesystem::remove(d / "pass.txt");
         look();
         WriteFile(d / "pass.txt", "");
         look();
         Append(d / "pass.txt", more);
         look();
         return kLog + more;
       }},
      {"a 20 MB line without its end, then its end",
       [&](const TempDir& d, const std::function<void()>& look) {
         const std::string piece(1 << 20, 'x');
         for (int i = 0; i < 20; ++i) {
           Append(d / "pass.txt", piece);
           look();
         }
         Append(d / "pass.txt", "\r\n" + more);
         look();
         look();
         std::string all = kLog;
         for (int i = 0; i < 20; ++i) all += piece;
         return all + "\r\n" + more;
       }},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
#ifdef _WIN32
    if (std::string(c.what) == "deleted and created again") {
      skipped = std::string(c.what) + ": " + "a file deleted while it is open keeps its name until its last close under Wine (and Windows before 10 1903)";
      continue;
    }
#endif
    TempDir dir;
    const std::string log = dir / "pass.txt";
    WriteFile(log, kLog);
    Pass followed;
    InitChannels(followed.Channels);
    LoadSettings settings;
    settings.complete_lines_only = true;
    LogFollower follower(followed, log, settings, LoadTelemetryFile(followed, log, settings), [&] { return now; });
    std::vector<std::string> notes;
    const auto look = [&] {
      for (LogFollower::Step step = follower.Poll();; step = follower.Poll()) {
        ASSERT_NE(step.change, LogFollower::Change::kStopped) << step.problems.FailureText();
        if (step.change == LogFollower::Change::kRestart) {
          ASSERT_TRUE(follower.Restart(settings).complete);
        }
        if (!step.problems.WarningText().empty()) notes.push_back(step.problems.WarningText());
        if (!step.more) break;
      }
    };
    const std::string expected = c.run(dir, look);
    const std::string followed_report = ReadFile(dir / "pass.tlm");

    TempDir other;
    WriteFile(other / "pass.txt", expected);
    Pass loaded;
    InitChannels(loaded.Channels);
    ASSERT_TRUE(LoadTelemetryFile(loaded, other / "pass.txt", LoadSettings{}).report_written);
    ExpectSameFrames(followed, loaded);
    EXPECT_EQ(followed_report, ReadFile(other / "pass.tlm"));
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(FollowedLog, AGoneLogIsWaitedForAndSaidOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "a file deleted while it is open keeps its name until its last close under Wine (and Windows before 10 1903)";
#endif
  LogFollower follower(state, log, settings, Load(kLog));
  std::filesystem::remove(log);
  LogFollower::Step step = follower.Poll();
  EXPECT_EQ(step.change, LogFollower::Change::kNone);
  EXPECT_EQ(step.problems.WarningText(), "The log is gone; following waits for a file at its name.");
  EXPECT_TRUE(follower.Poll().problems.empty());
  WriteFile(log, std::string(kSensorLine) + "\r\n");
  step = follower.Poll();
  EXPECT_EQ(step.change, LogFollower::Change::kGrew);
  EXPECT_EQ(step.problems.WarningText(), "The log is there again; it is followed from its start.");
  EXPECT_FALSE(step.problems.AnyFailure());
}

TEST_F(FollowedLog, ARewrittenLogIsLoadedAnew) {
  LogFollower follower(state, log, settings, Load(kLog));
  WriteFile(log, kLog.substr(0, 40));  // rewritten shorter, in place
  LogFollower::Step step = follower.Poll();
  EXPECT_EQ(step.change, LogFollower::Change::kRestart);
  EXPECT_EQ(step.problems.FailureText(), "The log shrank.");
}

// A log emptied to be written again is waited for: loaded anew only once it
// has bytes, not as an empty log in between.
TEST_F(FollowedLog, AnEmptiedLogIsWaitedFor) {
  LogFollower follower(state, log, settings, Load(kLog));
  WriteFile(log, "");
  EXPECT_EQ(follower.Poll().change, LogFollower::Change::kNone);
  EXPECT_EQ(state.FrameCount(), 6u);
  WriteFile(log, std::string(kSensorLine) + "\r\n");
  EXPECT_EQ(follower.Poll().change, LogFollower::Change::kRestart);
}

// Memory that runs out while following: the frames decoded before stay,
// the report has exactly their blocks, following stops once and lets go
// of the log.
TEST_F(FollowedLog, OutOfMemoryStopsCleanly) {
  settings.memory_limit = 17 << 20;  // the blocks of a small log and little more
  LogFollower follower(state, log, settings, Load(kLog));
  const auto open_files = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto before = open_files();
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += std::string(kSensorLine) + "\r\n";
  Append(log, lines);
  LogFollower::Step step = follower.Poll();
  while (step.change != LogFollower::Change::kStopped && step.more) step = follower.Poll();
  ASSERT_EQ(step.change, LogFollower::Change::kStopped);
  EXPECT_EQ(step.problems.FailureText(), "Following stopped: the log no longer fits in this computer's memory.");
  EXPECT_LT(open_files(), before);  // the log is closed
  EXPECT_EQ(follower.Poll().change, LogFollower::Change::kRestart);  // nothing more is decoded

  const std::size_t kept = state.Frames.size();
  ASSERT_GT(kept, 6u);
  ASSERT_LT(kept, 6u + 100000u);
  TempDir other;
  std::string expected = kLog;
  for (std::size_t i = 6; i < kept; ++i) expected += std::string(kSensorLine) + "\r\n";
  WriteFile(other / "pass.txt", expected);
  Pass loaded;
  InitChannels(loaded.Channels);
  ASSERT_TRUE(LoadTelemetryFile(loaded, other / "pass.txt", LoadSettings{}).report_written);
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), ReadFile(other / "pass.tlm"));
}

// A followed log on a 256 KiB disk of its own, when the tests run as root;
// the disk goes at the end even while a file on it is open.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(disk);
#ifdef _WIN32
    GTEST_SKIP() << "Windows mounts no small disk of a test's own";
#else
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "needs root to mount a small disk";
#endif
    mounted = true;
    WriteFile(log, kLog);
    InitChannels(state.Channels);
    settings.complete_lines_only = true;
  }
  void TearDown() override {
#ifndef _WIN32
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
#endif
  }
  // The report of one load of text, elsewhere.
  static std::string OneShotReport(const std::string& text) {
    TempDir other;
    WriteFile(other / "pass.txt", text);
    Pass loaded;
    InitChannels(loaded.Channels);
    EXPECT_TRUE(LoadTelemetryFile(loaded, other / "pass.txt", LoadSettings{}).report_written);
    return ReadFile(other / "pass.tlm");
  }

  TempDir dir;
  const std::string disk = dir / "disk";
  const std::string log = disk + "/pass.txt";
  Pass state;
  LoadSettings settings;
  bool mounted = false;
};

// A disk that fills while following: the report is cut back to its last
// whole block and following stops with the reason.
TEST_F(FullDisk, FollowingStopsOnAWholeBlock) {
  LogFollower follower(state, log, settings, LoadTelemetryFile(state, log, settings));
  const std::string report_before = ReadFile(disk + "/pass.tlm");
  std::string lines;
  for (int i = 0; i < 600; ++i) lines += std::string(kSensorLine) + "\r\n";
  Append(log, lines);
  const LogFollower::Step step = follower.Poll();
  EXPECT_EQ(step.change, LogFollower::Change::kStopped);
  EXPECT_NE(step.problems.FailureText().find(std::strerror(ENOSPC)), std::string::npos) << step.problems.FailureText();
  EXPECT_EQ(ReadFile(disk + "/pass.tlm"), report_before);
}

// For a live station the report's blocks wait out a full disk instead: once
// there is room, the report is that of the whole log.
TEST_F(FullDisk, BlocksWaitForRoom) {
  std::chrono::steady_clock::time_point now{};
  LogFollower follower(state, log, settings, LoadTelemetryFile(state, log, settings), [&] { return now; });
  follower.KeepUnwrittenBlocks();
  std::string lines;
  for (int i = 0; i < 50; ++i) lines += std::string(kSensorLine) + "\r\n";
  Append(log, lines);
  {
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  LogFollower::Step step = follower.Poll();
  EXPECT_EQ(step.change, LogFollower::Change::kGrew);
  EXPECT_NE(step.problems.WarningText().find("wait in memory"), std::string::npos) << step.problems.WarningText();
  std::filesystem::remove(disk + "/filler");
  EXPECT_TRUE(follower.Poll().problems.All().empty());  // the pause is not over
  now += std::chrono::seconds(1);
  step = follower.Poll();
  EXPECT_NE(step.problems.WarningText().find("takes blocks again"), std::string::npos) << step.problems.WarningText();
  EXPECT_TRUE(follower.Reporting());
  EXPECT_EQ(ReadFile(disk + "/pass.tlm"), OneShotReport(kLog + lines));
}

TEST_F(FollowedLog, OnlyItsOwnReportIsAddedTo) {
  LogFollower follower(state, log, settings, Load(kLog));
  // Someone puts a link where the report was.
  std::filesystem::remove(dir / "pass.tlm");
  WriteFile(dir / "other.txt", "keep");
  std::error_code no_link;
  std::filesystem::create_symlink(dir / "other.txt", dir / "pass.tlm", no_link);
  if (no_link) GTEST_SKIP() << "no symbolic link can be made here (Wine has none): " << no_link.message();
  Append(log, kLog);
  const LogFollower::Step step = follower.Poll();
  EXPECT_EQ(step.new_frames, 6u);
  EXPECT_NE(step.problems.FailureText().find("is no longer the one this program wrote"), std::string::npos) << step.problems.FailureText();
  EXPECT_FALSE(follower.Reporting());
  EXPECT_EQ(ReadFile(dir / "other.txt"), "keep");
}

}  // namespace
}  // namespace nevo
