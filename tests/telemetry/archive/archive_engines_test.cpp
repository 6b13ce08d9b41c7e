// SPDX-License-Identifier: GPL-3.0-or-later
// What every archive engine promises, one table of cases run against each:
// the station's SQLite file and a real PostgreSQL server started for the
// test. Each reception is kept once, the hearings of a frame are joined,
// reads come in time order, read points move with their batch, two
// importers at once and an import killed mid-way leave everything once,
// and an archive of a newer version is left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/archive/archive_schema.h"
#include "telemetry/archive/archive_target.h"
#include "tests/support/postgres_server.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/telemetry/archive/heard.h"

namespace nevo {
namespace {

using test::Channels;
using test::Heard;
using test::kNoon;

// An engine as the cases meet it: where a new archive goes, and the
// owner's own statements for making the bad cases.
class Engine {
 public:
  // Engines are held and destroyed through std::unique_ptr<Engine>.
  virtual ~Engine() = default;
  // Where no archive is yet.
  virtual std::string NewTarget() = 0;
  // Runs sql as the archive's owner: the first column of each row, a line each.
  virtual std::string Sql(const std::string& target, const std::string& sql) = 0;
  // All that the archive holds, to compare before and after.
  virtual std::string Contents(const std::string& target) = 0;
  // Statements after which adding a frame of the text REFUSED fails.
  [[nodiscard]] virtual std::string RefuseStatements() const = 0;
};

// Each target is a new file name in the engine's own folder; the file appears when the archive or
// Sql first opens it.
class SqliteEngine final : public Engine {
 public:
  // Names run archive-1.sqlite, archive-2.sqlite and so on; nothing is created here.
  std::string NewTarget() override { return m_dir / ("archive-" + std::to_string(++m_count) + ".sqlite"); }

  // Opens the file for this call alone and runs every statement with sqlite3_exec, whose callback
  // adds the first column of each row of any statement that yields rows.
  std::string Sql(const std::string& target, const std::string& sql) override {
    sqlite3* db = nullptr;
    // The unique_ptr closes the connection on every way out, the throw below included.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owned(
        sqlite3_open(target.c_str(), &db) == SQLITE_OK ? db : nullptr, sqlite3_close);
    if (!owned) throw std::runtime_error("cannot open " + target);
    std::string rows;
    char* error = nullptr;
    const auto row = [](void* out, int, char** values, char**) {
      *static_cast<std::string*>(out) += std::string(values[0] != nullptr ? values[0] : "") + "\n";
      return 0;
    };
    if (sqlite3_exec(db, sql.c_str(), row, &rows, &error) != SQLITE_OK) {
      // The message is copied before sqlite3_free releases it, and the exception names the
      // statements that failed.
      const std::string why = error != nullptr ? error : "";
      sqlite3_free(error);
      throw std::runtime_error(sql + ": " + why);
    }
    return rows;
  }

  // The file's raw bytes, so any change to it shows.
  std::string Contents(const std::string& target) override { return test::ReadFile(target); }

  [[nodiscard]] std::string RefuseStatements() const override {
    // A trigger that aborts the insert of a frame whose text is REFUSED, with the message
    // 'refused'.
    return "CREATE TRIGGER refuse BEFORE INSERT ON frames WHEN NEW.text = 'REFUSED'"
           " BEGIN SELECT RAISE(ABORT, 'refused'); END";
  }

 private:
  test::TempDir m_dir;
  int m_count = 0;
};

// Each test's engine starts its own server in SetUp; each target is a new database on it.
class PostgresEngine final : public Engine {
 public:
  // A new empty database and the superuser's URI of it.
  std::string NewTarget() override { return m_server.Uri(m_server.NewDatabase()); }

  std::string Sql(const std::string& target, const std::string& sql) override {
    // The database name is taken as the text after the last '/' of the target.
    return m_server.Sql(target.substr(target.rfind('/') + 1), sql);
  }

  std::string Contents(const std::string& target) override {
    // Every relation of the schema with its kind, and the rows of each table.
    return Sql(target,
               "SELECT c.relname || ':' || c.relkind::text || ':' || CASE WHEN c.relkind = 'r' THEN"
               " query_to_xml(format('SELECT * FROM %I', c.relname), false, false, '')::text ELSE '' END"
               " FROM pg_class c WHERE c.relnamespace = 'public'::regnamespace ORDER BY c.relname");
  }

  [[nodiscard]] std::string RefuseStatements() const override {
    // A plpgsql trigger function and the row trigger, sent as two statements in one Sql call.
    return "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS"
           " $$BEGIN IF NEW.text = 'REFUSED' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END$$;"
           "CREATE TRIGGER refuse BEFORE INSERT ON frames FOR EACH ROW EXECUTE FUNCTION refuse()";
  }

