// SPDX-License-Identifier: GPL-3.0-or-later
// A PostgreSQL server of its own for a test or a benchmark: a cluster made
// by initdb in a fresh folder, the server listening on 127.0.0.1 at a free
// port with its socket in that folder. The server refuses to run as root,
// so under root it runs as nobody, the folder given to that user. It stops
// with the object (a test that fails included), and stops itself when the
// process that started it dies.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace nevo::test {

class PostgresServer {
 public:
  // The folder of initdb and postgres (/usr/lib/postgresql/VERSION/bin, the
  // newest), or empty when no server is installed.
  [[nodiscard]] static std::string ProgramFolder();
  // Why no server can be started here, for a skipped test: empty when one can.
  [[nodiscard]] static std::string Missing();

  // Makes the cluster and starts the server; durable keeps fsync on, as a
  // real server has it (a test does without). Throws std::runtime_error with
  // the server's own words when it cannot.
  explicit PostgresServer(bool durable = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  [[nodiscard]] int Port() const { return m_port; }
  // The URI of database for the superuser, whom loopback trusts: no password.
  [[nodiscard]] std::string Uri(const std::string& database = "postgres") const;
  // The URI of database for role with password, over TCP, where the server asks for it.
  [[nodiscard]] std::string Uri(const std::string& database, const std::string& role,
                                const std::string& password) const;
  // A new, empty database; its name.
  std::string NewDatabase();
  // Runs sql (one or more statements) in database as the superuser: the
  // first column of each row of the last statement's result, a line each.
  // Throws std::runtime_error with the server's message when it fails.
  std::string Sql(const std::string& database, const std::string& sql) const;

  // A fast shutdown, as `pg_ctl stop` makes one: the sessions are ended and
  // the server is gone when it returns.
  void Stop();
  // Starts the server again on its folder and port.
  void Start();

 private:
  // Starts postgres and waits until it takes connections; false when it
  // ended first (its log says why).
  bool Launch();
  [[nodiscard]] std::string LogTail() const;

  TempDir m_dir;
  std::string m_programs;
  bool m_durable;
  int m_port = 0;
  pid_t m_pid = -1;
  int m_databases = 0;
};

}  // namespace nevo::test
