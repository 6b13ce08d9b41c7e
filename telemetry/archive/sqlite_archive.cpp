// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/sqlite_archive.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "telemetry/archive/archive_schema.h"
#include "telemetry/version.h"
#include "telemetry/platform/file_status.h"

namespace nevo {

namespace {

// A failed step of a batch: its message, as SQLite says it.
struct StepFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Problem Refused(const std::string& path, const std::string& why) {
  return Problem{ProblemKind::kArchiveRefused, why, 0, path, 0};
}

// A read of at least this share of the archive's time reads the table in
// the file's order (and a range read sorts the frames here, when the
// archive holds at most kMostSortedFrames: their texts are held until all
// are read).
constexpr double kSortedShare = 0.25;
constexpr std::int64_t kMostSortedFrames = 4000000;
// Such a read of at least this many ids is read in two halves at once.
constexpr std::int64_t kSplitFrames = 100000;

// Pages are read where the system maps the file (up to this many bytes of
// it) instead of each being copied out of the system's cache: a tenth of
// a large read's time. SQLite writes the file as before.
constexpr const char* kMapFile = "PRAGMA mmap_size = 1073741824";

// The bits of the filter of a batch's texts (64 KiB): few false hits for
// a batch of ArchiveSink::kBatch.
constexpr std::size_t kNearBits = std::size_t{1} << 19;

constexpr const char* kEarlierFrame = "UPDATE frames SET first_heard = ?2 WHERE id = ?1 AND first_heard > ?2";
constexpr const char* kAddReception =
    "INSERT INTO receptions (frame_id, station_id, heard, origin, source, path, log_id, line)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT DO NOTHING";
constexpr const char* kFindStation = "SELECT id FROM stations WHERE call = ?1";
constexpr const char* kAddStation = "INSERT INTO stations (call) VALUES (?1)";
constexpr const char* kFindLog = "SELECT id FROM logs WHERE name = ?1";
constexpr const char* kAddLog = "INSERT INTO logs (name) VALUES (?1)";
constexpr const char* kSetReadPoint =
    "INSERT INTO read_points (station_id, log_id, read_offset) VALUES (?1, ?2, ?3)"
    " ON CONFLICT (station_id, log_id) DO UPDATE SET read_offset = excluded.read_offset";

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

// Runs sql as Run does, trying again for up to ten seconds while another
// process holds the file: SQLite does not wait by itself when two
// connections open a new file at once (the switch to WAL, the first
// reading of the WAL's index).
bool RunWhenFree(sqlite3* db, const std::string& sql, std::string& why) {
  for (int tries = 0;; ++tries) {
    char* error = nullptr;
    const int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) & 0xff;
    if (code == SQLITE_OK) return true;
    why = error != nullptr ? error : sqlite3_errstr(code);
    sqlite3_free(error);
    if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || tries == 1000) return false;
    sqlite3_sleep(10);
  }
}

// Puts the file in WAL mode, where it is not yet. The switch needs the file
// to itself, and while another process holds it SQLite leaves the mode as
// it was without an error: a connection left in the old mode would later
// fail to commit beside a reader. So the mode is asked until it is WAL.
bool SwitchToWal(sqlite3* db, std::string& why) {
  for (int tries = 0; tries <= 1000; ++tries) {
    sqlite3_stmt* statement = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode = WAL", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    const int code = sqlite3_errcode(db) & 0xff;
    sqlite3_finalize(statement);
    if (mode == "wal") return true;
    if (!mode.empty() || code == SQLITE_BUSY || code == SQLITE_LOCKED) {
      sqlite3_sleep(10);
      continue;
    }
    why = sqlite3_errmsg(db);
    return false;
  }
  why = "another process holds the archive";
  return false;
}

}  // namespace

