// SPDX-License-Identifier: GPL-3.0-or-later
// What only a team's PostgreSQL archive meets, on a real server started for
// each test: the server stopped in the middle of a batch and started again,
// a password written in the URI, and a station's role that may add but not
// change what is there. What every engine promises is in
// archive_engines_test.cpp.
#include "telemetry/archive/postgres_archive.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/postgres_server.h"
#include "tests/telemetry/archive/heard.h"

namespace nevo {
namespace {

using test::Channels;
using test::Heard;
using test::kNoon;

using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;

// A station's role as the README has a team make it: the administrator's
// roles, and the owner's grants once the tables of database are made.
std::string StationRole(const std::string& database) {
  return "CREATE ROLE nevo_station NOLOGIN;"
         "CREATE ROLE dl1abc LOGIN PASSWORD 'Secr3t-pa55' IN ROLE nevo_station;"
         "GRANT CONNECT, TEMPORARY ON DATABASE " + database + " TO nevo_station;"
         "GRANT USAGE ON SCHEMA public TO nevo_station;"
         "GRANT SELECT ON archive, stations, logs, frames, receptions, read_points, frame_values TO nevo_station;"
         "GRANT INSERT ON stations, logs, frames, receptions, read_points TO nevo_station;"
         "GRANT UPDATE (first_heard) ON frames TO nevo_station;"
         "GRANT UPDATE (read_offset) ON read_points TO nevo_station;"
         "GRANT USAGE ON SEQUENCE stations_id_seq, logs_id_seq, frames_id_seq TO nevo_station;";
}

class PostgresArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = test::PostgresServer::Missing(); !missing.empty()) {
      GTEST_SKIP() << "these cases need a PostgreSQL server: " << missing;
    }
    m_server = std::make_unique<test::PostgresServer>();
  }

  std::unique_ptr<PostgresArchive> OpenOrFail(const std::string& uri) {
    Problem problem{};
    std::unique_ptr<PostgresArchive> archive = PostgresArchive::Open(uri, Channels(), problem);
    EXPECT_TRUE(archive) << problem.text;
    return archive;
  }

  static std::vector<Reception> Batch(int first, int count, const std::string& station) {
    std::vector<Reception> batch;
    for (int i = first; i < first + count; ++i) {
      batch.push_back(Heard("F" + std::to_string(i), kNoon + 90 * i, station, ReceptionOrigin::kModem));
    }
    return batch;
  }

  std::unique_ptr<test::PostgresServer> m_server;
};

TEST_F(PostgresArchiveTest, AServerStoppedMidBatchFailsItAndTheSameArchiveAddsItWhenBack) {
  const std::string database = m_server->NewDatabase();
  const std::string uri = m_server->Uri(database);
  std::unique_ptr<PostgresArchive> archive = OpenOrFail(uri);
  ASSERT_TRUE(archive);
  ArchiveAdded added;
  const ReadPoint first_point{"DL1ABC", "journal.txt", 100};
  ASSERT_FALSE(archive->Add(Batch(0, 100, "DL1ABC"), added, &first_point));

  // Another session holds the writers' lock, so the next batch waits inside
  // its transaction until the server stops under it.
  const Connection holder(PQconnectdb(uri.c_str()), PQfinish);
  const std::string key = std::to_string(PostgresArchive::kWriteLock);
  const char* values[] = {key.c_str()};
  PQclear(PQexecParams(holder.get(), "SELECT pg_advisory_lock($1::bigint)", 1, nullptr, values, nullptr, nullptr, 0));
  const std::vector<Reception> second = Batch(100, 100, "DL1ABC");
  const ReadPoint second_point{"DL1ABC", "journal.txt", 200};
  std::optional<Problem> failed;
  ArchiveAdded failed_added;
  std::thread adding([&] { failed = archive->Add(second, failed_added, &second_point); });
  bool waiting = false;
  for (int look = 0; look < 1000 && !waiting; ++look) {
    waiting = m_server->Sql(database,
                            "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'nevo-telemetry-decoder'"
                            " AND wait_event_type = 'Lock'") == "1\n";
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting);
  m_server->Stop();
  adding.join();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->kind, ProblemKind::kArchiveNotWritten);
  EXPECT_EQ(failed->file, uri);
  EXPECT_EQ(failed_added.receptions, 0u);

  // While it is down, every call says so at once.
  ArchiveAdded down;
  const std::optional<Problem> not_written = archive->Add(second, down, &second_point);
  ASSERT_TRUE(not_written);
  EXPECT_EQ(not_written->kind, ProblemKind::kArchiveNotWritten);
  std::vector<ReadPoint> points;
  std::vector<Reception> receptions;
  std::vector<std::string> calls;
  const std::optional<Problem> reads[] = {
      archive->Read({}, [](const ArchivedFrame&) { return true; }),
      archive->ReadPoints("DL1ABC", points),
      archive->ReceptionsOf(1, receptions),
      archive->Stations(calls),
  };
  for (const std::optional<Problem>& read : reads) {
    ASSERT_TRUE(read);
    EXPECT_EQ(read->kind, ProblemKind::kArchiveNotRead);
  }
  EXPECT_TRUE(archive->Changed());  // a reader should look again when it can

  m_server->Start();
  ASSERT_FALSE(archive->Add(second, added, &second_point));
  EXPECT_EQ(added.receptions, 200u);  // nothing lost
  EXPECT_EQ(archive->Receptions(), 200u);
  EXPECT_EQ(archive->Frames(), 200u);
  ASSERT_FALSE(archive->ReadPoints("DL1ABC", points));
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].offset, 200u);
  ArchiveAdded again;
  ASSERT_FALSE(archive->Add(second, again));
  EXPECT_EQ(again.receptions, 0u);  // nothing twice

  // Stopped and back while the archive was idle: the next batch goes in at once.
  m_server->Stop();
  m_server->Start();
  ASSERT_FALSE(archive->Add(Batch(200, 10, "DL1ABC"), again));
  EXPECT_EQ(again.receptions, 10u);
}

