// SPDX-License-Identifier: GPL-3.0-or-later
// Logs read into the archive: each frame with a reception time once, as it
// was heard, from its log and line, whether the log is read alone, again,
// or merged with another station's.
#include "telemetry/archive/archive_sink.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "telemetry/archive/sqlite_archive.h"
#include "telemetry/channel_table.h"
#include "telemetry/load/log_decoder.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::TempDir;
using test::WriteFile;

// Each reception as "text|heard|station|log|line", in the archive's order.
std::vector<std::string> Receptions(const std::string& path) {
  // Opens the archive file read-only on a connection of its own, apart from the SqliteArchive
  // under test.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  // A null log or line becomes an empty name or 0 through coalesce. Ordering by heard and then
  // call puts the empty call before DL1ABC, so at 1210680000 the first load's row comes before the
  // merged one.
  sqlite3_prepare_v2(db,
                     "SELECT f.text || '|' || r.heard || '|' || s.call || '|' || coalesce(l.name, '') || '|' ||"
                     " coalesce(r.line, 0) FROM receptions r JOIN frames f ON f.id = r.frame_id"
                     " JOIN stations s ON s.id = r.station_id LEFT JOIN logs l ON l.id = r.log_id"
                     " ORDER BY r.heard, s.call",
                     -1, &query, nullptr);
  std::vector<std::string> rows;
  while (sqlite3_step(query) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
  sqlite3_finalize(query);
  sqlite3_close(db);
  return rows;
}

TEST(ArchiveSink, EveryTimedFrameOnceAsHeardWithItsLogAndLine) {
  TempDir dir;
  const std::string sensor(test::kSensorLine);
  const std::string short_sensor(test::kShortSensorLine);
  const std::string analog(test::kAnalogLine);
  const std::string north = dir / "north.txt";
  const std::string south = dir / "south.txt";
  WriteFile(north, "20080513120000:" + sensor + "\r\n" + "no time here\r\n" + "20080513120030:" + analog + "\r\n" +
                       "20080513120100:" + short_sensor + "\r\n");
  // Another station heard the first frame a few seconds later.
  WriteFile(south, "20080513120004:" + sensor + "\r\n");
  const std::string path = dir / "archive.sqlite";
  ChannelTable channels;
  InitChannels(channels);
  Problem problem{};
  std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(path, channels, problem);
  ASSERT_TRUE(archive) << problem.text;

  // Loads the given logs through a fresh Pass whose only sink is this one. A single log goes
  // through LoadTelemetryFile; several go through LoadTelemetryFiles.
  const auto load = [&](ArchiveSink& sink, const std::vector<std::string>& logs) {
    LoadSettings settings;
    settings.write_report = false;
    settings.sinks = {&sink};
    Pass state;
    InitChannels(state.Channels);
    if (logs.size() == 1) {
      EXPECT_TRUE(LoadTelemetryFile(state, logs.front(), settings).complete);
    } else {
      EXPECT_TRUE(LoadTelemetryFiles(state, logs, settings).ok());
    }
    // The run is ended after each load, before Failure and the sink's counts are read.
    sink.End(RunEnd::kDone);
    EXPECT_FALSE(sink.Failure());
  };
  // An empty station call, which shows up as the empty field in the Receptions rows.
  ArchiveSink first(*archive, "");
  load(first, {north});
  // The untimed line is counted apart and not stored.
  EXPECT_EQ(first.Added().receptions, 3u);
  EXPECT_EQ(first.WithoutTime(), 1u);
  // The same log under the same empty call adds no reception.
  ArchiveSink again(*archive, "");
  load(again, {north});
  EXPECT_EQ(again.Added().receptions, 0u);
  ArchiveSink merged(*archive, "DL1ABC");
  // Three north receptions plus the south one, all under DL1ABC. South's text is the sensor frame
  // already stored, so no frame is new.
  load(merged, {north, south});
  EXPECT_EQ(merged.Added().receptions, 4u);  // the same receptions, by another station
  EXPECT_EQ(merged.Added().frames, 0u);
  EXPECT_EQ(archive->Frames(), 3u);
  EXPECT_EQ(Receptions(path), (std::vector<std::string>{
                                  sensor + "|1210680000||" + north + "|1",
                                  sensor + "|1210680000|DL1ABC|" + north + "|0",
                                  sensor + "|1210680004|DL1ABC|" + south + "|0",
                                  analog + "|1210680030||" + north + "|3",
                                  analog + "|1210680030|DL1ABC|" + north + "|0",
                                  short_sensor + "|1210680060||" + north + "|4",
                                  short_sensor + "|1210680060|DL1ABC|" + north + "|0",
                              }));
}

}  // namespace
}  // namespace nevo
