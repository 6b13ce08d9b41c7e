// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/log_decoder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "telemetry/outputs/telemetry_report.h"
#include "telemetry/reception_time.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using test::kAnalogLine;
using test::kSensorLine;

class LoadTest : public ::testing::Test {
 protected:
  LoadTest() { InitChannels(state.Channels); }

  // Writes bytes as a log and loads it.
  LoadOutcome Load(const std::string& bytes, LoadSettings settings = {}) {
    WriteFile(log_path, bytes);
    return LoadTelemetryFile(state, log_path, settings);
  }

  static LoadSettings NoReport(bool prefix_mode = true) {
    LoadSettings settings;
    settings.write_report = false;
    settings.prefix_mode = prefix_mode;
    return settings;
  }

  TempDir dir;
  std::string log_path = dir / "pass.txt";
  Pass state;
};

TEST_F(LoadTest, WorkedSensorFrame) {
  ASSERT_TRUE(Load(std::string(kSensorLine) + "\r\n", NoReport()).ok());
  ASSERT_EQ(state.FrameCount(), 1u);
  EXPECT_EQ(state.SensorFrameCount(), 1u);
  EXPECT_EQ(state.AnalogFrameCount(), 0u);
  const FrameRecord& frame = state.Frames[1];
  EXPECT_EQ(frame.TimeStamp, 86400);
  const double expected[12] = {100, 50, 0, 135, 256, 4095, 23.5, -0.5, 10, 12.25, 11, 16};
  for (int c = 0; c < 12; ++c) EXPECT_EQ(frame.Values[c], expected[c]) << "channel " << c;
  for (int c = 12; c < kChannelCount; ++c) EXPECT_EQ(frame.Values[c], 0) << "channel " << c;
  EXPECT_EQ(frame.FrameText, std::string(kSensorLine) + " [Sensor 1 ok = 56 byte]");
  EXPECT_EQ(frame.Prefix, "");
}

TEST_F(LoadTest, WorkedAnalogFrame) {
  ASSERT_TRUE(Load("20080513120030:" + std::string(kAnalogLine) + "\r\n", NoReport()).ok());
  const FrameRecord& frame = state.Frames[1];
  EXPECT_EQ(state.AnalogFrameCount(), 1u);
  EXPECT_EQ(state.SensorFrameCount(), 0u);
  EXPECT_EQ(frame.Prefix, "20080513120030:");
  EXPECT_EQ(frame.FrameText, kAnalogLine);
  EXPECT_EQ(frame.TimeStamp, 0);
  EXPECT_DOUBLE_EQ(frame.Values[12], (400.0 + 3000) / 4095 * 50);
  EXPECT_DOUBLE_EQ(frame.Values[16], (400.0 - 1) / 4095 * 50);
  EXPECT_EQ(frame.Values[20], 60);
  for (int c = 0; c < 12; ++c) EXPECT_EQ(frame.Values[c], 0) << "channel " << c;
}

TEST_F(LoadTest, CorrectionAndNote) {
  LoadSettings settings = NoReport();
  settings.correction_text = " 12.5V";
  ASSERT_TRUE(Load(std::string(kAnalogLine) + "\r\n", settings).ok());
  EXPECT_EQ(state.Correction, 12.5);
  EXPECT_DOUBLE_EQ(state.Frames[1].Values[12], (12.5 + 3000) / 4095 * 50);
  EXPECT_EQ(state.NoteText,
            "It appears that the upper four bits of the ADC is not working. My correction factor for "
            "analog values is 12.5. Sensor 1 can supply wrong data.");

  settings.correction_text = "abc";
  ASSERT_TRUE(Load(std::string(kAnalogLine) + "\r\n", settings).ok());
  EXPECT_EQ(state.Correction, 0);
  EXPECT_NE(state.NoteText.find("values is 0. Sensor"), std::string::npos);
}