SqliteArchive::~SqliteArchive() {
  for (const auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
  sqlite3_close(m_db);
  sqlite3_close(m_second);
}

std::unique_ptr<SqliteArchive> SqliteArchive::Open(const std::string& path, const ChannelTable& channels,
                                                   Problem& problem) {
  FileStatus info;
  if (platform::StatusOfPath(path, false, info) == 0 && info.kind != PathKind::kRegular) {
    problem = Refused(path, "it is not a regular file");
    return nullptr;
  }
  // Memory statistics take a lock around every allocation, and nothing
  // reads them. Only possible before SQLite's first use; later it is a no-op.
  static const int kNoMemoryStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)kNoMemoryStatistics;
  sqlite3* db = nullptr;
  // A link at the name is not followed: the archive is written only where
  // it is named. One thread uses a connection at a time, so SQLite's own
  // locks around each call (a sixth of an import's time) are left out.
  const int opened = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
      nullptr);
  std::unique_ptr<SqliteArchive> archive(new SqliteArchive(db, path));
  if (opened != SQLITE_OK) {
    problem = Refused(path, db != nullptr ? sqlite3_errmsg(db) : std::strerror(ENOMEM));
    return nullptr;
  }
  sqlite3_busy_timeout(db, 10000);
  std::string why;
  // Made in one transaction, so that two processes making it at once make it once.
  if (!RunWhenFree(db, "BEGIN IMMEDIATE", why)) {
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
  // An older archive is brought up to this version in the transaction
  // that looked at it; one that cannot be changed is used as it is.
  if (made_version < kArchiveVersion &&
      !Run(db, "SAVEPOINT migrate;" + ArchiveMigration(made_version, ArchiveEngine::kSqlite) + "RELEASE migrate", why)) {
    Run(db, "ROLLBACK TO migrate; RELEASE migrate", why);
  }
  if (!Run(db, "COMMIT", why) || !SwitchToWal(db, why) ||
      !Run(db, "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 16384; PRAGMA journal_size_limit = 67108864",
           why) ||
      !Run(db, kMapFile, why)) {
    problem = Refused(path, why);
    return nullptr;
  }
  return archive;
}

