// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/csv_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "telemetry/load/log_decoder.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A reader of RFC 4180 text, written apart from the exporter.
Rows ParseCsv(const std::string& text) {
  // Starts with one row of one empty cell, so the first character always has a cell to go into.
  Rows rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& cell = rows.back().back();
    if (quoted) {
      // Inside quotes a doubled quote is one literal quote, and a lone quote ends the quoted part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      rows.emplace_back(1);
    } else {
      cell += c;
    }
  }
  // A text ending in CR LF leaves a last row of one empty cell, which is dropped, so "a\r\n" gives
  // one row, not two.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

double Number(const std::string& cell) {
  double value = 0;
  const auto result = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  // from_chars must use up the whole cell, so a cell with anything after its number, such as a
  // unit, fails this check.
  EXPECT_EQ(result.ptr, cell.data() + cell.size()) << "not a plain number: " << cell;
  return value;
}

TEST(CsvExport, RowsReadBackAsTheFrames) {
  test::TempDir dir;
  // The byte after "21" is a single Latin-1 byte; the test expects it back as the two-byte UTF-8
  // degree sign, and expects the quote and the comma to survive quoting.
  const std::string prefix = "21\xB0" "C \"A,B\":";  // a degree sign, a quote and a comma
  test::WriteFile(dir / "pass.txt", prefix + std::string(test::kSensorLine) + "\r\n" +
                                      std::string(test::kAnalogLine) + "\r\n"
                                      "7FFFFFFF006417800032FF8000000A0000870C4001000B000FFF1000\r\n");
  Pass state;
  InitChannels(state.Channels);
  LoadSettings settings;
  settings.write_report = false;
  ASSERT_TRUE(LoadTelemetryFile(state, dir / "pass.txt", settings).ok());
  std::string out;
  ASSERT_TRUE(WriteCsv(state, [&out](std::string_view piece) { return out.append(piece), true; }));
  const Rows rows = ParseCsv(out);

  // One header row plus three frames: sensor, analog, and the sensor line starting with 7FFFFFFF.
  ASSERT_EQ(rows.size(), 4u);
  // Large time stamps are plain decimal seconds.
  EXPECT_EQ(rows[3][3], "2147483647");
  // Every row, header included, has five leading columns, one per channel and a last one for the
  // frame text.
  for (const auto& row : rows) ASSERT_EQ(row.size(), 5u + kChannelCount + 1);
  EXPECT_EQ(rows[0][0], "frame");
  EXPECT_EQ(rows[0][5], "Sun Sensor 1 (+Z)");
  EXPECT_EQ(rows[0][11], "Temp Sensor 1 [\u00B0C]");
  EXPECT_EQ(rows[0][25], "Telemetry Intervall [sec]");
  EXPECT_EQ(rows[0][26], "frame text");

  const auto& sensor = rows[1];
  EXPECT_EQ(sensor[0], "1");
  EXPECT_EQ(sensor[1], "sensor");
  EXPECT_EQ(sensor[2], "21\u00B0C \"A,B\":");
  EXPECT_EQ(Number(sensor[3]), 86400);
  EXPECT_EQ(sensor[4], "01d 00:00:00");
  EXPECT_EQ(Number(sensor[5]), 100);
  EXPECT_EQ(Number(sensor[12]), -0.5);
  // A sensor frame leaves the cells of analog channels empty rather than writing a zero.
  EXPECT_EQ(sensor[17], "");  // an analog channel
  EXPECT_EQ(sensor[26], std::string(test::kSensorLine) + " [Sensor 1 ok = 56 byte]");

  const auto& analog = rows[2];
  EXPECT_EQ(analog[1], "analog");
  // An analog frame leaves both its time stamp and its sensor channels empty.
  EXPECT_EQ(analog[3], "");
  EXPECT_EQ(analog[5], "");
  // Full precision: the cell reads back as exactly the stored double.
  EXPECT_EQ(Number(analog[17]), state.Frames[2].Values[12]);
  EXPECT_EQ(Number(analog[25]), 60);
}

