// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/forward/outbox.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include "telemetry/archive/archive_target.h"

namespace nevo {

namespace {

// UNIQUE (target, frame, heard) makes the same frame heard at the same moment a single row per
// server. The index's columns follow Oldest's filter and order, and also serve Count.
constexpr const char* kMake =
    "CREATE TABLE IF NOT EXISTS outbox ("
    " id INTEGER PRIMARY KEY,"
    " target TEXT NOT NULL,"
    " heard INTEGER NOT NULL,"
    " queued INTEGER NOT NULL,"
    " frame TEXT NOT NULL,"
    " form TEXT NOT NULL,"
    " state INTEGER NOT NULL DEFAULT 0,"
    " tries INTEGER NOT NULL DEFAULT 0,"
    " answer TEXT NOT NULL DEFAULT '',"
    " UNIQUE (target, frame, heard));"
    "CREATE INDEX IF NOT EXISTS outbox_by_target ON outbox (target, state, heard, id)";

// A statement prepared for one call and finalized when it ends.
class Statement {
 public:
  // A failed prepare leaves m_statement null, which Ready reports. sqlite3_finalize on null does
  // nothing.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr); }
  ~Statement() { sqlite3_finalize(m_statement); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  [[nodiscard]] bool Ready() const { return m_statement != nullptr; }
  sqlite3_stmt* operator*() const { return m_statement; }

 private:
  sqlite3_stmt* m_statement = nullptr;
};

}  // namespace

// sqlite3_close on a null handle does nothing.
Outbox::~Outbox() { sqlite3_close(m_db); }

// This reads sqlite3_errmsg, so callers build it before ROLLBACK, which would otherwise replace
// the message.
std::optional<Problem> Outbox::Failed(const char* what) {
  return Problem{ProblemKind::kArchiveNotWritten, std::string(what) + ": " + sqlite3_errmsg(m_db), 0, m_path, 0};
}

std::unique_ptr<Outbox> Outbox::Open(const std::string& path, const ChannelTable& channels, Problem& problem) {
  // The file is an archive of ours (or made one) before a table is added to it.
  if (!OpenArchive(path, channels, problem)) return nullptr;
  return OpenConnection(path, true, problem);
}

std::unique_ptr<Outbox> Outbox::Connect(Problem& problem) const { return OpenConnection(m_path, false, problem); }

std::unique_ptr<Outbox> Outbox::OpenConnection(const std::string& path, bool make, Problem& problem) {
  sqlite3* db = nullptr;
  // The file is neither created nor opened through a symbolic link; Open has already made it
  // through OpenArchive.
  const int opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  // The handle is wrapped before its result is checked, so a handle sqlite allocated on failure is
  // closed on return.
  std::unique_ptr<Outbox> outbox(new Outbox(db, path));
  if (opened != SQLITE_OK) {
    // A null db means sqlite could not allocate memory, hence the ENOMEM text.
    problem = Problem{ProblemKind::kArchiveRefused, db != nullptr ? sqlite3_errmsg(db) : std::strerror(ENOMEM), 0, path, 0};
    return nullptr;
  }
  // The queuing connection and the sending connections write the same file, so a locked database
  // is waited on for up to 10 s instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  // Each frame queued is on disk when Add returns, not only in the WAL's
  // pages in memory: a power cut loses none.
  char* error = nullptr;
  // Only the first connection runs kMake, and IF NOT EXISTS keeps reopening an existing outbox
  // harmless.
  if (sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, &error) != SQLITE_OK ||
      (make && sqlite3_exec(db, kMake, nullptr, nullptr, &error) != SQLITE_OK)) {
    problem = Problem{ProblemKind::kArchiveRefused,
                      std::string("its outbox cannot be made: ") + (error != nullptr ? error : sqlite3_errmsg(db)), 0,
                      path, 0};
    sqlite3_free(error);
    return nullptr;
  }
  return outbox;
}

std::optional<Problem> Outbox::Add(const std::vector<std::string>& targets, std::int64_t heard, std::int64_t queued,
                                   std::string_view frame, std::string_view form) {
  // BEGIN IMMEDIATE takes the write lock first, so the rows for all targets are committed together
  // or not at all.
  if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed("cannot queue");
  // SQLITE_STATIC requires the bound strings to stay alive until the step; they do within each
  // pass of the loop.
  Statement add(m_db, "INSERT OR IGNORE INTO outbox (target, heard, queued, frame, form) VALUES (?1, ?2, ?5, ?3, ?4)");
  bool ok = add.Ready();
  for (const std::string& target : targets) {
    if (!ok) break;
    sqlite3_reset(*add);
    sqlite3_bind_text(*add, 1, target.data(), static_cast<int>(target.size()), SQLITE_STATIC);
    sqlite3_bind_int64(*add, 2, heard);
    sqlite3_bind_text(*add, 3, frame.data(), static_cast<int>(frame.size()), SQLITE_STATIC);
    sqlite3_bind_text(*add, 4, form.data(), static_cast<int>(form.size()), SQLITE_STATIC);
    sqlite3_bind_int64(*add, 5, queued);
    // A duplicate ignored by INSERT OR IGNORE still gives SQLITE_DONE, so queuing a frame again is
    // no error.
    ok = sqlite3_step(*add) == SQLITE_DONE;
  }
  if (ok && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return std::nullopt;
  std::optional<Problem> problem = Failed("cannot queue");
  sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  return problem;
}

// row is cleared first, so on an error or an empty queue the caller sees none. Ordering by heard
// and then id sends frames in the order heard, and ties in the order queued.
std::optional<Problem> Outbox::Oldest(const std::string& target, std::optional<OutboxRow>& row) {
  row.reset();
  Statement oldest(m_db,
                   "SELECT id, heard, form, tries FROM outbox WHERE target = ?1 AND state = 0"
                   " ORDER BY heard, id LIMIT 1");
  if (!oldest.Ready()) return Failed("cannot be read");
  sqlite3_bind_text(*oldest, 1, target.data(), static_cast<int>(target.size()), SQLITE_STATIC);
  const int step = sqlite3_step(*oldest);
  if (step == SQLITE_DONE) return std::nullopt;
  if (step != SQLITE_ROW) return Failed("cannot be read");
  row = OutboxRow{sqlite3_column_int64(*oldest, 0), sqlite3_column_int64(*oldest, 1),
                  reinterpret_cast<const char*>(sqlite3_column_text(*oldest, 2)), sqlite3_column_int(*oldest, 3)};
  return std::nullopt;
}

// A single autocommit update. An id already deleted by Expire changes nothing and still returns no
// problem.
std::optional<Problem> Outbox::Settle(std::int64_t id, OutboxState state, int tries, const std::string& answer) {
  Statement settle(m_db, "UPDATE outbox SET state = ?2, tries = ?3, answer = ?4 WHERE id = ?1");
  if (!settle.Ready()) return Failed("cannot be written");
  sqlite3_bind_int64(*settle, 1, id);
  sqlite3_bind_int(*settle, 2, static_cast<int>(state));
  sqlite3_bind_int(*settle, 3, tries);
  sqlite3_bind_text(*settle, 4, answer.data(), static_cast<int>(answer.size()), SQLITE_STATIC);
  if (sqlite3_step(*settle) != SQLITE_DONE) return Failed("cannot be written");
  return std::nullopt;
}

// With oldest at now minus 7 days, waiting rows queued before it become state 3. Rows in state 1
// older than that are deleted, and so is every row older than forget_before. expired is read right
// after the UPDATE, before the DELETE changes sqlite3_changes. It is zeroed on failure because the
// rollback undid the update.
std::optional<Problem> Outbox::Expire(std::int64_t oldest, std::int64_t forget_before, std::uint64_t& expired) {
  expired = 0;
  if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed("cannot be written");
  Statement expire(m_db, "UPDATE outbox SET state = 3 WHERE state = 0 AND queued < ?1");
  Statement forget(m_db, "DELETE FROM outbox WHERE (state = 1 AND queued < ?1) OR queued < ?2");
  bool ok = expire.Ready() && forget.Ready();
  if (ok) {
    sqlite3_bind_int64(*expire, 1, oldest);
    ok = sqlite3_step(*expire) == SQLITE_DONE;
    expired = static_cast<std::uint64_t>(sqlite3_changes(m_db));
  }
  if (ok) {
    sqlite3_bind_int64(*forget, 1, oldest);
    sqlite3_bind_int64(*forget, 2, forget_before);
    ok = sqlite3_step(*forget) == SQLITE_DONE;
  }
  if (ok && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return std::nullopt;
  std::optional<Problem> problem = Failed("cannot be written");
  sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  expired = 0;
  return problem;
}

// The count is summed target by target, so rows of servers not listed are left out. A failed
// prepare returns 0, which looks the same as an empty outbox.
std::uint64_t Outbox::Count(OutboxState state, const std::vector<std::string>& targets) {
  Statement count(m_db, "SELECT count(*) FROM outbox WHERE state = ?1 AND target = ?2");
  if (!count.Ready()) return 0;
  std::uint64_t rows = 0;
  for (const std::string& target : targets) {
    sqlite3_reset(*count);
    sqlite3_bind_int(*count, 1, static_cast<int>(state));
    sqlite3_bind_text(*count, 2, target.data(), static_cast<int>(target.size()), SQLITE_STATIC);
    if (sqlite3_step(*count) == SQLITE_ROW) rows += static_cast<std::uint64_t>(sqlite3_column_int64(*count, 0));
  }
  return rows;
}

// Counts the rows in state across all targets, including targets no longer configured.
std::uint64_t Outbox::Count(OutboxState state) {
  Statement count(m_db, "SELECT count(*) FROM outbox WHERE state = ?1");
  if (!count.Ready()) return 0;
  sqlite3_bind_int(*count, 1, static_cast<int>(state));
  return sqlite3_step(*count) == SQLITE_ROW ? static_cast<std::uint64_t>(sqlite3_column_int64(*count, 0)) : 0;
}

}  // namespace nevo
