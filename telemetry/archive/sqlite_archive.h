// SPDX-License-Identifier: GPL-3.0-or-later
// The archive in one SQLite file, the station's own, in WAL mode. Another
// process may add to the same file at the same time (each waits for the
// other's transaction). A file that is not an archive of ours, or one of a
// newer version, is refused and never written.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "telemetry/archive/archive.h"
#include "telemetry/archive/reception.h"
#include "telemetry/channel_table.h"
#include "telemetry/problem.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nevo {

class SqliteArchive final : public Archive {
 public:
  ~SqliteArchive() override;
  SqliteArchive(const SqliteArchive&) = delete;
  SqliteArchive& operator=(const SqliteArchive&) = delete;

  // Opens the archive at path, making it where nothing (or an empty file)
  // stands. None with the problem (kArchiveRefused, its text the reason)
  // when it cannot be opened or is not an archive this version may write.
  [[nodiscard]] static std::unique_ptr<SqliteArchive> Open(const std::string& path, const ChannelTable& channels,
                                                           Problem& problem);

  [[nodiscard]] std::optional<Problem> Add(std::span<const Reception> receptions, ArchiveAdded& added,
                                           const ReadPoint* point = nullptr) override;
  [[nodiscard]] std::optional<Problem> ReadPoints(const std::string& station, std::vector<ReadPoint>& points) override;
  [[nodiscard]] std::optional<Problem> Read(const ArchiveRange& range,
                                            const std::function<bool(const ArchivedFrame&)>& each) override;
  [[nodiscard]] std::optional<Problem> ReceptionsOf(std::int64_t id, std::vector<Reception>& receptions) override;
  [[nodiscard]] std::optional<Problem> Stations(std::vector<std::string>& calls) override;
  [[nodiscard]] bool Changed() override;
  [[nodiscard]] std::uint64_t Frames() override;
  [[nodiscard]] std::uint64_t Receptions() override;
  [[nodiscard]] const std::string& Where() const override { return m_path; }

 private:
  SqliteArchive(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}
  // The statement of sql, prepared once and reset for its next use.
  sqlite3_stmt* Statement(const char* sql);
  // Ends every statement's reading: a statement left on a row would keep
  // its view of the file, and the next transaction could then never begin
  // once another process has written.
  void ResetStatements();
  // The id of name in table (stations or logs), added when it is not there.
  std::int64_t IdOf(const char* find, const char* add, const std::string& name,
                    std::map<std::string, std::int64_t>& known);
  // The frames already there that the receptions of a batch may be
  // hearings of: those first heard within kSameFrameSeconds of any of
  // them, read with one query per stretch of time, by text.
  void LoadNearFrames(std::span<const Reception> receptions);
  // The frame that reception is one of, added when there is none.
  std::int64_t FrameOf(const Reception& reception, ArchiveAdded& added);
  [[nodiscard]] std::uint64_t Count(const char* sql) const;
  // The problem of a read that failed: SQLite's message.
  [[nodiscard]] Problem ReadFailed() const;

  sqlite3* m_db;
  std::string m_path;
  std::map<const char*, sqlite3_stmt*> m_statements;  // by the address of their text
  // The ids of the names seen since the last batch began.
  std::map<std::string, std::int64_t> m_stations;
  std::map<std::string, std::int64_t> m_logs;
  // The batch's frames by text: id and first reception.
  struct Known {
    std::int64_t id;
    std::int64_t first_heard;
  };
  // Keys view the batch's receptions or m_near_texts, both kept while the
  // batch is added.
  std::unordered_multimap<std::string_view, Known> m_near;
  std::deque<std::string> m_near_texts;  // of the frames read from the archive
  std::int64_t m_data_version = -1;  // as Changed() last saw it
};

}  // namespace nevo