TEST(CsvExport, TextThatASpreadsheetWouldRunStaysText) {
  test::TempDir dir;
  test::WriteFile(dir / "pass.txt",
                  "=HYPERLINK(1):=cmd\r\n+1:@SUM\r\n-2:\t0\r\nplain:Analog 0BB8\r\n");
  Pass state;
  InitChannels(state.Channels);
  LoadSettings settings;
  settings.write_report = false;
  (void)LoadTelemetryFile(state, dir / "pass.txt", settings);
  std::string out;
  ASSERT_TRUE(WriteCsv(state, [&out](std::string_view piece) { return out.append(piece), true; }));
  const Rows rows = ParseCsv(out);
  ASSERT_EQ(rows.size(), 5u);
  // Prefixes and frame texts starting with =, + , - or @, and the text that starts with a tab, are
  // given a leading apostrophe; "plain:" and "Analog 0BB8" are not.
  const std::pair<std::string, std::string> expected[] = {
      {"'=HYPERLINK(1):", "'=cmd"}, {"'+1:", "'@SUM"}, {"'-2:", "'\t0"}, {"plain:", "Analog 0BB8"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i + 1][2], expected[i].first);
    EXPECT_EQ(rows[i + 1][26], expected[i].second);
  }
  // Number cells are never marked (a negative one is read back in the test above).
  EXPECT_EQ(rows[4][17].front(), '4');
}

