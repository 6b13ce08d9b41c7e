// SPDX-License-Identifier: GPL-3.0-or-later
// The station's archive keeps every reception once, joins the hearings of
// one frame, and never writes a file that is not an archive it may write.
#include "telemetry/archive/sqlite_archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "telemetry/archive/archive_schema.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

ChannelTable Channels() {
  ChannelTable channels;
  InitChannels(channels);
  return channels;
}

Reception Heard(const std::string& text, std::int64_t heard, const std::string& station,
                ReceptionOrigin origin = ReceptionOrigin::kLog, std::uint64_t line = 0) {
  Reception reception;
  reception.text = text;
  reception.heard = heard;
  reception.station = station;
  reception.origin = origin;
  reception.values[0] = 185;
  if (origin == ReceptionOrigin::kLog) {
    reception.log = "pass.txt";
    reception.line = line;
  } else {
    reception.source = "NEVO-1";
    reception.path = "WIDE2-1,qAR," + station;
  }
  return reception;
}

std::unique_ptr<SqliteArchive> OpenOrFail(const std::string& path) {
  Problem problem{};
  std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(path, Channels(), problem);
  EXPECT_TRUE(archive) << problem.text;
  return archive;
}

constexpr std::int64_t kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC

TEST(SqliteArchive, KeepsEachReceptionOnceAndJoinsTheHearingsOfAFrame) {
  TempDir dir;
  const std::string path = dir / "archive.sqlite";
  const std::string a(test::kSensorLine);
  const std::string b(test::kAnalogLine);
  const std::vector<Reception> log = {Heard(a, kNoon, "", ReceptionOrigin::kLog, 1),
                                      Heard(b, kNoon + 30, "", ReceptionOrigin::kLog, 2)};
  {
    std::unique_ptr<SqliteArchive> archive = OpenOrFail(path);
    ASSERT_TRUE(archive);
    ArchiveAdded added;
    ASSERT_FALSE(archive->Add(log, added));
    EXPECT_EQ(added.receptions, 2u);
    EXPECT_EQ(added.frames, 2u);
  }
  struct Case {
    const char* what;
    std::vector<Reception> batch;
    std::uint64_t receptions;  // added
    std::uint64_t frames;      // added
  } cases[] = {
      {"the same log again", log, 0, 0},
      {"another station within the minute", {Heard(a, kNoon + 20, "DL1ABC", ReceptionOrigin::kModem)}, 1, 0},
      {"the network, heard a little earlier", {Heard(a, kNoon - 40, "DL1ABC-10", ReceptionOrigin::kNetwork)}, 1, 0},
      {"that station again", {Heard(a, kNoon + 20, "DL1ABC", ReceptionOrigin::kModem)}, 0, 0},
      {"the same text an orbit later", {Heard(a, kNoon + 5400, "DL1ABC", ReceptionOrigin::kModem)}, 1, 1},
      {"a text with quotes and a semicolon",
       {Heard("'); DROP TABLE frames; --", kNoon, "X\"Y", ReceptionOrigin::kNetwork)}, 1, 1},
  };
  std::unique_ptr<SqliteArchive> archive = OpenOrFail(path);  // opened again: nothing is lost
  ASSERT_TRUE(archive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveAdded added;
    ASSERT_FALSE(archive->Add(c.batch, added));
    EXPECT_EQ(added.receptions, c.receptions);
    EXPECT_EQ(added.frames, c.frames);
  }
  EXPECT_EQ(archive->Frames(), 4u);
  EXPECT_EQ(archive->Receptions(), 6u);

  // The frame keeps its first hearing, and the view names its channels as the CSV does.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* query = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT first_heard, \"Sun Sensor 1 (+Z)\", (SELECT count(*) FROM receptions r"
                               " WHERE r.frame_id = f.id) FROM frame_values f WHERE text = ?1 ORDER BY first_heard",
                               -1, &query, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_bind_text(query, 1, a.c_str(), -1, SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(query), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(query, 0), kNoon - 40);
  EXPECT_EQ(sqlite3_column_double(query, 1), 185);
  EXPECT_EQ(sqlite3_column_int64(query, 2), 3);
  sqlite3_finalize(query);
  sqlite3_close(db);
}

TEST(SqliteArchive, RefusesWhatItMayNotWriteAndLeavesItAsItWas) {
  TempDir dir;
  {  // an archive of a newer version
    std::unique_ptr<SqliteArchive> archive = OpenOrFail(dir / "newer.sqlite");
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "newer.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE archive SET version = version + 1", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (x); PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(sqlite3_open((dir / "foreign.sqlite").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes (text)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  WriteFile(dir / "log.txt", "20080513120000:" + std::string(test::kSensorLine) + "\r\n");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "elsewhere.sqlite", dir / "link.sqlite");

  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"newer.sqlite", "it was made by a newer version of this program (archive version 2); it is left as it is"},
      {"foreign.sqlite", "it is not an archive of this program"},
      {"log.txt", "it is not an archive"},
      {"folder", "it is not a regular file"},
      {"link.sqlite", "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    const bool file = std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
    const std::string before = file ? ReadFile(path) : std::string();
    Problem problem{};
    EXPECT_FALSE(SqliteArchive::Open(path, Channels(), problem));
    EXPECT_EQ(problem.kind, ProblemKind::kArchiveRefused);
    EXPECT_EQ(problem.text, c.reason);
    if (file) {
      EXPECT_EQ(ReadFile(path), before);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.sqlite"));
}

}  // namespace
}  // namespace nevo
