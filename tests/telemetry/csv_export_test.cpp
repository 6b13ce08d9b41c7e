// SPDX-License-Identifier: GPL-3.0-or-later
#include "csv_export.h"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>

#include "log_decoder.h"
#include "temp_dir.h"

namespace nevo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// A reader of RFC 4180 text, written apart from the exporter.
Rows ParseCsv(const std::string& text) {
  Rows rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::string& cell = rows.back().back();
    if (quoted) {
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
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

double Number(const std::string& cell) {
  double value = 0;
  const auto result = std::from_chars(cell.data(), cell.data() + cell.size(), value);
  EXPECT_EQ(result.ptr, cell.data() + cell.size()) << "not a plain number: " << cell;
  return value;
}

TEST(CsvExport, RowsReadBackAsTheFrames) {
  test::TempDir dir;
  const std::string prefix = "21\xB0" "C \"A,B\":";  // a degree sign, a quote and a comma
  test::WriteFile(dir / "pass.txt", prefix + "00015180006417800032FF8000000A0000870C4001000B000FFF1000\r\n"
                                      "Analog 0BB8010002000000FFFF001000200030 000000003C\r\n");
  Module1 state;
  InitChannels(state.Channels);
  LoadSettings settings;
  settings.write_report = false;
  ASSERT_TRUE(LoadTelemetryFile(state, dir / "pass.txt", settings).ok());
  std::ostringstream out;
  WriteCsv(state, out);
  const Rows rows = ParseCsv(out.str());

  ASSERT_EQ(rows.size(), 3u);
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
  EXPECT_EQ(sensor[17], "");  // an analog channel
  EXPECT_EQ(sensor[26], "00015180006417800032FF8000000A0000870C4001000B000FFF1000 [Sensor 1 ok = 56 byte]");

  const auto& analog = rows[2];
  EXPECT_EQ(analog[1], "analog");
  EXPECT_EQ(analog[3], "");
  EXPECT_EQ(analog[5], "");
  // Full precision: the cell reads back as exactly the stored double.
  EXPECT_EQ(Number(analog[17]), state.Frames[2].Values[12]);
  EXPECT_EQ(Number(analog[25]), 60);
}

}  // namespace
}  // namespace nevo
