// SPDX-License-Identifier: GPL-3.0-or-later
// The archive in a team's PostgreSQL database, reached through libpq by a
// postgresql:// URI. It keeps the SQLite archive's rules: the tables are
// made in an empty database in one transaction, a database that holds
// other tables but no archive of ours, or one of a newer version, is
// refused and never written, and each batch is added whole or not at all.
// Writers of one database take one advisory lock per batch, so that two
// stations adding the same frame at once make it once. A server that is
// down or went away fails the call (kArchiveNotWritten or kArchiveNotRead)
// and the next call connects again, so a feed catches up when it is back.
// The password of the URI is never in a message: libpq reads it from
// ~/.pgpass or PGPASSWORD, and one written in the URI is cut from every
// text that libpq or the server gives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/archive/archive.h"
#include "telemetry/archive/reception.h"
#include "telemetry/channel_table.h"
#include "telemetry/problem.h"

struct pg_conn;
struct pg_result;

namespace nevo {

class PostgresArchive final : public Archive {
 public:
  // The key of the advisory lock that each batch (and the making of the
  // tables) holds until its transaction ends; a tool that must hold the
  // writers of a database off takes it too.
  static constexpr std::int64_t kWriteLock = 0x6e65766f2d617263;  // "nevo-arc"
  // The channel that a batch which added receptions notifies.
  static constexpr const char* kChangedChannel = "nevo_archive_changed";

  ~PostgresArchive() override;
  PostgresArchive(const PostgresArchive&) = delete;
  PostgresArchive& operator=(const PostgresArchive&) = delete;

  // Connects to the database of uri and makes the tables where the
  // database is empty. None with the problem (kArchiveRefused, its text
  // the reason, its file the URI without password) when the server cannot
  // be reached or the database is not an archive this version may write.
  [[nodiscard]] static std::unique_ptr<PostgresArchive> Open(const std::string& uri, const ChannelTable& channels,
                                                             Problem& problem);

  [[nodiscard]] std::optional<Problem> Add(std::span<const Reception> receptions, ArchiveAdded& added,
                                           const ReadPoint* point = nullptr) override;
  [[nodiscard]] std::optional<Problem> ReadPoints(const std::string& station, std::vector<ReadPoint>& points) override;
  [[nodiscard]] std::optional<Problem> Read(const ArchiveRange& range,
                                            const std::function<bool(const ArchivedFrame&)>& each) override;
  [[nodiscard]] std::optional<Problem> ReceptionsOf(std::int64_t id, std::vector<Reception>& receptions) override;
  [[nodiscard]] std::optional<Problem> Stations(std::vector<std::string>& calls) override;
  // Non-blocking: takes what the server sent and looks for another
  // connection's notice. True after the connection was lost or made anew,
  // when a notice may have been missed.
  [[nodiscard]] bool Changed() override;
  [[nodiscard]] std::uint64_t Frames() override;
  [[nodiscard]] std::uint64_t Receptions() override;
  [[nodiscard]] const std::string& Where() const override { return m_where; }

  // A statement's parameter: text that the server reads as the statement
  // has it, or (with its type) an array in the server's binary form.
  struct Param {
    std::string value;
    unsigned array_type = 0;
  };

 private:
  PostgresArchive(pg_conn* connection, std::string where, std::vector<std::string> secrets);
  // A working connection: the one there is, or the same made anew (with
  // its LISTEN) when it was lost. False with the reason in why.
  bool Connected(std::string& why);
  // Runs sql with the parameters given as text; throws the reason (a
  // StepFailed of the .cpp) when the server refuses it or is gone.
  std::unique_ptr<pg_result, void (*)(pg_result*)> Run(const char* sql, const std::vector<Param>& params = {},
                                                       int expected = 0);
  // Runs sql, which takes no parameters and may hold several statements.
  void RunAll(const char* sql);
  // Runs sql, a COPY ... FROM STDIN, with rows in its binary form.
  void Copy(const char* sql, const std::string& rows);
  // Ends a transaction that failed, when the connection still works.
  void RollBack();
  // The ids of names in table (stations or logs), added where missing.
  void IdsOf(const char* sql, const std::vector<std::string_view>& names, std::vector<std::int64_t>& ids);
  // A read of sql into each row; the problem (kArchiveNotRead) when it fails.
  std::optional<Problem> ReadRows(const char* sql, const std::vector<Param>& params,
                                  const std::function<void(pg_result*, int)>& row);
  [[nodiscard]] std::uint64_t Count(const char* sql);
  // text as a message may show it: without the URI's password, on one line.
  [[nodiscard]] std::string Shown(std::string text) const;
  [[nodiscard]] std::string Why() const;
  [[nodiscard]] Problem Failed(ProblemKind kind, const std::string& why) const;

  pg_conn* m_connection;
  std::string m_where;                  // the URI without its password
  std::vector<std::string> m_secrets;   // the password as the URI writes it and as libpq reads it
  bool m_missed = true;                 // a notice may have been missed: Changed() says so once
};

}  // namespace nevo
