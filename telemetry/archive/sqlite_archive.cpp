// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/sqlite_archive.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "telemetry/archive/archive_schema.h"
#include "telemetry/version.h"

namespace nevo {

namespace {

// A failed step of a batch: its message, as SQLite says it.
struct StepFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Problem Refused(const std::string& path, const std::string& why) {
  return Problem{ProblemKind::kArchiveRefused, why, 0, path, 0};
}

constexpr const char* kFindFrame =
    "SELECT id, first_heard FROM frames WHERE first_heard BETWEEN ?1 - ?3 AND ?1 + ?3 AND text = ?2"
    " ORDER BY abs(first_heard - ?1) LIMIT 1";
constexpr const char* kEarlierFrame = "UPDATE frames SET first_heard = ?2 WHERE id = ?1 AND first_heard > ?2";
constexpr const char* kAddReception =
    "INSERT INTO receptions (frame_id, station_id, heard, origin, source, path, log_id, line)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT DO NOTHING";
constexpr const char* kFindStation = "SELECT id FROM stations WHERE call = ?1";
constexpr const char* kAddStation = "INSERT INTO stations (call) VALUES (?1)";
constexpr const char* kFindLog = "SELECT id FROM logs WHERE name = ?1";
constexpr const char* kAddLog = "INSERT INTO logs (name) VALUES (?1)";

std::string AddFrameStatement() {
  std::string columns = "first_heard, text, analog, decoder";
  std::string values = "?1, ?2, ?3, ?4";
  for (int c = 1; c <= kChannelCount; ++c) {
    columns += ", c" + std::to_string(c);
    values += ", ?" + std::to_string(c + 4);
  }
  return "INSERT INTO frames (" + columns + ") VALUES (" + values + ")";
}

// Runs sql, which returns no rows; false with the reason in why.
bool Run(sqlite3* db, const std::string& sql, std::string& why) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return true;
  why = error != nullptr ? error : sqlite3_errmsg(db);
  sqlite3_free(error);
  return false;
}

}  // namespace