 private:
  test::PostgresServer m_server;
};

enum class EngineKind { kSqlite, kPostgres };

// The engine as test names and failures show it.
void PrintTo(EngineKind kind, std::ostream* out) { *out << (kind == EngineKind::kSqlite ? "Sqlite" : "Postgres"); }

// Every test gets a fresh engine, and so fresh targets, from SetUp.
class ArchiveEngines : public ::testing::TestWithParam<EngineKind> {
 protected:
  void SetUp() override {
    // SQLite needs nothing installed.
    if (GetParam() == EngineKind::kSqlite) {
      m_engine = std::make_unique<SqliteEngine>();
      return;
    }
    // Without a server the Postgres case is skipped with the reason and its body does not run.
    if (const std::string missing = test::PostgresServer::Missing(); !missing.empty()) {
      GTEST_SKIP() << "the PostgreSQL cases need a server: " << missing;
    }
    // Building the engine starts the server; a failure to start throws and fails the test.
    m_engine = std::make_unique<PostgresEngine>();
  }

  // Records a nonfatal failure with the problem's text and returns null; callers ASSERT on the
  // result to stop there.
  static std::unique_ptr<Archive> OpenOrFail(const std::string& target) {
    Problem problem{};
    std::unique_ptr<Archive> archive = OpenArchive(target, Channels(), problem);
    EXPECT_TRUE(archive) << problem.text;
    return archive;
  }

  // The texts of the frames that range reads, in the order read.
  static std::vector<std::string> Texts(Archive& archive, const ArchiveRange& range, std::size_t at_most = 1000) {
    std::vector<std::string> texts;
    // Read gives a false value on success; the callback returns false to stop. With at_most 2:
    // after the first text 1 < 2 goes on, after the second 2 < 2 stops.
    EXPECT_FALSE(archive.Read(range, [&](const ArchivedFrame& frame) {
      texts.push_back(frame.text);
      return texts.size() < at_most;
    }));
    return texts;
  }