TEST_F(LoadTest, ShortSensorLinesAreRepaired) {
  const std::string line55 = "0000003C0064" + std::string(43, 'C');
  const std::string line54 = "0000003C0064" + std::string(42, 'C');
  const std::string line57 = "0000003C0064" + std::string(45, 'C');
  ASSERT_TRUE(Load(line55 + "\r\n" + line54 + "\r\n" + line57 + "\r\n", NoReport()).ok());
  EXPECT_EQ(state.Frames[1].FrameText,
            "0000003C0064" + std::string("0") + std::string(43, 'C') + " [Sensor 1 failed = 55 byte]");
  EXPECT_EQ(state.Frames[2].FrameText,
            "0000003C0064" + std::string("00") + std::string(42, 'C') + " [Sensor 1 failed = 54 byte]");
  EXPECT_EQ(state.Frames[3].FrameText, line57);
  // The made-up digit lands at the front of temperature 1.
  EXPECT_EQ(state.Frames[1].Values[6], HexValue("0CCC") / 256);
  EXPECT_EQ(state.Frames[2].Values[6], HexValue("00CC") / 256);
  EXPECT_EQ(state.Frames[1].TimeStamp, 60);
  EXPECT_EQ(state.Frames[1].Values[0], 100);
  EXPECT_EQ(state.Frames[1].Values[1], HexValue("CCCC"));
}

TEST_F(LoadTest, ClassificationAndPrefixes) {
  const std::string log =
      "20080513120000:" + std::string(kSensorLine) + "\r\n"  // prefixed sensor frame
      "no colon here analog\r\n"                               // lower case: a sensor frame
      "2008: " + std::string(kSensorLine) + "\r\n"            // blank after the colon shifts fields
      "   " + std::string(kAnalogLine) + "   \r\n"            // trimmed
      "\r\n";                                                  // empty line: a sensor frame of zeros
  ASSERT_TRUE(Load(log, NoReport()).ok());
  ASSERT_EQ(state.FrameCount(), 5u);
  EXPECT_EQ(state.SensorFrameCount(), 4u);
  EXPECT_EQ(state.AnalogFrameCount(), 1u);

  EXPECT_EQ(state.Frames[1].Prefix, "20080513120000:");
  EXPECT_EQ(state.Frames[1].TimeStamp, 86400);
  EXPECT_EQ(state.Frames[2].Prefix, "");
  EXPECT_EQ(state.Frames[2].FrameText, "no colon here analog");
  EXPECT_EQ(state.Frames[3].Prefix, "2008:");
  EXPECT_EQ(state.Frames[3].FrameText, " " + std::string(kSensorLine));  // 57 characters: no repair
  EXPECT_EQ(state.Frames[3].TimeStamp, HexValue("0001518"));
  EXPECT_EQ(state.Frames[4].FrameText, kAnalogLine);
  EXPECT_EQ(state.Frames[5].FrameText, "");
  EXPECT_EQ(state.Frames[5].TimeStamp, 0);
  for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(state.Frames[5].Values[c], 0);
  EXPECT_EQ(state.CurrentLine, "");
}

TEST_F(LoadTest, PrefixModeOffKeepsTheWholeLine) {
  ASSERT_TRUE(Load("20080513120000:" + std::string(kSensorLine) + "\r\n", NoReport()).ok());
  ASSERT_TRUE(Load("20080513120000:" + std::string(kSensorLine) + "\r\n", NoReport(false)).ok());
  EXPECT_EQ(state.Frames[1].Prefix, "");
  EXPECT_EQ(state.Frames[1].FrameText, "20080513120000:" + std::string(kSensorLine));
  EXPECT_EQ(state.Frames[1].TimeStamp, HexValue("20080513"));
}

TEST_F(LoadTest, LineEnds) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\n", {""}},
      {std::string("a\0b\xB0\n", 5), {std::string("a\0b\xB0", 4)}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(c.bytes, NoReport(false)).ok());
    ASSERT_EQ(state.FrameCount(), c.lines.size());
    for (std::size_t n = 1; n <= c.lines.size(); ++n) EXPECT_EQ(state.Frames[n].FrameText, c.lines[n - 1]);
  }
}

TEST_F(LoadTest, LinesAcrossReadBlocks) {
  // Lines longer than the reader's block, and CR LF split between two blocks.
  std::string log;
  for (int i = 0; i < 3000; ++i) log += std::string(kSensorLine) + (i % 2 ? "\r\n" : "\n");
  log += std::string(3 << 20, 'A') + "\r\n";
  ASSERT_TRUE(Load(log, NoReport(false)).ok());
  ASSERT_EQ(state.FrameCount(), 3001u);
  EXPECT_EQ(state.Frames[3000].Values[5], 4095);
  EXPECT_EQ(state.Frames[3001].FrameText.size(), 3u << 20);
}

