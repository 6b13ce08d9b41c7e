// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/telemetry_report.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "telemetry/load/log_decoder.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Returns the text after the first CRLF, so the version line and the fixed body of the report can
// be compared apart.
std::string AfterFirstLine(const std::string& text) { return text.substr(text.find("\r\n") + 2); }

TEST(Report, MatchesTheGoldenFile) {
  TempDir dir;
  const std::string log = dir / "golden.txt";
  // The golden log is copied into the temporary folder first, so the report is written beside the
  // copy and the test data is left as it is.
  WriteFile(log, ReadFile(NEVO_TEST_DATA "/golden.txt"));
  Pass state;
  InitChannels(state.Channels);
  // With default settings the load writes the report beside the log, with the .txt name turned
  // into .tlm, as the check on ReportPath shows.
  const LoadOutcome outcome = LoadTelemetryFile(state, log, LoadSettings{});
  ASSERT_TRUE(outcome.ok()) << outcome.Message();
  ASSERT_TRUE(outcome.report_written);
  EXPECT_EQ(state.ReportPath, dir / "golden.tlm");

  const std::string report = ReadFile(dir / "golden.tlm");
  const std::string golden = ReadFile(NEVO_TEST_DATA "/golden.tlm");
  // The first line carries this build's version; the rest is fixed.
  EXPECT_EQ(report.substr(0, report.find("\r\n")), "Nevo Telemetry Decoder   " + ReportAttribution());
  EXPECT_EQ(AfterFirstLine(report), AfterFirstLine(golden));
}

TEST(Report, BlocksWithoutPrefixStartWithAnEmptyLine) {
  ChannelTable channels;
  InitChannels(channels);
  FrameRecord frame;
  frame.FrameText = "X";
  // A negative TimeStamp shows the floored day form, so -1 is day "0-1" at 23:59:59.
  frame.TimeStamp = -1;
  // 0.0625 is a tie at the fourth decimal and rounds away from zero to 0.063 on the "Temp Sensor
  // 5" line.
  frame.Values[10] = 0.0625;
  const std::string sensor = SensorBlock(channels, frame);
  // The first 44 bytes are the empty line, the frame text, the TimeStamp line and a blank line,
  // each ending in CRLF.
  EXPECT_EQ(sensor.substr(0, 44), "\r\nX\r\nTimeStamp           : 0-1d 23:59:59\r\n\r\n");
  EXPECT_NE(sensor.find("Temp Sensor 5       : 0.063 \xB0" "C\r\n"), std::string::npos);
  EXPECT_EQ(sensor.substr(sensor.size() - 4), "\r\n\r\n");
  EXPECT_EQ(std::count(sensor.begin(), sensor.end(), '\n'), 18);

  const std::string analog = AnalogBlock(channels, frame);
  // An analog block has no TimeStamp line: the frame text is followed at once by a blank line.
  EXPECT_EQ(analog.substr(0, 7), "\r\nX\r\n\r\n");
  EXPECT_EQ(std::count(analog.begin(), analog.end(), '\n'), 14);
  EXPECT_NE(analog.find("Telemetry Intervall : 0\r\n"), std::string::npos);
}

TEST(Report, ReplacesAnOldReportAndKeepsTheLogsBytes) {
  TempDir dir;
  // The old report is far longer than the new one, so the exact size check below shows that none
  // of its bytes are left.
  WriteFile(dir / "p.tlm", std::string(100000, 'x'));
  // The prefix holds a quote, a comma and a byte above 0x7F, none of which may be changed or
  // escaped in the report.
  const std::string prefix = "caf\xE9 \"1,2\":";
  WriteFile(dir / "p.txt", prefix + "Analog \xFF\r\n");
  Pass state;
  InitChannels(state.Channels);
  ASSERT_TRUE(LoadTelemetryFile(state, dir / "p.txt", LoadSettings{}).ok());
  const std::string report = ReadFile(dir / "p.tlm");
  // The report is exactly the header plus the analog block of the loaded frame at index 1.
  EXPECT_EQ(report.size(), ReportHeader().size() + AnalogBlock(state.Channels, state.Frames[1]).size());
  // The prefix stands on its own line before the frame text, with its raw bytes kept.
  EXPECT_NE(report.find("\r\n" + prefix + "\r\nAnalog \xFF\r\n"), std::string::npos);
}

// A report that fails says so as a problem its caller can act on: the
// kind, the system's error number and the file, not only a sentence.
TEST(Report, AFailureIsAProblemWithItsErrorNumberAndFile) {
  TempDir dir;
  TelemetryReport to_a_folder;
  // A folder cannot be opened as a report, so StartReport fails and the problem names the path it
  // was given.
  EXPECT_FALSE(to_a_folder.StartReport(dir.path().string()));
  ASSERT_TRUE(to_a_folder.Failure());
  EXPECT_EQ(to_a_folder.Failure()->kind, ProblemKind::kReportNotWritten);
  EXPECT_EQ(to_a_folder.Failure()->file, dir.path().string());

#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that is always full, as /dev/full is";
#else
  // /dev/full opens normally but every write fails with ENOSPC, so StartReportOn succeeds and the
  // failure only appears at Commit.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  TelemetryReport on_a_full_disk;
  ASSERT_TRUE(on_a_full_disk.StartReportOn(full));
  EXPECT_FALSE(on_a_full_disk.Failure());
  EXPECT_FALSE(on_a_full_disk.Commit());
  ASSERT_TRUE(on_a_full_disk.Failure());
  EXPECT_EQ(on_a_full_disk.Failure()->error, ENOSPC);
  // The problem's text is the system's message for its error number.
  EXPECT_EQ(on_a_full_disk.Failure()->text, std::strerror(ENOSPC));
  ::close(full);
#endif
}

}  // namespace
}  // namespace nevo