void SqliteArchive::ResetStatements() {
  for (const auto& [sql, statement] : m_statements) sqlite3_reset(statement);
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

void SqliteArchive::ForgetNear() {
  m_near.clear();
  m_near_frames.clear();
}

void SqliteArchive::LoadNearFrames(std::span<const Reception> receptions) {
  ForgetNear();
  m_near.reserve(receptions.size());
  std::vector<std::int64_t> times;
  times.reserve(receptions.size());
  m_near_bits.assign(kNearBits / 64, 0);
  const auto bits_of = [](std::string_view text) {
    // Two bits from one hash, the second from its product with a large odd
    // number, so that a 32-bit hash (armhf) gives two bits as well.
    const std::uint64_t hash = std::hash<std::string_view>()(text);
    const std::uint64_t mixed = hash * 0x9E3779B97F4A7C15ULL;
    return std::pair<std::size_t, std::size_t>(static_cast<std::size_t>(hash % kNearBits),
                                               static_cast<std::size_t>((mixed >> 32) % kNearBits));
  };
  for (const Reception& reception : receptions) {
    times.push_back(reception.heard);
    m_near.emplace(reception.text, kNoFrame);
    const auto [one, two] = bits_of(reception.text);
    m_near_bits[one / 64] |= std::uint64_t{1} << (one % 64);
    m_near_bits[two / 64] |= std::uint64_t{1} << (two % 64);
  }
  std::sort(times.begin(), times.end());
  const auto take = [&](sqlite3_stmt* near, std::int64_t from, std::int64_t to) {
    sqlite3_reset(near);
    sqlite3_bind_int64(near, 1, from);
    sqlite3_bind_int64(near, 2, to);
    int step = 0;
    while ((step = sqlite3_step(near)) == SQLITE_ROW) {
      const auto* text = static_cast<const char*>(sqlite3_column_blob(near, 0));
      const std::string_view read(text, static_cast<std::size_t>(sqlite3_column_bytes(near, 0)));
      const auto [one, two] = bits_of(read);
      if ((m_near_bits[one / 64] >> (one % 64) & m_near_bits[two / 64] >> (two % 64) & 1) == 0) continue;
      const auto it = m_near.find(read);
      if (it == m_near.end()) continue;
      m_near_frames.push_back(Known{sqlite3_column_int64(near, 1), sqlite3_column_int64(near, 2), it->second});
      it->second = static_cast<std::uint32_t>(m_near_frames.size() - 1);
    }
    if (step != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
  };
  if (times.empty()) return;
  // A batch whose times cover much of the archive's (a log whose times run
  // back and forth) reads the table once in the file's order: the time
  // index would look up each of those frames in the table by its id, four
  // times as long. Frames read that are more than a window away from every
  // reception are passed over by FrameOf.
  sqlite3_stmt* bounds = Statement("SELECT (SELECT min(first_heard) FROM frames), (SELECT max(first_heard) FROM frames)");
  if (sqlite3_step(bounds) != SQLITE_ROW) throw StepFailed(sqlite3_errmsg(m_db));
  const bool empty = sqlite3_column_type(bounds, 0) == SQLITE_NULL;
  const std::int64_t first = sqlite3_column_int64(bounds, 0);
  const std::int64_t last = sqlite3_column_int64(bounds, 1);
  sqlite3_reset(bounds);
  if (empty) return;
  const std::int64_t from = times.front() - kSameFrameSeconds;
  const std::int64_t to = times.back() + kSameFrameSeconds;
  const double covered = static_cast<double>(std::min(to, last) - std::max(from, first));
  if (covered >= kSortedShare * static_cast<double>(last - first + 1)) {
    take(Statement("SELECT text, id, first_heard FROM frames NOT INDEXED WHERE first_heard BETWEEN ?1 AND ?2"), from,
         to);
    return;
  }
  sqlite3_stmt* near = Statement("SELECT text, id, first_heard FROM frames WHERE first_heard BETWEEN ?1 AND ?2");
  for (std::size_t i = 0; i < times.size();) {
    // A stretch: times no more than two windows apart.
    std::size_t last_time = i;
    while (last_time + 1 < times.size() && times[last_time + 1] - times[last_time] <= 2 * kSameFrameSeconds) {
      ++last_time;
    }
    take(near, times[i] - kSameFrameSeconds, times[last_time] + kSameFrameSeconds);
    i = last_time + 1;
  }
}

std::int64_t SqliteArchive::FrameOf(const Reception& reception, ArchiveAdded& added) {
  // The nearest frame of the same text within the window, if any.
  std::uint32_t& first = m_near.find(reception.text)->second;
  Known* same = nullptr;
  for (std::uint32_t k = first; k != kNoFrame; k = m_near_frames[k].next) {
    Known& frame = m_near_frames[k];
    const std::int64_t apart = std::abs(frame.first_heard - reception.heard);
    if (apart > kSameFrameSeconds) continue;
    // Of two as near, the one heard first, as every engine picks it.
    const std::int64_t best = same == nullptr ? INT64_MAX : std::abs(same->first_heard - reception.heard);
    if (apart < best || (apart == best && frame.first_heard < same->first_heard)) same = &frame;
  }
  if (same != nullptr) {
    if (same->first_heard > reception.heard) {
      sqlite3_stmt* earlier = Statement(kEarlierFrame);
      sqlite3_bind_int64(earlier, 1, same->id);
      sqlite3_bind_int64(earlier, 2, reception.heard);
      if (sqlite3_step(earlier) != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
      same->first_heard = reception.heard;
    }
    return same->id;
  }
  static const std::string kAddFrame = AddFrameStatement();
  sqlite3_stmt* add = Statement(kAddFrame.c_str());
  sqlite3_bind_int64(add, 1, reception.heard);
  sqlite3_bind_text(add, 2, reception.text.data(), static_cast<int>(reception.text.size()), SQLITE_STATIC);
  sqlite3_bind_int(add, 3, reception.analog ? 1 : 0);
  sqlite3_bind_text(add, 4, kVersion, -1, SQLITE_STATIC);
  for (int c = 0; c < kChannelCount; ++c) sqlite3_bind_double(add, c + 5, reception.values[static_cast<std::size_t>(c)]);
  if (sqlite3_step(add) != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
  ++added.frames;
  const std::int64_t id = sqlite3_last_insert_rowid(m_db);
  m_near_frames.push_back(Known{id, reception.heard, first});
  first = static_cast<std::uint32_t>(m_near_frames.size() - 1);
  return id;
}

std::optional<Problem> SqliteArchive::Add(std::span<const Reception> receptions, ArchiveAdded& added,
                                          const ReadPoint* point) {
  std::string why;
  ResetStatements();
  if (!m_large_cache) {
    // A batch reaches pages of the time index all over the span of time it
    // covers: 64 MiB (SQLite's default is 2) keep them between batches
    // instead of reading them from the system again. Set when adding only,
    // so that a reader's memory stays small.
    m_large_cache = Run(m_db, "PRAGMA cache_size = -65536", why);
  }
  if (!RunWhenFree(m_db, "BEGIN IMMEDIATE", why)) return Problem{ProblemKind::kArchiveNotWritten, why, 0, m_path, 0};
  ArchiveAdded batch;
  try {
    LoadNearFrames(receptions);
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
    if (point != nullptr) {
      sqlite3_stmt* set = Statement(kSetReadPoint);
      sqlite3_bind_int64(set, 1, IdOf(kFindStation, kAddStation, point->station, m_stations));
      sqlite3_bind_int64(set, 2, IdOf(kFindLog, kAddLog, point->log, m_logs));
      sqlite3_bind_int64(set, 3, static_cast<std::int64_t>(point->offset));
      if (sqlite3_step(set) != SQLITE_DONE) throw StepFailed(sqlite3_errmsg(m_db));
    }
    ResetStatements();
    if (!Run(m_db, "COMMIT", why)) throw StepFailed(why);
    ForgetNear();
  } catch (const StepFailed& failed) {
    ResetStatements();
    Run(m_db, "ROLLBACK", why);
    // Ids handed out in the batch went with it.
    m_stations.clear();
    m_logs.clear();
    ForgetNear();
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

std::uint64_t SqliteArchive::Frames() { return Count("SELECT count(*) FROM frames"); }
std::uint64_t SqliteArchive::Receptions() { return Count("SELECT count(*) FROM receptions"); }

Problem SqliteArchive::ReadFailed() const {
  return Problem{ProblemKind::kArchiveNotRead, sqlite3_errmsg(m_db), 0, m_path, 0};
}

std::optional<Problem> SqliteArchive::ReadPoints(const std::string& station, std::vector<ReadPoint>& points) {
  points.clear();
  try {
    sqlite3_stmt* read = Statement(
        "SELECT l.name, p.read_offset FROM read_points p JOIN stations s ON s.id = p.station_id"
        " JOIN logs l ON l.id = p.log_id WHERE s.call = ?1 ORDER BY l.name");
    sqlite3_bind_text(read, 1, station.data(), static_cast<int>(station.size()), SQLITE_TRANSIENT);
    int step = 0;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
      points.push_back(ReadPoint{station, reinterpret_cast<const char*>(sqlite3_column_text(read, 0)),
                                 static_cast<std::uint64_t>(sqlite3_column_int64(read, 1))});
    }
    if (step != SQLITE_DONE) return ReadFailed();
  } catch (const StepFailed&) {
    return ReadFailed();
  }
  return std::nullopt;
}

bool SqliteArchive::ReadsInFileOrder(const ArchiveRange& range) {
  if (range.after_id > 0) return false;  // a follower's few new frames
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t most_id = 0;
  try {
    sqlite3_stmt* bounds = Statement("SELECT (SELECT min(first_heard) FROM frames), (SELECT max(first_heard) FROM frames),"
                                       " (SELECT max(id) FROM frames)");
    if (sqlite3_step(bounds) != SQLITE_ROW || sqlite3_column_type(bounds, 0) == SQLITE_NULL) return false;
    first = sqlite3_column_int64(bounds, 0);
    last = sqlite3_column_int64(bounds, 1);
    most_id = sqlite3_column_int64(bounds, 2);
    sqlite3_reset(bounds);
  } catch (const StepFailed&) {
    return false;
  }
  if (most_id > kMostSortedFrames) return false;
  m_most_id = most_id;
  // The share of the archive's time the range covers, taken for its share
  // of the frames.
  const double from = static_cast<double>(std::max(first, range.from.value_or(first)));
  const double to = static_cast<double>(std::min(last, range.to.value_or(last)));
  return last == first || (to - from) / static_cast<double>(last - first) >= kSortedShare;
}

namespace {

// A frame read in the file's order: its place in the texts of its part, to
// be handed on in order once all are read.
struct UnsortedFrame {
  std::int64_t first_heard;
  std::int64_t id;
  std::size_t text;
  std::uint32_t text_size;
  std::uint32_t counts;
  bool analog;
};

// The frames of one stretch of ids, read in the file's order, and their
// places in frames in order of first reception and id.
struct FramesPart {
  std::vector<UnsortedFrame> frames;
  std::vector<std::uint32_t> order;
  std::string texts;
  bool failed = false;
};

// Puts the places of part's frames in order of first reception and id.
// Frames are read in order of id, so a frame's place stands for its id:
// where the times' span leaves room, a time and a place are one number,
// and a million of those sort in a fraction of the time the frames take.
void SortPart(FramesPart& part) {
  std::vector<UnsortedFrame>& frames = part.frames;
  part.order.resize(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) part.order[i] = static_cast<std::uint32_t>(i);
  const auto earlier = [&](std::uint32_t a, std::uint32_t b) {
    return frames[a].first_heard != frames[b].first_heard ? frames[a].first_heard < frames[b].first_heard : a < b;
  };
  if (std::is_sorted(part.order.begin(), part.order.end(), earlier)) return;
  const auto [low, high] = std::minmax_element(frames.begin(), frames.end(), [](const UnsortedFrame& a, const UnsortedFrame& b) {
    return a.first_heard < b.first_heard;
  });
  const int place_bits = std::bit_width(frames.size());
  const auto span = static_cast<std::uint64_t>(high->first_heard) - static_cast<std::uint64_t>(low->first_heard);
  if (std::bit_width(span) + place_bits > 64) {
    std::sort(part.order.begin(), part.order.end(), earlier);
    return;
  }
  std::vector<std::uint64_t> keys(frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    keys[i] = (static_cast<std::uint64_t>(frames[i].first_heard) - static_cast<std::uint64_t>(low->first_heard))
                  << place_bits |
              i;
  }
  std::sort(keys.begin(), keys.end());
  const std::uint64_t mask = (std::uint64_t{1} << place_bits) - 1;
  for (std::size_t i = 0; i < keys.size(); ++i) part.order[i] = static_cast<std::uint32_t>(keys[i] & mask);
}

// Prepares sql (the read of range, ?4 on the calls) on db with every value
// bound: ids above first, and up to last when sql names ?3 + calls + 1.
sqlite3_stmt* PrepareRead(sqlite3* db, const std::string& sql, const ArchiveRange& range, std::int64_t first,
                          std::int64_t last) {
  sqlite3_stmt* read = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &read, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_int64(read, 1, first);
  if (range.from) sqlite3_bind_int64(read, 2, *range.from);
  if (range.to) sqlite3_bind_int64(read, 3, *range.to);
  int index = 4;
  for (const std::vector<std::string>* calls : {&range.sources, &range.stations}) {
    for (const std::string& call : *calls) {
      sqlite3_bind_text(read, index++, call.data(), static_cast<int>(call.size()), SQLITE_TRANSIENT);
    }
  }
  sqlite3_bind_int64(read, index, last);
  return read;
}

// Reads the frames with ids in (first, last] of sql into part, sorted by
// first reception and id.
void ReadPart(sqlite3* db, const std::string& sql, const ArchiveRange& range, std::int64_t first, std::int64_t last,
              FramesPart& part) {
  sqlite3_stmt* read = PrepareRead(db, sql, range, first, last);
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(read, sqlite3_finalize);
  if (read == nullptr) {
    part.failed = true;
    return;
  }
  // Room for every frame there may be, so that nothing is copied as it
  // grows; pages never written to cost nothing.
  part.frames.reserve(static_cast<std::size_t>(last - first));
  part.texts.reserve(static_cast<std::size_t>(last - first) * 64);
  int step = 0;
  while ((step = sqlite3_step(read)) == SQLITE_ROW) {
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(read, 2));
    part.frames.push_back(UnsortedFrame{sqlite3_column_int64(read, 1), sqlite3_column_int64(read, 0), part.texts.size(),
                                        static_cast<std::uint32_t>(size),
                                        range.counts ? static_cast<std::uint32_t>(sqlite3_column_int64(read, 4)) : 0,
                                        sqlite3_column_int(read, 3) != 0});
    part.texts.append(static_cast<const char*>(sqlite3_column_blob(read, 2)), size);
  }
  part.failed = step != SQLITE_DONE;
  SortPart(part);
}

}  // namespace

sqlite3* SqliteArchive::SecondReader() {
  if (m_second == nullptr) {
    // Read only, and at the same file the archive was opened as.
    if (sqlite3_open_v2(m_path.c_str(), &m_second, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      sqlite3_close(m_second);
      m_second = nullptr;
      return nullptr;
    }
    sqlite3_busy_timeout(m_second, 10000);
    std::string why;
    (void)Run(m_second, kMapFile, why);  // without, pages are copied as before
  }
  return m_second;
}

std::optional<Problem> SqliteArchive::Read(const ArchiveRange& range,
                                           const std::function<bool(const ArchivedFrame&)>& each) {
  // Frames come in order of first reception from the time index, each
  // looked up in the table by its id. A range of most of the archive is
  // read faster in the file's order and sorted here: one pass over the
  // table, where the index would look up every frame (four times as long
  // for a million), in two halves by id read at once on two connections.
  const bool sorted_here = ReadsInFileOrder(range);
  // The statement's text is made of fixed pieces only; every value is bound.
  // The counts in one look at the frame's receptions: twice their number,
  // plus one when more than one station or way heard it.
  std::string sql = range.counts ? "SELECT f.id, f.first_heard, f.text, f.analog,"
                                   " (SELECT count(*) * 2 + (min(r.station_id * 4 + r.origin) <"
                                   " max(r.station_id * 4 + r.origin)) FROM receptions r WHERE r.frame_id = f.id)"
                                   " FROM frames f"
                                 : "SELECT f.id, f.first_heard, f.text, f.analog FROM frames f";
  sql += sorted_here ? " NOT INDEXED WHERE f.id > ?1" : " WHERE f.id > ?1";
  if (range.from) sql += " AND f.first_heard >= ?2";
  if (range.to) sql += " AND f.first_heard <= ?3";
  int next = 4;
  const auto any_of = [&](const std::vector<std::string>& calls, const char* filter) {
    if (calls.empty()) return;
    sql += filter;
    for (std::size_t i = 0; i < calls.size(); ++i) sql += (i == 0 ? "?" : ", ?") + std::to_string(next++);
    sql += "))";
  };
  any_of(range.sources, " AND EXISTS (SELECT 1 FROM receptions r WHERE r.frame_id = f.id AND r.source IN (");
  any_of(range.stations,
         " AND EXISTS (SELECT 1 FROM receptions r JOIN stations s ON s.id = r.station_id"
         " WHERE r.frame_id = f.id AND s.call IN (");
  ArchivedFrame frame;
  const auto hand_on = [&](std::int64_t counts) {
    frame.receptions = static_cast<std::uint32_t>(counts / 2);
    frame.stations = frame.receptions == 0 ? 0 : 1 + static_cast<std::uint32_t>(counts % 2);
    return each(frame);
  };
  if (!sorted_here) {
    sql += " ORDER BY f.first_heard, f.id";
    sqlite3_stmt* read = PrepareRead(m_db, sql, range, range.after_id, 0);
    if (read == nullptr) return ReadFailed();
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(read, sqlite3_finalize);
    int step = 0;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
      frame.id = sqlite3_column_int64(read, 0);
      frame.first_heard = sqlite3_column_int64(read, 1);
      frame.text.assign(static_cast<const char*>(sqlite3_column_blob(read, 2)),
                        static_cast<std::size_t>(sqlite3_column_bytes(read, 2)));
      frame.analog = sqlite3_column_int(read, 3) != 0;
      if (!hand_on(range.counts ? sqlite3_column_int64(read, 4) : 0)) return std::nullopt;
    }
    return step == SQLITE_DONE ? std::nullopt : std::optional<Problem>(ReadFailed());
  }
  // Up to the highest id ReadsInFileOrder saw: both halves read the same
  // frames whichever later batches either connection sees, and a follower
  // reads those after the last id handed on.
  sql += " AND f.id <= ?" + std::to_string(next);
  const std::int64_t first = range.after_id;
  const std::int64_t last = std::max(first, m_most_id);
  const std::int64_t middle = first + (last - first) / 2;
  FramesPart low;
  FramesPart high;
  if (sqlite3* second = last - first >= kSplitFrames ? SecondReader() : nullptr) {
    std::thread other([&] { ReadPart(second, sql, range, middle, last, high); });
    ReadPart(m_db, sql, range, first, middle, low);
    other.join();
  } else {
    ReadPart(m_db, sql, range, first, last, low);
  }
  if (low.failed || high.failed) return ReadFailed();
  // The two sorted halves merged.
  const auto low_at = [&](std::size_t i) -> const UnsortedFrame& { return low.frames[low.order[i]]; };
  const auto high_at = [&](std::size_t i) -> const UnsortedFrame& { return high.frames[high.order[i]]; };
  std::size_t l = 0;
  std::size_t h = 0;
  while (l < low.frames.size() || h < high.frames.size()) {
    const bool from_low = h == high.frames.size() ||
                          (l < low.frames.size() && (low_at(l).first_heard != high_at(h).first_heard
                                                         ? low_at(l).first_heard < high_at(h).first_heard
                                                         : low_at(l).id < high_at(h).id));
    const FramesPart& part = from_low ? low : high;
    const UnsortedFrame& one = from_low ? low_at(l++) : high_at(h++);
    frame.id = one.id;
    frame.first_heard = one.first_heard;
    frame.text.assign(part.texts, one.text, one.text_size);
    frame.analog = one.analog;
    if (!hand_on(one.counts)) break;
  }
  return std::nullopt;
}

std::optional<Problem> SqliteArchive::ReceptionsOf(std::int64_t id, std::vector<Reception>& receptions) {
  receptions.clear();
  try {
    sqlite3_stmt* read = Statement(
        "SELECT s.call, r.heard, r.origin, r.source, r.path, l.name, r.line FROM receptions r"
        " JOIN stations s ON s.id = r.station_id LEFT JOIN logs l ON l.id = r.log_id"
        " WHERE r.frame_id = ?1 ORDER BY r.heard, s.call");
    sqlite3_bind_int64(read, 1, id);
    const auto text = [&](int column) {
      const unsigned char* value = sqlite3_column_text(read, column);
      return value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
    };
    int step = 0;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
      Reception& reception = receptions.emplace_back();
      reception.station = text(0);
      reception.heard = sqlite3_column_int64(read, 1);
      reception.origin = static_cast<ReceptionOrigin>(sqlite3_column_int(read, 2));
      reception.source = text(3);
      reception.path = text(4);
      reception.log = text(5);
      reception.line = static_cast<std::uint64_t>(sqlite3_column_int64(read, 6));
    }
    if (step != SQLITE_DONE) return ReadFailed();
  } catch (const StepFailed&) {
    return ReadFailed();
  }
  return std::nullopt;
}

std::optional<Problem> SqliteArchive::Stations(std::vector<std::string>& calls) {
  calls.clear();
  try {
    sqlite3_stmt* read = Statement("SELECT call FROM stations ORDER BY call");
    int step = 0;
    while ((step = sqlite3_step(read)) == SQLITE_ROW) {
      calls.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)));
    }
    if (step != SQLITE_DONE) return ReadFailed();
  } catch (const StepFailed&) {
    return ReadFailed();
  }
  return std::nullopt;
}

bool SqliteArchive::Changed() {
  // The data version moves when another connection commits to the file.
  const auto version = static_cast<std::int64_t>(Count("PRAGMA data_version"));
  const bool changed = version != m_data_version;
  m_data_version = version;
  return changed;
}

}  // namespace nevo