TEST_F(LoadTest, ThousandsOfFramesKeepTheirNumbers) {
  std::string log;
  for (int i = 0; i < 10000; ++i) {
    char stamp[9];
    std::snprintf(stamp, sizeof stamp, "%08X", i);
    log += std::string(stamp) + std::string(kSensorLine).substr(8) + "\r\n";
  }
  ASSERT_TRUE(Load(log, NoReport()).ok());
  ASSERT_EQ(state.FrameCount(), 10000u);
  for (std::size_t n : {1u, 999u, 1000u, 4096u, 4097u, 10000u}) EXPECT_EQ(state.Frames[n].TimeStamp, n - 1);
}

TEST_F(LoadTest, ANewLoadReplacesTheOldOne) {
  ASSERT_TRUE(Load("x:" + std::string(kSensorLine) + "\r\ny:" + std::string(kAnalogLine) + "\r\n", NoReport()).ok());
  ASSERT_TRUE(Load(std::string(kAnalogLine) + "\r\n", NoReport(false)).ok());
  EXPECT_EQ(state.FrameCount(), 1u);
  EXPECT_EQ(state.SensorFrameCount(), 0u);
  EXPECT_EQ(state.AnalogFrameCount(), 1u);
  EXPECT_EQ(state.Frames.size(), 1u);
  EXPECT_EQ(state.Frames[1].Prefix, "");
}

TEST_F(LoadTest, LinesOfAnotherShapeAreCountedInAWarning) {
  const std::string sensor(kSensorLine);
  const std::string analog(kAnalogLine);
  struct Case {
    std::string log;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"t:" + sensor + "\r\nt:" + analog + "\r\nt:" + sensor.substr(1) + "\r\n" + sensor.substr(2) + "\r\n", ""},
      {"t:" + sensor + "\r\r\nt:" + analog + "\r\r\n", "2 of 4 lines are not telemetry frames (the first is line 2)"},
      {sensor + "\r\nno colon here analog\r\n", "1 of 2 lines is not a telemetry frame (line 2)"},
      {"Analog 0BB8\r\n" + sensor + "X\r\n" + sensor.substr(3) + "\r\n",
       "3 of 3 lines are not telemetry frames (the first is line 1)"},
      {std::string("\xFF\xFEt\0e\0x\0t\0", 10), "1 of 1 line is not a telemetry frame (line 1)"},
      // An analog line needs its readings and its interval in digits.
      {analog + "\r\n" + std::string(analog).replace(44, 1, "G") + "\r\n" + analog.substr(0, 49) + "\r\n",
       "2 of 3 lines are not telemetry frames (the first is line 2)"},
  };
  for (const Case& c : cases) {
    const LoadOutcome outcome = Load(c.log, NoReport());
    EXPECT_TRUE(outcome.ok()) << outcome.Message();
    EXPECT_EQ(outcome.Warning(), c.warning) << c.log;
  }
}

TEST_F(LoadTest, LogsOfAModemsMonitorAndOfTheWebLogAreFrames) {
  const std::string log = "NEVO-1>APRS,WIDE2-1:" + std::string(kSensorLine) + "\r\n" +
                          "2008-05-13 12:00:00 UTC: NEVO-1>APRS,qAR,DL0ABC:" + std::string(kAnalogLine) + "\r\n" +
                          "20080513120100:NEVO-1>APRS,WIDE2-1:" + std::string(kSensorLine) + "\r\n" +
                          "20080513120130:" + std::string(kAnalogLine) + "\r\n";
  const LoadOutcome outcome = Load(log, NoReport());
  ASSERT_TRUE(outcome.ok()) << outcome.Message();
  EXPECT_EQ(outcome.Warning(), "");
  ASSERT_EQ(state.FrameCount(), 4u);
  EXPECT_EQ(state.AnalogFrameCount(), 2u);
  const std::pair<const char*, std::optional<std::int64_t>> expected[] = {
      {"NEVO-1>APRS,WIDE2-1:", std::nullopt},
      {"2008-05-13 12:00:00 UTC: NEVO-1>APRS,qAR,DL0ABC:", 1210680000},
      {"20080513120100:NEVO-1>APRS,WIDE2-1:", 1210680060},
      {"20080513120130:", 1210680090},
  };
  for (std::size_t n = 1; n <= 4; ++n) {
    EXPECT_EQ(state.Frames[n].Prefix, expected[n - 1].first);
    EXPECT_EQ(ReceptionTime(state.Frames[n].Prefix), expected[n - 1].second) << n;
  }
  EXPECT_EQ(state.Frames[2].Values[20], 60);
  EXPECT_EQ(state.Frames[3].TimeStamp, 86400);
}

