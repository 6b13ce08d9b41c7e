// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding speed and memory on a generated log of 200,000 lines.
//   (a) reading the lines, nothing else
//   (b) decoding, report off
//   (c) decoding with the report
//   (d) writing the same report bytes in 1 MiB writes, nothing else
//   (e) SmallLog/threads:T/kib:K: a log of about K KiB decoded on T threads,
//       blocks made even across them, report off: where threads begin to pay
//   (f) MergeLogs/threads:T/from_kib:K: 40 logs of 512 KiB merged, decoded
//       on T threads from K KiB on
// Run: build/bin/decode_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "telemetry/load/line_reader.h"
#include "telemetry/load/log_decoder.h"
#include "examples/log_generator.h"
#include "bench/bench_support.h"
#include "telemetry/outputs/csv_export.h"
#include "telemetry/files/safe_file.h"
#include "telemetry/outputs/telemetry_report.h"

namespace {

// The generated log's line count, used to report items processed as lines: three iterations count
// as 600,000 items.
constexpr std::uint64_t kLines = 200000;

using nevo::bench::ResidentBytes;

// A function-local static, so the log is generated on the first call only and ReadLines, Decode
// and WriteReportBytes all read the same file.
const std::string& LogPath() {
  static const std::string path = nevo::bench::GeneratedLog("pass", kLines);
  return path;
}

// Measures only opening the file and splitting it into lines; DoNotOptimize keeps the count so the
// loop over Next is not dropped.
void ReadLines(benchmark::State& state) {
  for (auto _ : state) {
    const int fd = ::open(LogPath().c_str(), O_RDONLY);
    nevo::LineReader reader(fd);
    std::string_view line;
    std::uint64_t lines = 0;
    while (reader.Next(line)) ++lines;
    ::close(fd);
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

// Each iteration decodes into a fresh Pass, so frames from earlier iterations never add to the
// memory counter or the work.
void Decode(benchmark::State& state, bool report) {
  nevo::LoadSettings settings;
  settings.write_report = report;
  for (auto _ : state) {
    // Building the Pass and its channel table happens with the clock stopped; only
    // LoadTelemetryFile is timed.
    state.PauseTiming();
    auto module = std::make_unique<nevo::Pass>();
    nevo::InitChannels(module->Channels);
    // Taken after the module exists, so the counter shows what the load adds and not the empty
    // module.
    const double resident_before = ResidentBytes();
    state.ResumeTiming();

    const nevo::LoadOutcome outcome = nevo::LoadTelemetryFile(*module, LogPath(), settings);

    state.PauseTiming();
    if (!outcome.ok()) state.SkipWithError(outcome.Message().c_str());
    // Resident growth over the load divided by the frames: a growth of 40,000,000 bytes over
    // 200,000 frames gives 200.
    state.counters["bytes_per_frame"] = (ResidentBytes() - resident_before) / double(*module->FrameCount());
    // Freed with the clock stopped, so releasing the frames is not charged to decoding.
    module.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}

void DecodeOnly(benchmark::State& state) { Decode(state, false); }
void DecodeWithReport(benchmark::State& state) { Decode(state, true); }

// Builds the whole report text once, outside the timed loop, from a decode with the report off;
// the loop then times only writing those bytes.
void WriteReportBytes(benchmark::State& state) {
  nevo::Pass module;
  nevo::InitChannels(module.Channels);
  nevo::LoadSettings settings;
  settings.write_report = false;
  (void)nevo::LoadTelemetryFile(module, LogPath(), settings);
  std::string bytes = nevo::ReportHeader();
  // Frames are numbered from 1, so the loop runs through size() inclusive.
  for (std::size_t n = 1; n <= module.Frames.size(); ++n) {
    const nevo::FrameRecord& frame = module.Frames[n];
    bytes += nevo::IsAnalogFrame(frame) ? nevo::AnalogBlock(module.Channels, frame)
                                        : nevo::SensorBlock(module.Channels, frame);
  }
  // The output goes beside the generated log, as bytes.tlm.
  const std::string out = (std::filesystem::path(LogPath()).parent_path() / "bytes.tlm").string();
  // 1 << 20 is 1,048,576 bytes; a report of 5.5 MiB takes six writes, and substr shortens the last
  // one to the half MiB left.
  constexpr std::size_t kWrite = 1 << 20;
  for (auto _ : state) {
    // O_TRUNC empties the file, so each iteration writes the same bytes into an empty file.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    for (std::size_t at = 0; at < bytes.size(); at += kWrite) {
      if (nevo::WriteAll(fd, std::string_view(bytes).substr(at, kWrite)) != 0) state.SkipWithError("write failed");
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  // Bytes per iteration are the report's size, which gives the write throughput.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

void SmallLog(benchmark::State& state) {
  const auto kib = static_cast<std::uint64_t>(state.range(1));
  // Lines are reckoned at 71 bytes each: 256 KiB gives 262,144 / 71 = 3,692 lines.
  const std::string path = nevo::bench::GeneratedLog("small-" + std::to_string(kib), kib * 1024 / 71);
  nevo::LoadSettings settings;
  settings.write_report = false;
  settings.threads = static_cast<unsigned>(state.range(0));
  // A threshold of zero, so that even the smallest log in the sweep is decoded on the requested
  // threads.
  settings.parallel_from_bytes = 0;
  for (auto _ : state) {
    nevo::Pass pass;
    benchmark::DoNotOptimize(nevo::LoadTelemetryFile(pass, path, settings));
  }
}

void MergeLogs(benchmark::State& state) {
  std::vector<std::string> logs;
  // Forty logs of 524,288 / 71 = 7,384 lines each.
  for (int i = 0; i < 40; ++i) logs.push_back(nevo::bench::GeneratedLog("merge-" + std::to_string(i), 512 * 1024 / 71));
  nevo::LoadSettings settings;
  settings.write_report = false;
  settings.threads = static_cast<unsigned>(state.range(0));
  // range(1) is in KiB and the shift by 10 turns it into bytes: 64 becomes 65,536.
  settings.parallel_from_bytes = static_cast<std::size_t>(state.range(1)) << 10;
  for (auto _ : state) {
    nevo::Pass pass;
    benchmark::DoNotOptimize(nevo::LoadTelemetryFiles(pass, logs, settings));
  }
}

BENCHMARK(ReadLines)->Unit(benchmark::kMillisecond);
// One from_kib value by two thread counts gives two runs.
BENCHMARK(MergeLogs)->ArgsProduct({{1, 2}, {0}})->ArgNames({"threads", "from_kib"})->Unit(benchmark::kMillisecond);
// Two thread counts by six sizes give twelve runs, timed in microseconds because the smallest logs
// decode quickly.
BENCHMARK(SmallLog)
    ->ArgsProduct({{1, 2}, {256, 1024, 4096, 8192, 16384, 65536}})
    ->ArgNames({"threads", "kib"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeWithReport)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteReportBytes)->Unit(benchmark::kMillisecond);

// Supplies main, which reads flags such as --benchmark_filter.
BENCHMARK_MAIN();
