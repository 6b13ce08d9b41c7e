// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/csv_export.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <sstream>

#include "telemetry/log_decoder.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A reader of RFC 4180 text, written apart from the exporter.
Rows ParseCsv(const std::string& text) {
  // The parser starts with one row holding one empty cell. A comma outside quotes opens a new
  // cell, and a CRLF outside quotes opens a new row.
  Rows rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& cell = rows.back().back();
    if (quoted) {
      // Inside quotes, a doubled quote is one literal quote and a lone quote ends the quoting.
      // Commas and line breaks inside quotes stay in the cell.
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
  // Text ending in CRLF leaves an empty last row, which is dropped here, so empty text yields no
  // rows at all.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

double Number(const std::string& cell) {
  double value = 0;
  const auto result = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  // from_chars must consume the whole cell, so a leading apostrophe or space fails the
  // expectation. On failure the returned value stays 0.
  EXPECT_EQ(result.ptr, cell.data() + cell.size()) << "not a plain number: " << cell;
  return value;
}

TEST(CsvExport, RowsReadBackAsTheFrames) {
  test::TempDir dir;
  // This prefix comes back in column 2, with the 0xB0 byte turned into a UTF-8 degree sign.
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
  // The sink appends each piece and, through the comma operator, returns true so that writing goes
  // on.
  ASSERT_TRUE(WriteCsv(state, [&out](std::string_view piece) { return out.append(piece), true; }));
  const Rows rows = ParseCsv(out);

  ASSERT_EQ(rows.size(), 4u);
  // Large time stamps are plain decimal seconds.
  EXPECT_EQ(rows[3][3], "2147483647");
  // Each row holds five leading fields, one cell per channel, and the frame text. Index 25 is the
  // last channel and index 26 is the text.
  for (const auto& row : rows) ASSERT_EQ(row.size(), 5u + kChannelCount + 1);
  EXPECT_EQ(rows[0][0], "frame");
  EXPECT_EQ(rows[0][5], "Sun Sensor 1 (+Z)");
  // Header units go in brackets and are written as UTF-8, and the name padding is trimmed.
  EXPECT_EQ(rows[0][11], "Temp Sensor 1 [\u00B0C]");
  EXPECT_EQ(rows[0][25], "Telemetry Intervall [sec]");
  EXPECT_EQ(rows[0][26], "frame text");

  const auto& sensor = rows[1];
  EXPECT_EQ(sensor[0], "1");
  EXPECT_EQ(sensor[1], "sensor");
  EXPECT_EQ(sensor[2], "21\u00B0C \"A,B\":");
  EXPECT_EQ(Number(sensor[3]), 86400);
  // Column 4 shows the column 3 seconds as days and a clock: 86400 becomes "01d 00:00:00".
  EXPECT_EQ(sensor[4], "01d 00:00:00");
  EXPECT_EQ(Number(sensor[5]), 100);
  EXPECT_EQ(Number(sensor[12]), -0.5);
  // A sensor frame leaves the analog cells empty, and an analog frame leaves the time and sensor
  // cells empty.
  EXPECT_EQ(sensor[17], "");  // an analog channel
  EXPECT_EQ(sensor[26], std::string(test::kSensorLine) + " [Sensor 1 ok = 56 byte]");

  const auto& analog = rows[2];
  EXPECT_EQ(analog[1], "analog");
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
  // A file that begins with exactly the header counts as an earlier export and may be replaced.
  test::WriteFile(dir / "old.csv", header + "1,sensor\r\n");
  test::WriteFile(dir / "empty.csv", "");
  test::WriteFile(dir / "notes.csv", "my notes");
  std::filesystem::create_symlink(dir / "notes.csv", dir / "link.csv");
  FileId log_id;
  ASSERT_TRUE(IdentifyFile(dir / "log.txt", log_id));
  const ProtectedFiles protect = {{log_id, "a log of this command"}};
  struct Case {
    const char* name;
    bool force;
    const char* refusal;  // empty when written
  };
  // Order matters. link.csv points at notes.csv and is refused before notes.csv is replaced, and
  // notes.csv is refused without force before the last case replaces it with force.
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
    std::string error;
    const bool written = WriteCsvFile(state, dir / c.name, CsvFileRules{c.force, protect}, error);
    // An empty refusal text means the file was written.
    EXPECT_EQ(written, *c.refusal == '\0');
    EXPECT_EQ(error, c.refusal);
    if (written) {
      // A state with no frames exports the header alone.
      EXPECT_EQ(test::ReadFile(dir / c.name), header);
    }
  }
  EXPECT_EQ(test::ReadFile(dir / "log.txt"), "a log");
  // The refused link is still a link and was not followed.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.csv"));
}

}  // namespace
}  // namespace nevo