TEST(ReportPath, BesideTheLog) {
  EXPECT_EQ(ReportPathFor("logs.2008/pass.v2.txt"), "logs.2008/pass.tlm");
  EXPECT_EQ(ReportPathFor("logs.2008/pass.txt"), "logs.2008/pass.tlm");
  EXPECT_EQ(ReportPathFor("./pass.txt"), "./pass.tlm");
  EXPECT_EQ(ReportPathFor("/home/u/.cache/x.txt"), "/home/u/.cache/x.tlm");
  EXPECT_EQ(ReportPathFor("pass"), "pass.tlm");
  EXPECT_EQ(ReportPathFor("dir.d/pass"), "dir.d/pass.tlm");
  EXPECT_EQ(ReportPathFor("pass.tlm"), "pass.tlm");
}

// Failures: each says what happened and loses nothing.
class LoadFailureTest : public LoadTest {
 protected:
  void LoadPrevious() {
    ASSERT_TRUE(Load(std::string(kSensorLine) + "\r\n" + std::string(kAnalogLine) + "\r\n", NoReport()).ok());
  }
  void ExpectPreviousKept() {
    EXPECT_EQ(state.FrameCount(), 2u);
    EXPECT_EQ(state.SensorFrameCount(), 1u);
    EXPECT_EQ(state.AnalogFrameCount(), 1u);
    EXPECT_EQ(state.Frames[1].TimeStamp, 86400);
  }
};

