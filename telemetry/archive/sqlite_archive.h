// SPDX-License-Identifier: GPL-3.0-or-later
// The archive in one SQLite file, the station's own, in WAL mode. Another
// process may add to the same file at the same time (each waits for the
// other's transaction). A file that is not an archive of ours, or one of a
// newer version, is refused and never written.
#pragma once

#include <cstdint>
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
  // hearings of: those of the batch's texts first heard within
  // kSameFrameSeconds of any of them, read with one query per stretch of
  // time. A frame read whose text is none of the batch's is passed over
  // without a copy: a log whose times run back and forth meets many.
  void LoadNearFrames(std::span<const Reception> receptions);
  // The frame that reception is one of, added when there is none.
  std::int64_t FrameOf(const Reception& reception, ArchiveAdded& added);
  // Forgets the batch's frames.
  void ForgetNear();
  // Whether range covers so much of the archive that reading the table in
  // the file's order and sorting is quicker than the time index.
  bool ReadsInFileOrder(const ArchiveRange& range);
  // A second connection to the file, read only, for reading half of a
  // range at once with m_db; none when it cannot be opened.
  sqlite3* SecondReader();
  [[nodiscard]] std::uint64_t Count(const char* sql) const;
  // The problem of a read that failed: SQLite's message.
  [[nodiscard]] Problem ReadFailed() const;

  sqlite3* m_db;
  sqlite3* m_second = nullptr;  // made by SecondReader
  std::string m_path;
  std::map<const char*, sqlite3_stmt*> m_statements;  // by the address of their text
  // The ids of the names seen since the last batch began.
  std::map<std::string, std::int64_t> m_stations;
  std::map<std::string, std::int64_t> m_logs;
  // The frames a batch's receptions may join: id, first reception, and the
  // next frame of the same text (kNoFrame: none), in m_near_frames.
  static constexpr std::uint32_t kNoFrame = UINT32_MAX;
  struct Known {
    std::int64_t id;
    std::int64_t first_heard;
    std::uint32_t next;
  };
  std::vector<Known> m_near_frames;
  // Each text of the batch (viewing the batch's receptions, kept while it
  // is added) to its first frame in m_near_frames.
  std::unordered_map<std::string_view, std::uint32_t> m_near;
  // Two bits for each text of m_near, by its hash: most frames read that
  // are of none of them are passed over here, within the processor's cache.
  std::vector<std::uint64_t> m_near_bits;
  bool m_large_cache = false;
  std::int64_t m_most_id = 0;  // the highest frame id, as ReadsInFileOrder last saw it  // the cache for adding has been set
  std::int64_t m_data_version = -1;  // as Changed() last saw it
};

}  // namespace nevo
