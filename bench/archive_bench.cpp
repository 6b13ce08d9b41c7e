// SPDX-License-Identifier: GPL-3.0-or-later
// Importing a generated log of 1,000,000 lines into the mission archive, in
// the sink's batches, the receptions decoded beforehand:
//   (a) ImportSqlite: into a new SQLite file; frames/s, and the file's bytes
//       per frame with the room each table and index takes (dbstat); the
//       log as generated (its times run back and forth), and time_order:1
//       its lines in order of time, as a station's own log has them
//   (b) ImportPostgres: into a new database of a PostgreSQL server of the
//       bench's own on loopback (fsync on); frames/s and the tables' bytes per
//       frame. Skipped where no server can be started.
//   (c) ImportAgain*: the same log a second time, which adds nothing.
//   (d) ReadSqlite: the whole SQLite archive read as the window reads it
//       and written as log lines to a file in memory.
// Run: build/bin/archive_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "telemetry/archive/archive_lines.h"
#include "telemetry/archive/archive_sink.h"
#include "telemetry/archive/archive_target.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/reception_time.h"
#include "tests/support/postgres_server.h"

namespace {

constexpr std::uint64_t kLines = 1000000;

// Every timed frame of the generated log as a reception of one station, as
// the archive sink makes them.
const std::vector<nevo::Reception>& Receptions() {
  static const std::vector<nevo::Reception> receptions = [] {
    nevo::Pass pass;
    nevo::InitChannels(pass.Channels);
    nevo::LoadSettings settings;
    settings.write_report = false;
    (void)nevo::LoadTelemetryFile(pass, nevo::bench::GeneratedLog("archive", kLines), settings);
    std::vector<nevo::Reception> made;
    made.reserve(pass.Frames.size());
    for (std::size_t n = 1; n <= pass.Frames.size(); ++n) {
      const nevo::FrameRecord frame = pass.Frames[n];
      const std::optional<std::int64_t> heard = nevo::ReceptionTime(frame.Prefix);
      if (!heard) continue;
      nevo::Reception& reception = made.emplace_back();
      reception.text = nevo::HeardFrameText(frame.FrameText);
      reception.analog = frame.Analog;
      reception.values = frame.Values;
      reception.heard = *heard;
      reception.station = "DL1ABC";
      reception.log = "/var/lib/nevo/archive.txt";
      reception.line = n;
    }
    return made;
  }();
  return receptions;
}

nevo::ChannelTable Channels() {
  nevo::ChannelTable channels;
  nevo::InitChannels(channels);
  return channels;
}

// The same receptions in order of their time, as a station's own log has
// them: the generated log's times run back and forth over 18 days, so
// that each batch of it meets frames of every earlier one.
const std::vector<nevo::Reception>& ReceptionsInTimeOrder() {
  static const std::vector<nevo::Reception> receptions = [] {
    std::vector<nevo::Reception> sorted = Receptions();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const nevo::Reception& a, const nevo::Reception& b) { return a.heard < b.heard; });
    return sorted;
  }();
  return receptions;
}

// Adds the receptions in the sink's batches; false (the state told) when a batch failed.
bool Import(benchmark::State& state, nevo::Archive& archive, nevo::ArchiveAdded& added, bool time_order = false) {
  const std::span<const nevo::Reception> all(time_order ? ReceptionsInTimeOrder() : Receptions());
  for (std::size_t at = 0; at < all.size(); at += nevo::ArchiveSink::kBatch) {
    if (const std::optional<nevo::Problem> failed =
            archive.Add(all.subspan(at, std::min(nevo::ArchiveSink::kBatch, all.size() - at)), added)) {
      state.SkipWithError(failed->text.c_str());
      return false;
    }
  }
  return true;
}

// The log's frames per second, and what the archive made of them: each
// frame of the log is a reception, and the receptions of one text within a
// minute are one archive frame.
void Rates(benchmark::State& state, const nevo::ArchiveAdded& added) {
  state.counters["frames_per_second"] =
      benchmark::Counter(double(Receptions().size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["receptions"] = double(added.receptions);
  state.counters["archive_frames"] = double(added.frames);
}

std::unique_ptr<nevo::Archive> Open(benchmark::State& state, const std::string& target) {
  nevo::Problem problem{};
  std::unique_ptr<nevo::Archive> archive = nevo::OpenArchive(target, Channels(), problem);
  if (!archive) state.SkipWithError(problem.text.c_str());
  return archive;
}

std::string SqlitePath() {
  const auto dir = std::filesystem::temp_directory_path() / "nevo-bench-archive";
  std::filesystem::create_directories(dir);
  return (dir / "archive.sqlite").string();
}

void RemoveSqlite(const std::string& path) {
  for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end);
}

// The room each table and index of the file takes, per frame, as dbstat counts pages.
void SqliteRoom(benchmark::State& state, const std::string& path, double frames) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
  sqlite3_stmt* room = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, sum(pgsize) FROM dbstat GROUP BY name", -1, &room, nullptr) == SQLITE_OK) {
    while (sqlite3_step(room) == SQLITE_ROW) {
      const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(room, 0));
      if (name.starts_with("sqlite_")) continue;
      state.counters["room_" + name] = double(sqlite3_column_int64(room, 1)) / frames;
    }
  }
  sqlite3_finalize(room);
  sqlite3_close(db);
}

