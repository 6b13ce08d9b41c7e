// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/frame_merge.h"

#include <gtest/gtest.h>

#include "telemetry/load/log_decoder.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::TempDir;
using test::WriteFile;

// Builds one log line: the prefix, the sample sensor frame with its last digit replaced by a tag,
// and CRLF. The tag lets Shown tell which written line each shown frame came from.
std::string Line(const std::string& prefix, char last_digit = '0') {
  std::string text(test::kSensorLine);
  text.back() = last_digit;
  return prefix + text + "\r\n";
}

// The frames shown, as "log:line" of their origin (line numbers of the
// frame text's last digit).
std::vector<std::string> Shown(const Pass& state) {
  std::vector<std::string> shown;
  for (std::size_t n = 1; n <= state.Frames.size(); ++n) {
    // Frames are numbered from 1 and logs from 0. Character 55 is the sensor frame's last one, the
    // tag that Line set, so "1:3" means the frame tagged '3' from the second log.
    shown.push_back(std::to_string(state.Frames.LogIndex(n)) + ":" + std::string(1, state.Frames.FrameText(n)[55]));
  }
  return shown;
}

TEST(MergeOrder, ByTimeOrLogByLogAndEachFrameOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> logs;
    std::vector<std::string> shown;
    std::uint64_t duplicates;
    bool by_time;
  };
  // When every line has a time, frames merge by time, and equal times keep the logs' order. A
  // single line without a time turns the whole merge to log-by-log order. The same text at the
  // same time in two logs is shown once and counted as a duplicate, but a repeat within one log
  // stays. Web-log and station-log times compare alike, so the station log's 12:00:00 frame comes
  // first. Without prefixes, identical text across logs is still one frame.
  const Case cases[] = {
      {"times interleave, equal times keep the logs' order",
       {Line("20080513120000:", '1') + Line("20080513120100:", '2'),
        Line("20080513120030:", '3') + Line("20080513120100:", '4')},
       {"0:1", "1:3", "0:2", "1:4"}, 0, true},
      {"one line without a time: log by log",
       {Line("20080513120100:", '1'), Line("no time:", '2') + Line("20080513120000:", '3')},
       {"0:1", "1:2", "1:3"}, 0, false},
      {"two stations heard the same frame: shown once",
       {Line("20080513120000:", '1') + Line("20080513120030:", '2'),
        Line("20080513120030:", '2') + Line("20080513120100:", '3')},
       {"0:1", "0:2", "1:3"}, 1, true},
      {"three stations: shown once, two left out",
       {Line("20080513120000:", '1'), Line("20080513120000:", '1'), Line("20080513120000:", '1')}, {"0:1"}, 2,
       true},
      {"a repeat within one log is kept",
       {Line("20080513120000:", '1') + Line("20080513120000:", '1'), Line("20080513120100:", '2')},
       {"0:1", "0:1", "1:2"}, 0, true},
      {"the same text at another time is another frame",
       {Line("20080513120000:", '1'), Line("20080513120030:", '1')}, {"0:1", "1:1"}, 0, true},
      {"a web log and a station's log of a modem's monitor interleave by time",
       {Line("2008-05-13 12:00:30 UTC: NEVO-1>APRS,qAR,DL0ABC:", '1') + Line("2008-05-13 12:01:00 UTC: N>A:", '2'),
        Line("20080513120000:NEVO-1>APRS:", '3') + Line("20080513120100:NEVO-1>APRS,WIDE2-1:", '4')},
       {"1:3", "0:1", "0:2", "1:4"}, 0, true},
      {"without prefixes, same text from two logs is one frame",
       {Line("", '1') + Line("", '2'), Line("", '2') + Line("", '3')}, {"0:1", "0:2", "1:3"}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.logs.size(); ++i) {
      paths.push_back(dir / ("log" + std::to_string(i) + ".txt"));
      WriteFile(paths.back(), c.logs[i]);
    }
    Pass state;
    InitChannels(state.Channels);
    LoadSettings settings;
    // Keeps the merge from writing reports into the temporary folder.
    settings.write_report = false;
    const MergeOutcome merge = LoadTelemetryFiles(state, paths, settings);
    EXPECT_TRUE(merge.ok());
    EXPECT_EQ(Shown(state), c.shown);
    EXPECT_EQ(merge.duplicates, c.duplicates);
    EXPECT_EQ(state.DuplicateFrameCount, c.duplicates);
    EXPECT_EQ(merge.by_reception_time, c.by_time);
    EXPECT_EQ(state.FrameCount(), c.shown.size());
    // Every readable log is listed, in the order given.
    EXPECT_EQ(state.LogFileNames, paths);
  }
}