TEST_F(LoadFailureTest, UnreadableLogKeepsThePreviousLoad) {
  LoadPrevious();
  for (const std::string& path : {dir / "missing.txt", dir.path().string()}) {
    const LoadOutcome outcome = LoadTelemetryFile(state, path, LoadSettings{});
    EXPECT_FALSE(outcome.frames_replaced);
    EXPECT_FALSE(outcome.report_written);
    EXPECT_NE(outcome.Message().find("Cannot open the log"), std::string::npos) << outcome.Message();
    ExpectPreviousKept();
  }
  EXPECT_NE(LoadTelemetryFile(state, dir / "missing.txt", {}).Message().find("No such file"), std::string::npos);
  EXPECT_NE(LoadTelemetryFile(state, dir.path().string(), {}).Message().find("folder"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.tlm"));
}

TEST_F(LoadFailureTest, OnlyRegularFilesAreRead) {
  LoadPrevious();
  // A named pipe without a writer would block a plain open for ever; a device may never end.
#ifdef _WIN32
  // Windows has no named pipes among files; its devices are refused alike.
  for (const std::string& path : {std::string("NUL")}) {
#else
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  for (const std::string& path : {dir / "pipe.txt", std::string("/dev/zero")}) {
#endif
    const LoadOutcome outcome = LoadTelemetryFile(state, path, {});
    EXPECT_FALSE(outcome.frames_replaced) << path;
    EXPECT_EQ(outcome.Message(), "Cannot open the log: it is not a regular file.");
    ExpectPreviousKept();
  }
}

TEST_F(LoadFailureTest, ALineLongerThanTheMemoryAllows) {
  LoadSettings settings = NoReport();
  settings.memory_limit = std::size_t{16} << 20;  // lines of up to 4 MiB
  LoadPrevious();
  LoadOutcome outcome = Load(std::string(5 << 20, '0'), settings);
  EXPECT_FALSE(outcome.frames_replaced);
  EXPECT_NE(outcome.Message().find("its first line does not fit"), std::string::npos) << outcome.Message();
  ExpectPreviousKept();
  outcome = Load(std::string(kSensorLine) + "\r\n" + std::string(5 << 20, '0'), settings);
  EXPECT_NE(outcome.Message().find("too large for this computer's memory: 1 line was read"), std::string::npos)
      << outcome.Message();
  EXPECT_EQ(state.FrameCount(), 0u);
}

TEST_F(LoadFailureTest, EmptyLogLoadsNoFrames) {
  LoadPrevious();
  const LoadOutcome outcome = Load("");
  EXPECT_TRUE(outcome.frames_replaced);
  EXPECT_TRUE(outcome.report_written);
  EXPECT_EQ(outcome.Message(), "The log holds no frames.");
  EXPECT_EQ(state.FrameCount(), 0u);
  EXPECT_EQ(state.SensorFrameCount(), 0u);
  EXPECT_EQ(state.Frames.size(), 0u);
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), ReportHeader());
}

TEST_F(LoadFailureTest, ReportBlockedByAFolderStillLoadsTheFrames) {
  std::filesystem::create_directory(dir / "pass.tlm");
  const LoadOutcome outcome = Load(std::string(kSensorLine) + "\r\n");
  EXPECT_TRUE(outcome.frames_replaced);
  EXPECT_FALSE(outcome.report_written);
  EXPECT_NE(outcome.Message().find("No report was written to"), std::string::npos) << outcome.Message();
  EXPECT_NE(outcome.Message().find(dir / "pass.tlm"), std::string::npos);
  EXPECT_EQ(state.FrameCount(), 1u);
  EXPECT_EQ(state.ReportPath, "");
}

TEST_F(LoadFailureTest, ALogIsNeverReplacedByItsReport) {
  const std::string bytes = std::string(kSensorLine) + "\r\n";
  // The log's own name is its report name.
  log_path = dir / "pass.tlm";
  LoadOutcome outcome = Load(bytes);
  EXPECT_TRUE(outcome.frames_replaced);
  EXPECT_FALSE(outcome.report_written);
  EXPECT_NE(outcome.Message().find("is the log itself"), std::string::npos) << outcome.Message();
  EXPECT_EQ(ReadFile(log_path), bytes);
  EXPECT_EQ(state.FrameCount(), 1u);

  // The report name is a link to the log, symbolic or hard.
  WriteFile(dir / "a.txt", bytes);
  std::error_code no_link;
  std::filesystem::create_symlink(dir / "a.txt", dir / "a.tlm", no_link);
  if (no_link) GTEST_SKIP() << "no symbolic link can be made here (Wine has none): " << no_link.message();
  WriteFile(dir / "b.txt", bytes);
  std::filesystem::create_hard_link(dir / "b.txt", dir / "b.tlm");
  for (const std::string& log : {dir / "a.txt", dir / "b.txt"}) {
    outcome = LoadTelemetryFile(state, log, {});
    EXPECT_TRUE(outcome.frames_replaced);
    EXPECT_FALSE(outcome.report_written) << log;
    EXPECT_EQ(ReadFile(log), bytes);
  }
}

TEST_F(LoadFailureTest, ALogLargerThanTheMemoryEndsInAMessage) {
  LoadSettings settings = NoReport();
  settings.memory_limit = std::size_t{8} << 20;  // a chunk of records and a block of texts
  std::string log;
  for (int i = 0; i < 30000; ++i) log += std::string(kSensorLine) + "\r\n";
  const LoadOutcome outcome = Load(log, settings);
  EXPECT_TRUE(outcome.frames_replaced);
  EXPECT_NE(outcome.Message().find("too large for this computer's memory"), std::string::npos) << outcome.Message();
  EXPECT_EQ(state.FrameCount(), 0u);
  EXPECT_EQ(state.Frames.size(), 0u);
  EXPECT_EQ(state.Frames.ReservedBytes(), 0u);
  // Within the limit the same log loads.
  settings.memory_limit = std::size_t{64} << 20;
  EXPECT_TRUE(Load(log, settings).ok());
  EXPECT_EQ(state.FrameCount(), 30000u);
}

TEST_F(LoadTest, ProgressIsReported) {
  std::string log;
  for (int i = 0; i < 40000; ++i) log += std::string(kSensorLine) + "\r\n";
  std::vector<LoadProgress> seen;
  LoadSettings settings = NoReport();
  settings.progress = [&](const LoadProgress& p) { return seen.push_back(p), true; };
  ASSERT_TRUE(Load(log, settings).ok());
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.back().lines, 40000u);
  EXPECT_EQ(seen.back().bytes_read, log.size());
  EXPECT_EQ(seen.front().bytes_total, log.size());
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].lines, seen[i - 1].lines);

  // A single huge line reports its progress by the bytes read.
  seen.clear();
  ASSERT_TRUE(Load(std::string(3 << 20, 'A'), settings).ok());
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[2].lines, 0u);
  EXPECT_GT(seen[2].bytes_read, seen[1].bytes_read);
}

TEST_F(LoadFailureTest, ACsvExportIsNoLog) {
  LoadPrevious();
  WriteFile(dir / "pass.tlm", "the report");
  const LoadOutcome outcome =
      Load("frame,kind,prefix,time stamp [s],time stamp,Sun Sensor 1 (+Z),...\r\n1,sensor,\r\n", LoadSettings{});
  EXPECT_FALSE(outcome.frames_replaced);
  EXPECT_EQ(outcome.Message(), "This is a CSV export, not a telemetry log.");
  ExpectPreviousKept();
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), "the report");
}

}  // namespace
}  // namespace nevo
