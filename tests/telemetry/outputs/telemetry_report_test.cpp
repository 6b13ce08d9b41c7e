// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/telemetry_report.h"

#include <gtest/gtest.h>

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

std::string AfterFirstLine(const std::string& text) { return text.substr(text.find("\r\n") + 2); }

TEST(Report, MatchesTheGoldenFile) {
  TempDir dir;
  const std::string log = dir / "golden.txt";
  WriteFile(log, ReadFile(NEVO_TEST_DATA "/golden.txt"));
  Pass state;
  InitChannels(state.Channels);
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
  frame.TimeStamp = -1;
  frame.Values[10] = 0.0625;
  const std::string sensor = SensorBlock(channels, frame);
  EXPECT_EQ(sensor.substr(0, 44), "\r\nX\r\nTimeStamp           : 0-1d 23:59:59\r\n\r\n");
  EXPECT_NE(sensor.find("Temp Sensor 5       : 0.063 \xB0" "C\r\n"), std::string::npos);
  EXPECT_EQ(sensor.substr(sensor.size() - 4), "\r\n\r\n");
  EXPECT_EQ(std::count(sensor.begin(), sensor.end(), '\n'), 18);

  const std::string analog = AnalogBlock(channels, frame);
  EXPECT_EQ(analog.substr(0, 7), "\r\nX\r\n\r\n");
  EXPECT_EQ(std::count(analog.begin(), analog.end(), '\n'), 14);
  EXPECT_NE(analog.find("Telemetry Intervall : 0\r\n"), std::string::npos);
}

TEST(Report, ReplacesAnOldReportAndKeepsTheLogsBytes) {
  TempDir dir;
  WriteFile(dir / "p.tlm", std::string(100000, 'x'));
  const std::string prefix = "caf\xE9 \"1,2\":";
  WriteFile(dir / "p.txt", prefix + "Analog \xFF\r\n");
  Pass state;
  InitChannels(state.Channels);
  ASSERT_TRUE(LoadTelemetryFile(state, dir / "p.txt", LoadSettings{}).ok());
  const std::string report = ReadFile(dir / "p.tlm");
  EXPECT_EQ(report.size(), ReportHeader().size() + AnalogBlock(state.Channels, state.Frames[1]).size());
  EXPECT_NE(report.find("\r\n" + prefix + "\r\nAnalog \xFF\r\n"), std::string::npos);
}

}  // namespace
}  // namespace nevo