void ImportSqlite(benchmark::State& state) {
  const bool time_order = state.range(0) != 0;
  const std::string path = SqlitePath();
  (void)(time_order ? ReceptionsInTimeOrder() : Receptions());
  nevo::ArchiveAdded added;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveSqlite(path);
    added = {};
    state.ResumeTiming();
    std::unique_ptr<nevo::Archive> archive = Open(state, path);
    if (!archive || !Import(state, *archive, added, time_order)) break;
  }
  const double frames = double(added.frames);
  Rates(state, added);
  state.counters["bytes_per_frame"] = double(std::filesystem::file_size(path)) / frames;
  SqliteRoom(state, path, frames);
}

void ImportAgainSqlite(benchmark::State& state) {
  const std::string path = SqlitePath();
  RemoveSqlite(path);
  std::unique_ptr<nevo::Archive> archive = Open(state, path);
  nevo::ArchiveAdded added;
  if (!archive || !Import(state, *archive, added)) return;
  for (auto _ : state) {
    nevo::ArchiveAdded again;
    if (!Import(state, *archive, again)) break;
    if (again.receptions != 0) state.SkipWithError("the second import added receptions");
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(Receptions().size()), benchmark::Counter::kIsIterationInvariantRate);
}

// The whole archive that ImportSqlite made, read as the window reads it
// (frames without counts) and written as log lines to a file in memory:
// the read's part of File, Open Archive.
void ReadSqlite(benchmark::State& state) {
  const std::string path = SqlitePath();
  std::unique_ptr<nevo::Archive> archive = Open(state, path);
  if (!archive) return;
  nevo::ArchiveRange range;
  range.counts = false;
  for (auto _ : state) {
    const int fd = ::memfd_create("bench-lines", MFD_CLOEXEC);
    nevo::ArchiveLines lines;
    if (nevo::WriteArchiveLines(*archive, range, fd, lines, true)) state.SkipWithError("not read");
    state.counters["frames"] = static_cast<double>(lines.ids.size());
    ::close(fd);
  }
}

// The bench's own server, started at the first PostgreSQL benchmark and
// stopped when the program ends.
nevo::test::PostgresServer* Server(benchmark::State& state) {
  static std::unique_ptr<nevo::test::PostgresServer> server;
  static std::string missing = nevo::test::PostgresServer::Missing();
  if (!server && missing.empty()) {
    try {
      server = std::make_unique<nevo::test::PostgresServer>(true);
    } catch (const std::exception& error) {
      missing = error.what();
    }
  }
  if (!server) state.SkipWithError(("no PostgreSQL server: " + missing).c_str());
  return server.get();
}

// The processor time that process pid has used, in seconds.
double ProcessorSeconds(const std::string& pid) {
  std::ifstream stat("/proc/" + pid + "/stat");
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 are the user and system time; the name in field 2 holds no blank here.
  for (int n = 1; n <= 15 && stat >> field; ++n) {
    if (n >= 14) ticks += std::stod(field);
  }
  return ticks / double(::sysconf(_SC_CLK_TCK));
}

void ImportPostgres(benchmark::State& state) {
  nevo::test::PostgresServer* server = Server(state);
  if (server == nullptr) return;
  (void)Receptions();
  nevo::ArchiveAdded added;
  std::string database;
  for (auto _ : state) {
    state.PauseTiming();
    database = server->NewDatabase();
    added = {};
    state.ResumeTiming();
    std::unique_ptr<nevo::Archive> archive = Open(state, server->Uri(database));
    if (!archive) break;
    // The server's side of the work, which the process's own processor time leaves out.
    state.PauseTiming();
    std::string backend = server->Sql(database, "SELECT pid FROM pg_stat_activity WHERE datname = current_database()"
                                                " AND application_name = 'nevo-telemetry-decoder'");
    backend.erase(backend.find('\n'));
    const double before = ProcessorSeconds(backend);
    state.ResumeTiming();
    if (!Import(state, *archive, added)) break;
    state.PauseTiming();
    state.counters["server_cpu_seconds"] = ProcessorSeconds(backend) - before;
    state.ResumeTiming();
  }
  const double frames = double(added.frames);
  Rates(state, added);
  if (!database.empty()) {
    const std::string bytes = server->Sql(
        database,
        "SELECT sum(pg_total_relation_size(c.oid)) FROM pg_class c"
        " WHERE c.relnamespace = 'public'::regnamespace AND c.relkind = 'r'");
    state.counters["bytes_per_frame"] = std::stod(bytes) / frames;
  }
}

void ImportAgainPostgres(benchmark::State& state) {
  nevo::test::PostgresServer* server = Server(state);
  if (server == nullptr) return;
  std::unique_ptr<nevo::Archive> archive = Open(state, server->Uri(server->NewDatabase()));
  nevo::ArchiveAdded added;
  if (!archive || !Import(state, *archive, added)) return;
  for (auto _ : state) {
    nevo::ArchiveAdded again;
    if (!Import(state, *archive, again)) break;
    if (again.receptions != 0) state.SkipWithError("the second import added receptions");
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(double(Receptions().size()), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(ImportSqlite)->Arg(0)->Arg(1)->ArgName("time_order")->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportAgainSqlite)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadSqlite)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportPostgres)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportAgainPostgres)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