TEST(CsvExport, ReplacesOnlyWhatIsItsOwn) {
  test::TempDir dir;
  Pass state;
  InitChannels(state.Channels);
  const std::string header = CsvHeader(state.Channels);
  test::WriteFile(dir / "log.txt", "a log");
  test::WriteFile(dir / "old.csv", header + "1,sensor\r\n");
  test::WriteFile(dir / "empty.csv", "");
  test::WriteFile(dir / "notes.csv", "my notes");
  std::error_code no_link;
  std::filesystem::create_symlink(dir / "notes.csv", dir / "link.csv", no_link);
  // The test is skipped where no symbolic link can be made, since the link.csv case needs one.
  if (no_link) GTEST_SKIP() << "no symbolic link can be made here (Wine has none): " << no_link.message();
  FileId log_id;
  ASSERT_TRUE(IdentifyFile(dir / "log.txt", log_id));
  // The log is protected by its file identity, so even with force it is refused (see the log.txt
  // case).
  const ProtectedFiles protect = {{log_id, "a log of this command"}};
  struct Case {
    const char* name;
    bool force;
    const char* refusal;  // empty when written
  };
  // The cases run in order on the same files: notes.csv is first refused without force and then
  // written with force, so swapping them would change both results.
  const Case cases[] = {
      {"new.csv", false, ""},
      {"old.csv", false, ""},
      {"empty.csv", false, ""},
      {"notes.csv", false, "it exists and is not a CSV export of this program; give --force to replace it"},
      {"link.csv", true, "it is a symbolic link, which is left alone"},
      {"log.txt", true, "it is a log of this command, which is left untouched"},
      {"notes.csv", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No value means the file was written; a Problem carries the reason it was refused.
    const std::optional<Problem> refused = WriteCsvFile(state, dir / c.name, CsvFileRules{c.force, protect});
    const bool written = !refused;
    // An empty refusal text in the table marks a case that must be written.
    EXPECT_EQ(written, *c.refusal == '\0');
    EXPECT_EQ(refused ? refused->text : "", c.refusal);
    if (refused) {
      EXPECT_EQ(refused->kind, ProblemKind::kCsvNotWritten);
    }
    if (written) {
      // No log was loaded into state, so a written export holds only the header.
      EXPECT_EQ(test::ReadFile(dir / c.name), header);
    }
  }
  EXPECT_EQ(test::ReadFile(dir / "log.txt"), "a log");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
}

// A chart's data: the chosen channels' columns, in channel order, over the
// frames in view that carry one of them; still a file of ours to replace.
TEST(CsvExport, AChartsChannelsOverItsFrames) {
  test::TempDir dir;
  const std::string sensor = std::string(test::kSensorLine) + "\r\n";
  const std::string analog = std::string(test::kAnalogLine) + "\r\n";
  // Six lines that alternate, so frames 1, 3 and 5 are sensor frames and 2, 4 and 6 are analog.
  test::WriteFile(dir / "pass.txt", sensor + analog + sensor + analog + sensor + analog);
  Pass state;
  InitChannels(state.Channels);
  LoadSettings settings;
  settings.write_report = false;
  ASSERT_TRUE(LoadTelemetryFile(state, dir / "pass.txt", settings).ok());
  struct Case {
    const char* name;
    CsvSelection selection;
    std::vector<std::string> channel_columns;
    std::vector<std::string> frames;
  };
  // The range is inclusive at both ends and clipped to the frame count, and a frame in it is left
  // out when it carries none of the chosen channels: channels {6, 0} over 2 to 5 give only the
  // sensor frames 3 and 5, while 5 to 99 with channel 12 gives only frame 6.
  const Case cases[] = {
      {"sensor channels, chosen out of order", {{6, 0}, 2, 5}, {"Sun Sensor 1 (+Z)", "Temp Sensor 1 [\u00B0C]"}, {"3", "5"}},
      {"both kinds", {{19, 0}, 2, 3}, {"Sun Sensor 1 (+Z)", "Current [mA]"}, {"2", "3"}},
      {"a range past the end", {{12}, 5, 99}, {"Reg Power 5V [V]"}, {"6"}},
      {"an empty range", {{0}, 4, 3}, {"Sun Sensor 1 (+Z)"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    ASSERT_TRUE(WriteCsv(state, [&out](std::string_view piece) { return out.append(piece), true; }, false, c.selection));
    // The header line must pass IsCsvExportHeader, which is what lets a later write treat this
    // file as its own to replace.
    EXPECT_TRUE(IsCsvExportHeader(out.substr(0, out.find('\r'))));
    const Rows rows = ParseCsv(out);
    ASSERT_EQ(rows.size(), c.frames.size() + 1);
    const std::size_t width = 5 + c.channel_columns.size() + 1;
    for (const auto& row : rows) ASSERT_EQ(row.size(), width);
    EXPECT_EQ(std::vector<std::string>(rows[0].begin() + 5, rows[0].end() - 1), c.channel_columns);
    EXPECT_EQ(rows[0].back(), "frame text");
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      const auto& row = rows[i + 1];
      EXPECT_EQ(row[0], c.frames[i]);
      const std::size_t n = std::stoul(row[0]);
      // Each channel's cell holds its value where the frame's kind carries it.
      for (std::size_t k = 0; k < c.channel_columns.size(); ++k) {
        // Columns come in ascending channel order, so column k belongs to the k-th smallest chosen
        // channel, whatever order the selection lists them in.
        std::vector<int> sorted = c.selection.channels;
        std::sort(sorted.begin(), sorted.end());
        const int channel = sorted[k];
        // Channels at or above kFirstAnalogChannel belong to analog frames; a cell holds a value
        // only when its channel's kind matches the frame's kind.
        const bool carried = (channel >= kFirstAnalogChannel) == state.Frames[n].Analog;
        if (carried) {
          EXPECT_EQ(Number(row[5 + k]), state.Frames[n].Values[channel]);
        } else {
          EXPECT_EQ(row[5 + k], "");
        }
      }
    }
  }
  // A chart's data replaces a full export and is replaced by one in turn.
  const CsvFileRules chart_rules{false, {}, false, {}, {{0}, 1, 2}};
  test::WriteFile(dir / "out.csv", CsvHeader(state.Channels) + "1,sensor\r\n");
  // WriteCsvFile gives no Problem when it writes, so ASSERT_FALSE means success: a full export is
  // replaced by a chart's data without force.
  ASSERT_FALSE(WriteCsvFile(state, dir / "out.csv", chart_rules));
  const std::string chart_header = CsvHeader(state.Channels, false, {{0}});
  // The file now starts with the header of the chart's single chosen channel 0.
  EXPECT_EQ(test::ReadFile(dir / "out.csv").substr(0, chart_header.size()), chart_header);
  // Default rules then replace the chart's file with a full export, so a chart's header also
  // counts as the program's own.
  ASSERT_FALSE(WriteCsvFile(state, dir / "out.csv", CsvFileRules{}));
}

}  // namespace
}  // namespace nevo
