// SPDX-License-Identifier: GPL-3.0-or-later
// The archive in one SQLite file, the station's own: every reception added
// once, in transactions that add a whole batch or nothing, so a killed
// import leaves the archive as the last batch left it and a second run
// completes it. Another process may add to the same file at the same time
// (each waits for the other's transaction). A file that is not an archive
// of ours, or one of a newer version, is refused and never written.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "telemetry/archive/reception.h"
#include "telemetry/channel_table.h"
#include "telemetry/problem.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nevo {

// What a batch added: receptions not there before, and frames among them
// not heard before.
struct ArchiveAdded {
  std::uint64_t receptions = 0;
  std::uint64_t frames = 0;
};

class SqliteArchive {
 public:
  ~SqliteArchive();
  SqliteArchive(const SqliteArchive&) = delete;
  SqliteArchive& operator=(const SqliteArchive&) = delete;

  // Opens the archive at path, making it where nothing (or an empty file)
  // stands. None with the problem (kArchiveRefused, its text the reason)
  // when it cannot be opened or is not an archive this version may write.
  [[nodiscard]] static std::unique_ptr<SqliteArchive> Open(const std::string& path, const ChannelTable& channels,
                                                           Problem& problem);

  // Adds the receptions in one transaction: all of them, or, with the
  // problem (kArchiveNotWritten) returned, none. A reception of a frame
  // whose text was heard within kSameFrameSeconds joins that frame.
  [[nodiscard]] std::optional<Problem> Add(std::span<const Reception> receptions, ArchiveAdded& added);

  [[nodiscard]] std::uint64_t Frames() const;
  [[nodiscard]] std::uint64_t Receptions() const;
  [[nodiscard]] const std::string& Path() const { return m_path; }

 private:
  SqliteArchive(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}
  // The statement of sql, prepared once and reset for its next use.
  sqlite3_stmt* Statement(const char* sql);
  // The id of name in table (stations or logs), added when it is not there.
  std::int64_t IdOf(const char* find, const char* add, const std::string& name,
                    std::map<std::string, std::int64_t>& known);
  // The frame that reception is one of, added when there is none.
  std::int64_t FrameOf(const Reception& reception, ArchiveAdded& added);
  [[nodiscard]] std::uint64_t Count(const char* sql) const;

  sqlite3* m_db;
  std::string m_path;
  std::map<const char*, sqlite3_stmt*> m_statements;  // by the address of their text
  // The ids of the names seen since the last batch began.
  std::map<std::string, std::int64_t> m_stations;
  std::map<std::string, std::int64_t> m_logs;
};

}  // namespace nevo