TEST_F(PostgresArchiveTest, APasswordInTheUriIsNeverShown) {
  const std::string database = m_server->NewDatabase();
  ASSERT_TRUE(OpenOrFail(m_server->Uri(database)));  // the owner makes the tables
  m_server->Sql(database, StationRole(database));
  const std::string port = std::to_string(m_server->Port());
  // Each a URI whose password libpq or the server might quote back.
  const struct {
    const char* what;
    std::string uri;
  } cases[] = {
      {"a database that is not there", m_server->Uri("missing", "dl1abc", "Secr3t-pa55")},
      {"a wrong password", m_server->Uri(database, "dl1abc", "Secr3t-wr0ng")},
      {"a password of a bad encoding", m_server->Uri(database, "dl1abc", "Secr%zz3t")},
      {"a password parameter of a bad encoding",
       "postgresql://dl1abc@127.0.0.1:" + port + "/" + database + "?password=Secr%zz3t"},
      {"a host that does not end", "postgresql://dl1abc:Secr3t-pa55@[::1/" + database},
      {"a parameter libpq does not know", m_server->Uri(database, "dl1abc", "Secr3t-pa55") + "?bogus=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Problem problem{};
    EXPECT_FALSE(PostgresArchive::Open(c.uri, Channels(), problem));
    EXPECT_EQ(problem.kind, ProblemKind::kArchiveRefused);
    EXPECT_FALSE(problem.text.empty());
    EXPECT_EQ(problem.text.find("Secr"), std::string::npos) << problem.text;
    EXPECT_EQ(problem.file.find("Secr"), std::string::npos) << problem.file;
  }

  // The right password opens it; the messages of a server that went away keep it out too.
  const std::string uri = m_server->Uri(database, "dl1abc", "Secr3t-pa55") + "?application_name=station";
  std::unique_ptr<PostgresArchive> archive = OpenOrFail(uri);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->Where(), "postgresql://dl1abc@127.0.0.1:" + port + "/" + database + "?application_name=station");
  m_server->Stop();
  ArchiveAdded added;
  const std::optional<Problem> failed = archive->Add(Batch(0, 1, "DL1ABC"), added);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text.find("Secr"), std::string::npos) << failed->text;
  EXPECT_EQ(failed->file.find("Secr"), std::string::npos) << failed->file;
}

TEST_F(PostgresArchiveTest, AStationRoleAddsButChangesNothingThatIsThere) {
  const std::string database = m_server->NewDatabase();
  {
    std::unique_ptr<PostgresArchive> owner = OpenOrFail(m_server->Uri(database));
    ASSERT_TRUE(owner);
    ArchiveAdded added;
    ASSERT_FALSE(owner->Add(Batch(0, 10, "DL2XYZ"), added));
  }
  m_server->Sql(database, StationRole(database));
  const std::string uri = m_server->Uri(database, "dl1abc", "Secr3t-pa55");
  std::unique_ptr<PostgresArchive> station = OpenOrFail(uri);
  ASSERT_TRUE(station);
  // Its own frames, and frames that another station heard later than it did.
  std::vector<Reception> batch = Batch(5, 10, "DL1ABC");
  for (Reception& reception : batch) reception.heard -= 20;
  const ReadPoint point{"DL1ABC", "journal.txt", 4200};
  ArchiveAdded added;
  ASSERT_FALSE(station->Add(batch, added, &point));
  EXPECT_EQ(added.receptions, 10u);
  EXPECT_EQ(added.frames, 5u);
  ASSERT_FALSE(station->Add(batch, added, &point));
  EXPECT_EQ(m_server->Sql(database, "SELECT first_heard FROM frames WHERE text = 'F5'"),
            std::to_string(kNoon + 90 * 5 - 20) + "\n");
  std::uint64_t frames = 0;
  ASSERT_FALSE(station->Read({}, [&](const ArchivedFrame&) { return ++frames > 0; }));
  EXPECT_EQ(frames, 15u);

  const Connection own(PQconnectdb(uri.c_str()), PQfinish);
  ASSERT_EQ(PQstatus(own.get()), CONNECTION_OK) << PQerrorMessage(own.get());
  for (const char* sql : {"DELETE FROM receptions", "UPDATE frames SET text = 'X'", "DELETE FROM read_points",
                          "UPDATE archive SET version = 9", "DROP TABLE receptions"}) {
    SCOPED_TRACE(sql);
    PGresult* result = PQexec(own.get(), sql);
    EXPECT_EQ(PQresultStatus(result), PGRES_FATAL_ERROR);
    PQclear(result);
  }
  EXPECT_EQ(station->Receptions(), 20u);

  // Where no tables are, a station may not make them.
  const std::string empty = m_server->NewDatabase();
  m_server->Sql(empty, "REVOKE CREATE ON SCHEMA public FROM PUBLIC");
  Problem problem{};
  EXPECT_FALSE(PostgresArchive::Open(m_server->Uri(empty, "dl1abc", "Secr3t-pa55"), Channels(), problem));
  EXPECT_EQ(problem.kind, ProblemKind::kArchiveRefused);
  EXPECT_EQ(problem.text, "it cannot be made: permission denied for schema public");
}

}  // namespace
}  // namespace nevo