SqliteArchive::~SqliteArchive() {
  for (const auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
  sqlite3_close(m_db);
}

std::unique_ptr<SqliteArchive> SqliteArchive::Open(const std::string& path, const ChannelTable& channels,
                                                   Problem& problem) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    problem = Refused(path, "it is not a regular file");
    return nullptr;
  }
  sqlite3* db = nullptr;
  // A link at the name is not followed: the archive is written only where it is named.
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                                     nullptr);
  std::unique_ptr<SqliteArchive> archive(new SqliteArchive(db, path));
  if (opened != SQLITE_OK) {
    problem = Refused(path, db != nullptr ? sqlite3_errmsg(db) : std::strerror(ENOMEM));
    return nullptr;
  }
  sqlite3_busy_timeout(db, 10000);
  std::string why;
  // Made in one transaction, so that two processes making it at once make it once.
  if (!Run(db, "BEGIN IMMEDIATE", why)) {
    problem = Refused(path, sqlite3_errcode(db) == SQLITE_NOTADB ? "it is not an archive" : why);
    return nullptr;
  }
  const bool empty = archive->Count("SELECT count(*) FROM sqlite_master") == 0;
  if (sqlite3_errcode(db) == SQLITE_NOTADB) {
    Run(db, "ROLLBACK", why);
    problem = Refused(path, "it is not an archive");
    return nullptr;
  }
  if (empty && !Run(db, ArchiveSchema(channels, ArchiveEngine::kSqlite), why)) {
    Run(db, "ROLLBACK", why);
    problem = Refused(path, "it cannot be made: " + why);
    return nullptr;
  }
  sqlite3_stmt* version = nullptr;
  int made_version = -1;
  if (sqlite3_prepare_v2(db, "SELECT version FROM archive WHERE name = ?1", -1, &version, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(version, 1, kArchiveName, -1, SQLITE_STATIC);
    if (sqlite3_step(version) == SQLITE_ROW) made_version = sqlite3_column_int(version, 0);
  }
  sqlite3_finalize(version);
  if (made_version < 0) {
    Run(db, "ROLLBACK", why);
    problem = Refused(path, "it is not an archive of this program");
    return nullptr;
  }
  if (made_version > kArchiveVersion) {
    Run(db, "ROLLBACK", why);
    problem = Refused(path, "it was made by a newer version of this program (archive version " +
                                std::to_string(made_version) + "); it is left as it is");
    return nullptr;
  }
  if (!Run(db, "COMMIT", why) || !Run(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", why)) {
    problem = Refused(path, why);
    return nullptr;
  }
  return archive;
}

sqlite3_stmt* SqliteArchive::Statement(const char* sql) {
  sqlite3_stmt*& statement = m_statements[sql];
  if (statement == nullptr && sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    throw StepFailed(sqlite3_errmsg(m_db));
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  return statement;
}

std::int64_t SqliteArchive::IdOf(const char* find, const char* add, const std::string& name,
                                 std::map<std::string, std::int64_t>& known) {
  if (const auto it = known.find(name); it != known.end()) return it->second;
  sqlite3_stmt* statement = Statement(find);
  sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  std::int64_t id = 0;
  const int found = sqlite3_step(statement);
  if (found == SQLITE_ROW) {
    id = sqlite3_column_int64(statement, 0);
  } else if (found != SQLITE_DONE) {
    throw StepFailed(sqlite3_errmsg(m_db));
  } else {
    statement = Statement(add);
    sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(statement) != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
    id = sqlite3_last_insert_rowid(m_db);
  }
  known.emplace(name, id);
  return id;
}

std::int64_t SqliteArchive::FrameOf(const Reception& reception, ArchiveAdded& added) {
  const auto text_of = [&](sqlite3_stmt* statement, int index) {
    sqlite3_bind_text(statement, index, reception.text.data(), static_cast<int>(reception.text.size()), SQLITE_STATIC);
  };
  sqlite3_stmt* find = Statement(kFindFrame);
  sqlite3_bind_int64(find, 1, reception.heard);
  text_of(find, 2);
  sqlite3_bind_int(find, 3, kSameFrameSeconds);
  const int found = sqlite3_step(find);
  if (found == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(find, 0);
    if (sqlite3_column_int64(find, 1) > reception.heard) {
      sqlite3_stmt* earlier = Statement(kEarlierFrame);
      sqlite3_bind_int64(earlier, 1, id);
      sqlite3_bind_int64(earlier, 2, reception.heard);
      if (sqlite3_step(earlier) != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
    }
    return id;
  }
  if (found != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
  static const std::string kAddFrame = AddFrameStatement();
  sqlite3_stmt* add = Statement(kAddFrame.c_str());
  sqlite3_bind_int64(add, 1, reception.heard);
  text_of(add, 2);
  sqlite3_bind_int(add, 3, reception.analog ? 1 : 0);
  sqlite3_bind_text(add, 4, kVersion, -1, SQLITE_STATIC);
  for (int c = 0; c < kChannelCount; ++c) sqlite3_bind_double(add, c + 5, reception.values[static_cast<std::size_t>(c)]);
  if (sqlite3_step(add) != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
  ++added.frames;
  return sqlite3_last_insert_rowid(m_db);
}

std::optional<Problem> SqliteArchive::Add(std::span<const Reception> receptions, ArchiveAdded& added) {
  std::string why;
  if (!Run(m_db, "BEGIN IMMEDIATE", why)) return Problem{ProblemKind::kArchiveNotWritten, why, 0, m_path, 0};
  ArchiveAdded batch;
  try {
    for (const Reception& reception : receptions) {
      const std::int64_t frame = FrameOf(reception, batch);
      const std::int64_t station = IdOf(kFindStation, kAddStation, reception.station, m_stations);
      sqlite3_stmt* add = Statement(kAddReception);
      sqlite3_bind_int64(add, 1, frame);
      sqlite3_bind_int64(add, 2, station);
      sqlite3_bind_int64(add, 3, reception.heard);
      sqlite3_bind_int(add, 4, static_cast<int>(reception.origin));
      sqlite3_bind_text(add, 5, reception.source.data(), static_cast<int>(reception.source.size()), SQLITE_STATIC);
      sqlite3_bind_text(add, 6, reception.path.data(), static_cast<int>(reception.path.size()), SQLITE_STATIC);
      if (!reception.log.empty()) {
        sqlite3_bind_int64(add, 7, IdOf(kFindLog, kAddLog, reception.log, m_logs));
        sqlite3_bind_int64(add, 8, static_cast<std::int64_t>(reception.line));
      }
      if (sqlite3_step(add) != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
      batch.receptions += static_cast<std::uint64_t>(sqlite3_changes(m_db));
    }
    if (!Run(m_db, "COMMIT", why)) throw StepFailed(why);
  } catch (const StepFailed& failed) {
    Run(m_db, "ROLLBACK", why);
    // Ids handed out in the batch went with it.
    m_stations.clear();
    m_logs.clear();
    return Problem{ProblemKind::kArchiveNotWritten, failed.what(), 0, m_path, 0};
  }
  added.receptions += batch.receptions;
  added.frames += batch.frames;
  return std::nullopt;
}

std::uint64_t SqliteArchive::Count(const char* sql) const {
  sqlite3_stmt* statement = nullptr;
  std::uint64_t count = 0;
  if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    count = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
  }
  sqlite3_finalize(statement);
  return count;
}

std::uint64_t SqliteArchive::Frames() const { return Count("SELECT count(*) FROM frames"); }
std::uint64_t SqliteArchive::Receptions() const { return Count("SELECT count(*) FROM receptions"); }

}  // namespace nevo