  std::unique_ptr<Engine> m_engine;
};

// Runs work in a child process, which ends with its result as exit status.
pid_t Child(const std::function<int()>& work) {
  // Flushing first keeps output buffered before the fork from being written by both processes.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  // _exit ends the child without exit handlers or flushing; its result is reported modulo 256.
  if (pid == 0) ::_exit(work());
  return pid;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A killed child reports 128 plus the signal, as a shell does: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_P(ArchiveEngines, KeepsEachReceptionOnceAndJoinsTheHearingsOfAFrame) {
  // a and b come from a log with line numbers 1 and 2 and no station; the first archive adds them
  // and is closed before the cases reopen it.
  const std::string target = m_engine->NewTarget();
  const std::string a(test::kSensorLine);
  const std::string b(test::kAnalogLine);
  const std::vector<Reception> log = {Heard(a, kNoon, "", ReceptionOrigin::kLog, 1),
                                      Heard(b, kNoon + 30, "", ReceptionOrigin::kLog, 2)};
  {
    std::unique_ptr<Archive> archive = OpenOrFail(target);
    ASSERT_TRUE(archive);
    ArchiveAdded added;
    ASSERT_FALSE(archive->Add(log, added));
    EXPECT_EQ(added.receptions, 2u);
    EXPECT_EQ(added.frames, 2u);
  }
  // A radio garbles bytes: such a text is kept as any other.
  const std::string garbled = "\xB0\xFF" + std::string(1, '\0') + "00B9";
  // A batch over many hours, and another station's hearings of each of its frames.
  std::vector<Reception> hourly;
  std::vector<Reception> hourly_elsewhere;
  // Texts H0 to H39 an hour apart from kNoon + 20000, each heard again by DL2XYZ 10 s later.
  for (int hour = 0; hour < 40; ++hour) {
    const std::string text = "H" + std::to_string(hour);
    hourly.push_back(Heard(text, kNoon + 20000 + 3600 * hour, "DL1ABC", ReceptionOrigin::kModem));
    hourly_elsewhere.push_back(Heard(text, kNoon + 20010 + 3600 * hour, "DL2XYZ", ReceptionOrigin::kModem));
  }
  // The text and station carry quotes and SQL; channel 21 (values[20]) is NaN, which the frames
  // table must keep as NULL.
  Reception no_number = Heard("'); DROP TABLE frames; --", kNoon, "X\"Y", ReceptionOrigin::kNetwork);
  no_number.values[20] = std::numeric_limits<double>::quiet_NaN();
  // Expected counts, traced: hearings of a 20 s after and 40 s before join its frame (1, 0), the
  // same station at the same time is nothing new (0, 0), 5400 s later is a new frame (1, 1), and a
  // frame heard twice in one batch counts once.
  struct Case {
    const char* what;
    std::vector<Reception> batch;
    std::uint64_t receptions;  // added
    std::uint64_t frames;      // added
  } cases[] = {
      {"the same log again", log, 0, 0},
      {"another station within the minute", {Heard(a, kNoon + 20, "DL1ABC", ReceptionOrigin::kModem)}, 1, 0},
      {"the network, heard a little earlier", {Heard(a, kNoon - 40, "DL1ABC-10", ReceptionOrigin::kNetwork)}, 1, 0},
      {"that station again", {Heard(a, kNoon + 20, "DL1ABC", ReceptionOrigin::kModem)}, 0, 0},
      {"the same text an orbit later", {Heard(a, kNoon + 5400, "DL1ABC", ReceptionOrigin::kModem)}, 1, 1},
      {"a text with quotes and a semicolon, a channel without a number", {no_number}, 1, 1},
      {"a garbled text", {Heard(garbled, kNoon + 60, "DL1ABC", ReceptionOrigin::kModem)}, 1, 1},
      {"the garbled text again", {Heard(garbled, kNoon + 60, "DL1ABC", ReceptionOrigin::kModem)}, 0, 0},
      {"one batch that hears a new frame twice",
       {Heard("0A0B", kNoon + 900, "DL1ABC", ReceptionOrigin::kModem),
        Heard("0A0B", kNoon + 890, "DL1ABC-10", ReceptionOrigin::kNetwork)}, 2, 1},
      {"a batch over many hours", hourly, 40, 40},
      {"another station within the minute of each", hourly_elsewhere, 40, 0},
  };
  std::unique_ptr<Archive> archive = OpenOrFail(target);  // opened again: nothing is lost
  ASSERT_TRUE(archive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveAdded added;
    ASSERT_FALSE(archive->Add(c.batch, added));
    EXPECT_EQ(added.receptions, c.receptions);
    EXPECT_EQ(added.frames, c.frames);
  }
  // Frames: 2 + 1 (an orbit later) + 1 (quotes) + 1 (garbled) + 1 (0A0B) + 40 = 46. Receptions: 2
  // + 1 + 1 + 1 + 1 + 1 + 2 + 40 + 40 = 89.
  EXPECT_EQ(archive->Frames(), 46u);
  EXPECT_EQ(archive->Receptions(), 89u);

  // The frame keeps its first hearing and counts its hearings and the ways they came.
  std::vector<ArchivedFrame> frames;
  // In first-hearing order these are a at kNoon - 40, 0A0B at kNoon + 890 and a again at kNoon +
  // 5400.
  ASSERT_FALSE(archive->Read({}, [&](const ArchivedFrame& frame) {
    if (frame.text == a || frame.text == "0A0B") frames.push_back(frame);
    return true;
  }));
  ASSERT_EQ(frames.size(), 3u);
  // The network's hearing, 40 s before the log's, became the frame's first; it has three hearings:
  // the log's, DL1ABC's and DL1ABC-10's.
  EXPECT_EQ(frames[0].first_heard, kNoon - 40);
  EXPECT_EQ(frames[0].receptions, 3u);
  EXPECT_EQ(frames[0].stations, 2u);  // more than one
  EXPECT_EQ(frames[2].stations, 1u);
  EXPECT_FALSE(frames[0].analog);
  // The earlier of its two hearings, though added second in its batch.
  EXPECT_EQ(frames[1].first_heard, kNoon + 890);
  EXPECT_EQ(frames[1].receptions, 2u);
  EXPECT_EQ(frames[2].first_heard, kNoon + 5400);
  // Only the frame whose channel 21 was NaN has NULL there.
  EXPECT_EQ(m_engine->Sql(target, "SELECT count(*) FROM frames WHERE c21 IS NULL"), "1\n");
  // The view names its channels as the CSV does.
  EXPECT_EQ(m_engine->Sql(target, "SELECT CAST(\"Sun Sensor 1 (+Z)\" AS INTEGER) FROM frame_values ORDER BY id LIMIT 1"),
            "185\n");
}

TEST_P(ArchiveEngines, ReadsARangeInOrderOfFirstHearing) {
  const std::string target = m_engine->NewTarget();
  std::unique_ptr<Archive> archive = OpenOrFail(target);
  ASSERT_TRUE(archive);
  // Added out of time order, by several stations and sources.
  std::vector<Reception> batch = {
      Heard("F100", kNoon + 100, "N1", ReceptionOrigin::kNetwork),
      Heard("F010", kNoon + 10, "", ReceptionOrigin::kLog, 7),
      Heard("F050", kNoon + 50, "S2", ReceptionOrigin::kModem),
      Heard("F050", kNoon + 55, "N1", ReceptionOrigin::kNetwork),
      Heard("F200", kNoon + 200, "S2", ReceptionOrigin::kModem),
  };
  // Only F200 has the source NEVO-2; the others keep Heard's, which the reception checks below
  // expect to be NEVO-1.
  batch[4].source = "NEVO-2";
  ArchiveAdded added;
  ASSERT_FALSE(archive->Add(batch, added));
  // A second batch: F000, earlier than everything, and F100-B at the same time as F100.
  ASSERT_FALSE(archive->Add(std::vector<Reception>{Heard("F000", kNoon, "S3", ReceptionOrigin::kModem),
                                                   Heard("F100-B", kNoon + 100, "S3", ReceptionOrigin::kModem)},
                            added));
  std::int64_t last_of_first = 0;  // the id of the first batch's last new frame
  ASSERT_FALSE(archive->Read({}, [&](const ArchivedFrame& frame) {
    // F200 is the last new frame of the first batch, so ids after it are the second batch's.
    if (frame.text == "F200") last_of_first = frame.id;
    return true;
  }));

  ArchiveRange all;
  ArchiveRange bounded;
  bounded.from = kNoon + 10;
  bounded.to = kNoon + 100;
  ArchiveRange source;
  source.sources = {"NEVO-2", "NOBODY"};
  ArchiveRange stations;
  stations.stations = {"N1", "S3"};
  // A short span of the archive's time, which SQLite reads by its time index
  // (a long one in the file's order, sorted).
  ArchiveRange moment;
  moment.from = kNoon + 100;
  moment.to = kNoon + 100;
  ArchiveRange later;
  later.after_id = last_of_first;
  // The station filter with a lower bound: F000 at kNoon falls below kNoon + 1.
  ArchiveRange mixed = stations;
  mixed.from = kNoon + 1;
  ArchiveRange without_call;
  // The empty call stands for the log's hearings, which have no station.
  without_call.stations = {""};
  ArchiveRange quoted;
  // Matched as a plain value: nothing matches and the read still succeeds.
  quoted.sources = {"' OR 1=1 --"};
  const struct {
    const char* what;
    const ArchiveRange& range;
    std::vector<std::string> texts;
  } cases[] = {
      {"all", all, {"F000", "F010", "F050", "F100", "F100-B", "F200"}},
      {"from and to, both included", bounded, {"F010", "F050", "F100", "F100-B"}},
      {"one moment, by id", moment, {"F100", "F100-B"}},
      {"by source", source, {"F200"}},
      {"by station", stations, {"F000", "F050", "F100", "F100-B"}},
      {"added after an id", later, {"F000", "F100-B"}},
      {"by station from a time", mixed, {"F050", "F100", "F100-B"}},
      {"the station without a call", without_call, {"F010"}},
      {"a source that looks like SQL", quoted, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Texts also fails the case when Read reports a problem.
    EXPECT_EQ(Texts(*archive, c.range), c.texts);
  }
  EXPECT_EQ(Texts(*archive, all, 2), (std::vector<std::string>{"F000", "F010"}));  // stops when asked

  std::int64_t joined = 0;
  ASSERT_FALSE(archive->Read({}, [&](const ArchivedFrame& frame) {
    if (frame.text == "F050") joined = frame.id;
    return true;
  }));
  std::vector<Reception> receptions;
  // F050's two hearings, in the order heard: S2 at kNoon + 50, then N1 at kNoon + 55.
  ASSERT_FALSE(archive->ReceptionsOf(joined, receptions));
  ASSERT_EQ(receptions.size(), 2u);
  EXPECT_EQ(receptions[0].station, "S2");
  EXPECT_EQ(receptions[0].heard, kNoon + 50);
  EXPECT_EQ(receptions[0].origin, ReceptionOrigin::kModem);
  EXPECT_EQ(receptions[0].source, "NEVO-1");
  EXPECT_EQ(receptions[0].path, "WIDE2-1,qAR,S2");
  EXPECT_EQ(receptions[1].station, "N1");
  EXPECT_EQ(receptions[1].origin, ReceptionOrigin::kNetwork);
  std::vector<std::string> calls;
  ASSERT_FALSE(archive->Stations(calls));
  // Every call, sorted, the log's empty one included.
  EXPECT_EQ(calls, (std::vector<std::string>{"", "N1", "S2", "S3"}));
}

TEST_P(ArchiveEngines, ReadPointsMoveWithTheirBatchAndNotWhenItFails) {
  const std::string target = m_engine->NewTarget();
  std::unique_ptr<Archive> archive = OpenOrFail(target);
  ASSERT_TRUE(archive);
  const std::string journal = "/var/lib/nevo/nevo-20080513.txt";
  // Lists a station's read points as "log@offset " each, to compare in one string.
  const auto point_of = [&](const std::string& station) {
    std::vector<ReadPoint> points;
    EXPECT_FALSE(archive->ReadPoints(station, points));
    std::string text;
    for (const ReadPoint& point : points) text += point.log + "@" + std::to_string(point.offset) + " ";
    return text;
  };
  ArchiveAdded added;
  ReadPoint point{"DL1ABC", journal, 100};
  // The point is written in the same Add as the batch.
  ASSERT_FALSE(archive->Add(std::vector<Reception>{Heard("F1", kNoon, "DL1ABC", ReceptionOrigin::kModem)}, added,
                            &point));
  EXPECT_EQ(point_of("DL1ABC"), journal + "@100 ");

  // Installed with the engine's own connection while the archive stays open.
  m_engine->Sql(target, m_engine->RefuseStatements());
  point.offset = 200;
  // F2 is fine and REFUSED fails; the whole batch must go, F2 and the point to 200 with it.
  const std::optional<Problem> refused = archive->Add(
      std::vector<Reception>{Heard("F2", kNoon + 30, "DL1ABC", ReceptionOrigin::kModem),
                             Heard("REFUSED", kNoon + 60, "DL1ABC", ReceptionOrigin::kModem)},
      added, &point);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind, ProblemKind::kArchiveNotWritten);
  EXPECT_EQ(refused->file, target);
  EXPECT_EQ(point_of("DL1ABC"), journal + "@100 ");  // none of the batch, its point neither
  EXPECT_EQ(archive->Receptions(), 1u);
  EXPECT_EQ(archive->Frames(), 1u);
  // Add adds to added's counts; the failed batch added nothing to the first add's 1.
  EXPECT_EQ(added.receptions, 1u);

  // F2 alone passes the trigger, and the point moves to 200 with it.
  ASSERT_FALSE(archive->Add(std::vector<Reception>{Heard("F2", kNoon + 30, "DL1ABC", ReceptionOrigin::kModem)}, added,
                            &point));
  ReadPoint other{"DL1ABC", "/var/lib/nevo/nevo-20080512.txt", 7};
  // An empty batch writes the point alone; another log of the same station gives a second point.
  ASSERT_FALSE(archive->Add({}, added, &other));  // a point alone
  // The point written later comes first, so the list is not in the order written.
  EXPECT_EQ(point_of("DL1ABC"), "/var/lib/nevo/nevo-20080512.txt@7 " + journal + "@200 ");
  EXPECT_EQ(point_of("DL2XYZ"), "");
  EXPECT_EQ(archive->Receptions(), 2u);
}

TEST_P(ArchiveEngines, ChangedSaysWhenAnotherConnectionAdded) {
  const std::string target = m_engine->NewTarget();
  std::unique_ptr<Archive> reader = OpenOrFail(target);
  std::unique_ptr<Archive> writer = OpenOrFail(target);
  ASSERT_TRUE(reader && writer);
  // A new reader has seen nothing yet, so its first call is true and the next false.
  EXPECT_TRUE(reader->Changed());  // nothing seen yet
  EXPECT_FALSE(reader->Changed());
  ArchiveAdded added;
  ASSERT_FALSE(writer->Add(std::vector<Reception>{Heard("F1", kNoon, "DL1ABC", ReceptionOrigin::kModem)}, added));
  // A server tells its listeners a moment after the commit.
  bool changed = false;
  // Asked up to 1000 times 10 ms apart, about 10 s, since the news comes after the commit.
  for (int look = 0; look < 1000 && !changed; ++look) {
    changed = reader->Changed();
    if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(changed);
  EXPECT_FALSE(reader->Changed());
}

TEST_P(ArchiveEngines, TwoImportersAtOnceAddEverythingOnce) {
  // Both start on a place where nothing is yet, so they make the archive at once too.
  const std::string target = m_engine->NewTarget();
  // 400 frames in 20 batches of 20 for each importer.
  constexpr int kFrames = 400;
  constexpr int kPerBatch = 20;
  int go[2];
  int report[2];
  // go starts both importers together; report carries each one's counts back.
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(report), 0);
  // Each importer hears every frame by its own station and by the same
  // gateway; one goes forward through the pass, the other backward.
  const auto import = [&](int importer) {
    char start = 0;
    // Each child takes one byte of "GO", so both are released by the one write.
    if (::read(go[0], &start, 1) != 1) return 10;
    Problem problem{};
    std::unique_ptr<Archive> archive = OpenArchive(target, Channels(), problem);
    if (!archive) {
      std::fprintf(stderr, "importer %d: %s\n", importer, problem.text.c_str());
      return 11;
    }
    ArchiveAdded added;
    for (int b = 0; b < kFrames / kPerBatch; ++b) {
      // Importer 0's batch b covers frames 20b to 20b + 19; importer 1's starts at (19 - b) * 20,
      // so its first batch is 380 to 399.
      const int first = (importer == 0 ? b : kFrames / kPerBatch - 1 - b) * kPerBatch;
      std::vector<Reception> batch;
      for (int i = first; i < first + kPerBatch; ++i) {
        const std::string text = "F" + std::to_string(i);
        // Frame i is heard by the importer's station 1 or 2 s after the gateway; the gateway's
        // hearing is the same in both importers, so each frame has three distinct hearings, first
        // at kNoon + 90i.
        batch.push_back(Heard(text, kNoon + 90 * i + 1 + importer, "STATION-" + std::to_string(importer),
                              ReceptionOrigin::kModem));
        batch.push_back(Heard(text, kNoon + 90 * i, "IGATE", ReceptionOrigin::kNetwork));
      }
      if (const std::optional<Problem> failed = archive->Add(batch, added)) {
        std::fprintf(stderr, "importer %d: %s\n", importer, failed->text.c_str());
        return 12;
      }
    }
    // added holds the sums over every batch of this importer.
    const std::uint64_t counts[2] = {added.receptions, added.frames};
    // 16 bytes in one write to a pipe stay whole, so the two reports do not mix.
    return ::write(report[1], counts, sizeof counts) == sizeof counts ? 0 : 13;
  };
  // Each child runs a forked copy; the references in import point at the child's own copies.
  const pid_t first = Child([&] { return import(0); });
  const pid_t second = Child([&] { return import(1); });
  ::close(report[1]);  // an importer that failed leaves its report out, and the read ends
  // Written after both children exist, so they start together.
  ASSERT_EQ(::write(go[1], "GO", 2), 2);
  EXPECT_EQ(ExitStatus(first), 0);
  EXPECT_EQ(ExitStatus(second), 0);
  std::uint64_t receptions = 0;
  std::uint64_t frames = 0;
  std::uint64_t counts[2] = {};
  // Reads whole reports until every write end is closed.
  while (::read(report[0], counts, sizeof counts) == static_cast<ssize_t>(sizeof counts)) {
    receptions += counts[0];
    frames += counts[1];
  }
  for (const int fd : {go[0], go[1], report[0]}) ::close(fd);
  // Each frame gave three new hearings and one new frame over both importers: 1200 and 400.
  EXPECT_EQ(receptions, 3u * kFrames);  // what each said it added adds up
  EXPECT_EQ(frames, std::uint64_t{kFrames});

  std::unique_ptr<Archive> archive = OpenOrFail(target);
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->Frames(), std::uint64_t{kFrames});
  EXPECT_EQ(archive->Receptions(), 3u * kFrames);
  int wrong = 0;
  ASSERT_FALSE(archive->Read({}, [&](const ArchivedFrame& frame) {
    // "F123" gives 123, so its first hearing must be the gateway's at kNoon + 11070, with all
    // three hearings joined.
    if (frame.receptions != 3 || frame.first_heard != kNoon + 90 * std::stoll(frame.text.substr(1))) ++wrong;
    return true;
  }));
  EXPECT_EQ(wrong, 0);
}

TEST_P(ArchiveEngines, AnImportKilledMidWayLeavesWholeBatchesAndARerunCompletesIt) {
  const std::string target = m_engine->NewTarget();
  constexpr int kBatches = 40;
  constexpr int kPerBatch = 500;
  // A made-up line size, so batch b's point is (b + 1) * 500 * 70: 35000 after batch 0.
  constexpr std::uint64_t kLineBytes = 70;
  const auto batch_of = [](int b) {
    std::vector<Reception> batch;
    for (int i = b * kPerBatch; i < (b + 1) * kPerBatch; ++i) {
      batch.push_back(Heard("F" + std::to_string(i), kNoon + 90 * i, "DL1ABC", ReceptionOrigin::kModem));
    }
    return batch;
  };
  const auto point_after = [&](int b) { return ReadPoint{"DL1ABC", "journal.txt", (b + 1) * kPerBatch * kLineBytes}; };
  int committed[2];
  ASSERT_EQ(::pipe(committed), 0);
  const pid_t importer = Child([&] {
    Problem problem{};
    std::unique_ptr<Archive> archive = OpenArchive(target, Channels(), problem);
    if (!archive) return 11;
    ArchiveAdded added;
    for (int b = 0; b < kBatches; ++b) {
      const ReadPoint point = point_after(b);
      if (archive->Add(batch_of(b), added, &point)) return 12;
      // Tells the parent once the first batch and its point are committed.
      if (b == 0 && ::write(committed[1], "1", 1) != 1) return 13;
    }
    return 0;
  });
  ::close(committed[1]);  // an importer that failed before its first batch ends the read
  char first = 0;
  const bool began = ::read(committed[0], &first, 1) == 1;
  ::close(committed[0]);
  ::kill(importer, SIGKILL);
  // 128 + 9, as ExitStatus reports a signal.
  EXPECT_EQ(ExitStatus(importer), 128 + SIGKILL);
  ASSERT_TRUE(began) << "the import did not add its first batch";

  std::unique_ptr<Archive> archive = OpenOrFail(target);
  ASSERT_TRUE(archive);
  const std::uint64_t kept = archive->Receptions();
  // Only whole batches may be kept: a multiple of 500.
  EXPECT_EQ(kept % kPerBatch, 0u) << "some of a batch was kept without the rest";
  EXPECT_GE(kept, std::uint64_t{kPerBatch});
  EXPECT_LT(kept, std::uint64_t{kBatches * kPerBatch}) << "the import was not stopped mid-way";
  // Every frame here is heard once, so frames equal receptions.
  EXPECT_EQ(archive->Frames(), kept);
  // No frame was kept without its hearings.
  EXPECT_EQ(m_engine->Sql(target, "SELECT count(*) FROM frames f WHERE NOT EXISTS"
                                  " (SELECT 1 FROM receptions r WHERE r.frame_id = f.id)"),
            "0\n");
  std::vector<ReadPoint> points;
  ASSERT_FALSE(archive->ReadPoints("DL1ABC", points));
  ASSERT_EQ(points.size(), 1u);
  // Kept 3000 (six batches) gives 210000, point_after(5), the point of the sixth batch.
  EXPECT_EQ(points[0].offset, kept * kLineBytes);  // the point of the last whole batch

  // The rerun goes on from the read point and completes the import.
  ArchiveAdded added;
  // 210000 / 35000 is 6, the first batch not kept.
  for (int b = static_cast<int>(points[0].offset / (kPerBatch * kLineBytes)); b < kBatches; ++b) {
    const ReadPoint point = point_after(b);
    ASSERT_FALSE(archive->Add(batch_of(b), added, &point));
  }
  // The rerun added just what the kill left out: 20000 - kept.
  EXPECT_EQ(added.receptions, kBatches * kPerBatch - kept);
  ArchiveAdded again;
  // Adding every batch again finds nothing new.
  for (int b = 0; b < kBatches; ++b) ASSERT_FALSE(archive->Add(batch_of(b), again));
  EXPECT_EQ(again.receptions, 0u);
  EXPECT_EQ(archive->Frames(), std::uint64_t{kBatches * kPerBatch});
}

TEST_P(ArchiveEngines, RefusesWhatItMayNotWriteAndLeavesItAsItWas) {
  const std::string newer = m_engine->NewTarget();
  {
    std::unique_ptr<Archive> archive = OpenOrFail(newer);
    ArchiveAdded added;
    ASSERT_TRUE(archive);
    ASSERT_FALSE(archive->Add(std::vector<Reception>{Heard("F1", kNoon, "DL1ABC", ReceptionOrigin::kModem)}, added));
  }
  // One version above this program's, with an extra table, so a change to it would show in
  // Contents.
  m_engine->Sql(newer, "UPDATE archive SET version = version + 1; CREATE TABLE other (x INTEGER)");
  const std::string foreign = m_engine->NewTarget();
  // Tables, but no archive table.
  m_engine->Sql(foreign, "CREATE TABLE notes (text TEXT)");
  const std::string another_program = m_engine->NewTarget();
  // An archive table under another program's name.
  m_engine->Sql(another_program, "CREATE TABLE archive (name TEXT, version INTEGER);"
                                 " INSERT INTO archive VALUES ('another-program', 1)");
  const struct {
    const char* what;
    const std::string& target;
    std::string reason;
  } cases[] = {
      {"an archive of a newer version", newer,
       "it was made by a newer version of this program (archive version " + std::to_string(kArchiveVersion + 1) +
           "); it is left as it is"},
      {"tables of something else", foreign, "it is not an archive of this program"},
      {"an archive table of another program", another_program, "it is not an archive of this program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The target must be byte for byte, or row for row, as it was after the refused open.
    const std::string before = m_engine->Contents(c.target);
    Problem problem{};
    EXPECT_FALSE(OpenArchive(c.target, Channels(), problem));
    EXPECT_EQ(problem.kind, ProblemKind::kArchiveRefused);
    EXPECT_EQ(problem.text, c.reason);
    EXPECT_EQ(problem.file, c.target);
    EXPECT_EQ(m_engine->Contents(c.target), before);
  }
}

// The tables of an archive of version 1 as that version made them, with a
// frame heard by one station; its view names one channel, which is enough here.
std::string VersionOneArchive(EngineKind kind) {
  const bool sqlite = kind == EngineKind::kSqlite;
  const std::string key = sqlite ? "id INTEGER PRIMARY KEY" : "id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
  const std::string whole = sqlite ? " INTEGER" : " BIGINT";
  std::string channels;
  for (int c = 1; c <= kChannelCount; ++c) channels += ", c" + std::to_string(c) + (sqlite ? " REAL" : " DOUBLE PRECISION");
  // Both kinds of key give 1 to the first row, which the reception row's frame and station ids
  // rely on.
  return "CREATE TABLE archive (name TEXT NOT NULL, version INTEGER NOT NULL);"
         "INSERT INTO archive VALUES ('nevo-telemetry-archive', 1);"
         "CREATE TABLE stations (" + key + ", call TEXT NOT NULL UNIQUE);"
         "CREATE TABLE logs (" + key + ", name TEXT NOT NULL UNIQUE);"
         "CREATE TABLE frames (" + key + ", first_heard" + whole + " NOT NULL, text TEXT NOT NULL,"
         " analog INTEGER NOT NULL, decoder TEXT NOT NULL" + channels + ");"
         "CREATE INDEX frames_by_time ON frames (first_heard);"
         "CREATE TABLE receptions (frame_id" + whole + " NOT NULL REFERENCES frames (id),"
         " station_id" + whole + " NOT NULL REFERENCES stations (id), heard" + whole + " NOT NULL,"
         " origin INTEGER NOT NULL, source TEXT NOT NULL, path TEXT NOT NULL,"
         " log_id" + whole + " REFERENCES logs (id), line" + whole + ","
         " PRIMARY KEY (frame_id, station_id, heard))" + (sqlite ? " WITHOUT ROWID;" : ";") +
         "CREATE TABLE read_points (station_id" + whole + " NOT NULL REFERENCES stations (id),"
         " log_id" + whole + " NOT NULL REFERENCES logs (id), read_offset" + whole + " NOT NULL,"
         " PRIMARY KEY (station_id, log_id));"
         "CREATE VIEW frame_values AS SELECT id, first_heard, text, analog, c1 AS \"Time\" FROM frames;"
         "INSERT INTO stations (call) VALUES ('DL1ABC');"
         "INSERT INTO frames (first_heard, text, analog, decoder, c1) VALUES (" + std::to_string(kNoon) + ", 'F1', 0, '1.8', 185);"
         "INSERT INTO receptions VALUES (1, 1, " + std::to_string(kNoon) + ", 1, 'NEVO-1', 'WIDE2-1,qAR,DL1ABC', NULL, NULL)";
}

TEST_P(ArchiveEngines, AnArchiveOfAnEarlierVersionIsBroughtUpToThisOneWithWhatItHolds) {
  const std::string target = m_engine->NewTarget();
  // Sql runs the whole script through one connection, before any archive opens the target.
  m_engine->Sql(target, VersionOneArchive(GetParam()));
  {
    std::unique_ptr<Archive> archive = OpenOrFail(target);
    ASSERT_TRUE(archive);
    // Opening brought the version up to this program's.
    EXPECT_EQ(m_engine->Sql(target, "SELECT version FROM archive"), std::to_string(kArchiveVersion) + "\n");
    EXPECT_EQ(Texts(*archive, {}), std::vector<std::string>{"F1"});
    std::vector<Reception> receptions;
    // The frame keeps its version 1 id, 1.
    ASSERT_FALSE(archive->ReceptionsOf(1, receptions));
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].station, "DL1ABC");
    EXPECT_EQ(receptions[0].path, "WIDE2-1,qAR,DL1ABC");
    // It adds as a new one does: another station's hearing joins the frame.
    ArchiveAdded added;
    // DL2XYZ's hearing 10 s later joins F1 and F2 is new: two hearings, one frame.
    ASSERT_FALSE(archive->Add(std::vector<Reception>{Heard("F1", kNoon + 10, "DL2XYZ", ReceptionOrigin::kModem),
                                                      Heard("F2", kNoon + 30, "DL2XYZ", ReceptionOrigin::kModem)},
                              added));
    EXPECT_EQ(added.receptions, 2u);
    EXPECT_EQ(added.frames, 1u);
  }
  // Opened again, it is not changed again.
  const std::string migrated = m_engine->Contents(target);
  std::unique_ptr<Archive> archive = OpenOrFail(target);
  ASSERT_TRUE(archive);
  // F1 with two hearings and F2 with one.
  EXPECT_EQ(archive->Frames(), 2u);
  EXPECT_EQ(archive->Receptions(), 3u);
  EXPECT_EQ(Texts(*archive, {}), (std::vector<std::string>{"F1", "F2"}));
  // Compared for Postgres only, whose Contents lists relations and rows rather than the file's
  // bytes.
  if (GetParam() == EngineKind::kPostgres) {
    EXPECT_EQ(m_engine->Contents(target), migrated);
  }
}

// Each test runs once per engine, named with the suffix Sqlite or Postgres.
INSTANTIATE_TEST_SUITE_P(Engines, ArchiveEngines, ::testing::Values(EngineKind::kSqlite, EngineKind::kPostgres),
                         [](const ::testing::TestParamInfo<EngineKind>& info) {
                           return info.param == EngineKind::kSqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace nevo
