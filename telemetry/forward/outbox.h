// SPDX-License-Identifier: GPL-3.0-or-later
// The frames a station sends on, kept in its own archive file (SQLite)
// until each server has taken them: one row per frame and server, written
// before the first try and committed to disk, so that a kill or a power
// cut never loses one. A row is waiting, sent (a 2xx answer), refused (an
// answer that says trying again is useless; kept with it, to look at) or
// expired (waiting longer than it is worth sending). The same frame heard
// at the same moment is one row per server, however often it is queued.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/problem.h"

struct sqlite3;

namespace nevo {

enum class OutboxState : int { kWaiting = 0, kSent = 1, kRefused = 2, kExpired = 3 };

struct OutboxRow {
  std::int64_t id = 0;
  std::int64_t heard = 0;  // milliseconds since 1970, UTC
  std::string form;        // as it is posted
  int tries = 0;
};

class Outbox {
 public:
  ~Outbox();
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;

  // Opens the outbox of the archive file at path, making the archive where
  // none is; none with the problem (kArchiveRefused) when it cannot be.
  [[nodiscard]] static std::unique_ptr<Outbox> Open(const std::string& path, const ChannelTable& channels,
                                                    Problem& problem);
  // Another connection to this outbox, for another thread; none with the
  // problem when it cannot be opened.
  [[nodiscard]] std::unique_ptr<Outbox> Connect(Problem& problem) const;

  // Queues the frame (hex) heard at heard for each target, at the moment
  // queued, in one transaction on disk when this returns without a problem.
  [[nodiscard]] std::optional<Problem> Add(const std::vector<std::string>& targets, std::int64_t heard,
                                           std::int64_t queued, std::string_view frame, std::string_view form);

  // The waiting row of target heard first (then queued first); false when
  // none waits.
  [[nodiscard]] std::optional<Problem> Oldest(const std::string& target, std::optional<OutboxRow>& row);

  // Sets the row's state, its tries and the answer of its last try.
  [[nodiscard]] std::optional<Problem> Settle(std::int64_t id, OutboxState state, int tries, const std::string& answer);

  // Rows queued before oldest and still waiting become expired (their
  // count in expired); rows queued before oldest and sent, and every row
  // queued before forget_before, are deleted. A log's old frames sent on
  // today are as young as today.
  [[nodiscard]] std::optional<Problem> Expire(std::int64_t oldest, std::int64_t forget_before, std::uint64_t& expired);

  // The rows in state, of every target, or of the targets given.
  [[nodiscard]] std::uint64_t Count(OutboxState state);
  [[nodiscard]] std::uint64_t Count(OutboxState state, const std::vector<std::string>& targets);

  [[nodiscard]] const std::string& Where() const { return m_path; }

 private:
  Outbox(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}
  // A connection to the archive file at path, its outbox made when make.
  static std::unique_ptr<Outbox> OpenConnection(const std::string& path, bool make, Problem& problem);
  std::optional<Problem> Failed(const char* what);
  sqlite3* m_db;
  std::string m_path;
};

}  // namespace nevo