TEST(MergeOrder, EachLogKeepsItsOwnReportAndAnUnreadableOneIsLeftOut) {
  TempDir dir;
  WriteFile(dir / "a.txt", Line("20080513120000:", '1'));
  WriteFile(dir / "b.txt", Line("20080513120030:", '2'));
  Pass state;
  InitChannels(state.Channels);
  // Default settings here, so each readable log writes its report next to it.
  const MergeOutcome merge = LoadTelemetryFiles(state, {dir / "a.txt", dir / "missing.txt", dir / "b.txt"}, {});
  // The unreadable log keeps its place among the outcomes, with its reason, but is left out of
  // LogFileNames.
  ASSERT_EQ(merge.logs.size(), 3u);
  EXPECT_TRUE(merge.logs[0].report_written);
  EXPECT_FALSE(merge.logs[1].frames_replaced);
  EXPECT_NE(merge.logs[1].Message().find("Cannot open the log"), std::string::npos);
  EXPECT_TRUE(merge.logs[2].report_written);
  EXPECT_EQ(test::ReadFile(dir / "b.tlm").find("Nevo Telemetry Decoder"), 0u);
  EXPECT_EQ(state.LogFileNames, (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));
  // b.txt is the second log actually loaded, so its frame's log index is 1, not 2.
  EXPECT_EQ(state.Frames.LogIndex(2), 1u);
  // When no log can be read, nothing changes.
  const MergeOutcome none = LoadTelemetryFiles(state, {dir / "missing.txt"}, {});
  EXPECT_FALSE(none.frames_replaced);
  EXPECT_EQ(state.FrameCount(), 2u);
}

TEST(MergeOrder, NoReportReplacesALogOrAnotherReport) {
  TempDir dir;
  const std::string log = Line("20080513120000:", '1');
  WriteFile(dir / "pass.raw.txt", log);
  WriteFile(dir / "pass.tlm", log);  // a log whose name is the first one's report
  Pass state;
  InitChannels(state.Channels);
  // pass.raw.txt and pass.tlm would both report to pass.tlm. Since pass.tlm is itself a loaded
  // log, no report is written and its text stays as it was.
  MergeOutcome merge = LoadTelemetryFiles(state, {dir / "pass.raw.txt", dir / "pass.tlm"}, {});
  EXPECT_NE(merge.logs[0].Message().find("it is a log loaded with it"), std::string::npos) << merge.logs[0].Message();
  EXPECT_EQ(test::ReadFile(dir / "pass.tlm"), log);

  WriteFile(dir / "2008.05.13.txt", log);
  WriteFile(dir / "2008.05.14.txt", Line("20080514120000:", '2'));
  // Both names cut at their first dot map to 2008.tlm. The first log claims it, the second is
  // refused, and the file holds the first log's frame.
  merge = LoadTelemetryFiles(state, {dir / "2008.05.13.txt", dir / "2008.05.14.txt"}, {});
  EXPECT_TRUE(merge.logs[0].report_written);
  EXPECT_FALSE(merge.logs[1].report_written);
  EXPECT_EQ(merge.logs[1].Message(), "No report was written: \"" + dir / "2008.tlm" + "\" is the report of " +
                                       dir / "2008.05.13.txt" + ", loaded with it.");
  EXPECT_NE(test::ReadFile(dir / "2008.tlm").find("20080513120000:"), std::string::npos);
}

}  // namespace
}  // namespace nevo
