// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line tool as a user runs it, against what the machine needs
// at the least, in turns, so that a busy moment of the machine hits both
// alike. Prints the median wall time of each, their ratio and nevo-tlm's
// largest resident memory per frame.
//   decode: `cat LOG > /dev/null` against nevo-tlm --no-report LOG, on a
//           generated log of 1,000,000 lines
//   report: writing the report's bytes to a file in 1 MiB writes against
//           nevo-tlm LOG writing that report, on 200,000 lines
//   scaling: nevo-tlm --no-report on one thread and on two against cat, on
//           1,000,000 and 10,000,000 lines (a 710 MB log, made once)
//   memory: nevo-tlm's largest resident memory with the report and the CSV
//           written, on 1,000,000 and 10,000,000 lines, and its wall time
//   merge: nevo-tlm --merge --csv of three logs of 1,000,000 lines each, in
//          time order (merged as they are decoded) against the same logs
//          with a last line back in time (merged in memory): wall time and
//          largest resident memory of each
// Run: build/bin/command_bench [decode|report|scaling|memory|merge] [ROUNDS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/reception_time.h"

extern char** environ;

namespace {

constexpr std::uint64_t kLines = 1000000;

struct Run {
  double milliseconds;
  long max_resident_kilobytes;
};

Run Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Writes bytes to path in 1 MiB writes, as the yardstick of writing a report.
double WriteInMegabytes(const std::string& bytes, const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  for (std::size_t at = 0; at < bytes.size(); at += 1 << 20) {
    const std::size_t count = std::min<std::size_t>(1 << 20, bytes.size() - at);
    if (::write(fd, bytes.data() + at, count) != static_cast<ssize_t>(count)) std::exit(1);
  }
  ::close(fd);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Each command in turn, rounds times; prints the median wall time of each.
void Compare(const std::vector<std::pair<std::string, std::vector<std::string>>>& commands, int rounds) {
  std::vector<std::vector<double>> times(commands.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < commands.size(); ++i) times[i].push_back(Spawn(commands[i].second).milliseconds);
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::printf("%-40s %9.1f ms (median of %d)\n", commands[i].first.c_str(), Median(times[i]), rounds);
  }
}

void Scaling(const std::string& tool, int rounds) {
  for (const std::uint64_t lines : {std::uint64_t{1000000}, std::uint64_t{10000000}}) {
    const std::string log = nevo::bench::GeneratedLog(lines == kLines ? "million" : "ten-million", lines);
    std::printf("%llu lines:\n", static_cast<unsigned long long>(lines));
    Compare({{"  cat LOG > /dev/null", {"/bin/cat", log}},
             {"  nevo-tlm --no-report --threads=1", {tool, "--no-report", "--threads=1", log}},
             {"  nevo-tlm --no-report --threads=2", {tool, "--no-report", "--threads=2", log}}},
            rounds);
  }
}

// The largest resident memory of nevo-tlm writing the report and the CSV,
// which grows with the blocks on their way, not with the log.
void Memory(const std::string& tool, int rounds) {
  for (const std::uint64_t lines : {std::uint64_t{1000000}, std::uint64_t{10000000}}) {
    const std::string log = nevo::bench::GeneratedLog(lines == kLines ? "million" : "ten-million", lines);
    const std::string csv = (std::filesystem::path(log).parent_path() / "copy.csv").string();
    std::vector<double> times;
    long resident = 0;
    for (int round = 0; round < rounds; ++round) {
      const Run run = Spawn({tool, "--force", "--csv=" + csv, log});
      times.push_back(run.milliseconds);
      resident = std::max(resident, run.max_resident_kilobytes);
    }
    std::printf("%8llu lines, report and CSV  %9.1f ms (median of %d)  largest resident memory %7.1f MiB\n",
                static_cast<unsigned long long>(lines), Median(times), rounds, resident / 1024.0);
    std::filesystem::remove(csv);
    std::filesystem::remove(nevo::ReportPathFor(log));
  }
}

// Three logs in time order (the generator's frames, of a seed each, heard
// every three seconds, each log's between the others'), and the third again
// with a last line back in time: merged as they are decoded, and in memory.
void Merge(const std::string& tool, int rounds) {
  const auto dir = std::filesystem::temp_directory_path() / "nevo-bench-merge";
  std::filesystem::create_directories(dir);
  std::vector<std::string> logs;
  for (const char* name : {"north", "south", "east", "east-late"}) {
    logs.push_back((dir / (std::string(name) + ".txt")).string());
    if (std::filesystem::exists(logs.back())) continue;
    const std::uint32_t log = std::min<std::uint32_t>(static_cast<std::uint32_t>(logs.size()) - 1, 2);
    nevo::LogShape shape;
    shape.lines = kLines;
    shape.prefixes = false;
    shape.seed = 20080513 + log;
    // Through a file, not memory: a child spawned later would count this
    // program's memory as its own.
    const std::string frames = logs.back() + ".frames";
    nevo::WriteSyntheticLog(frames, shape);
    std::ifstream lines(frames, std::ios::binary);
    std::ofstream out(logs.back() + ".part", std::ios::binary);
    constexpr std::int64_t kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC
    std::string line;
    std::string last;
    for (std::int64_t n = 0; std::getline(lines, line); ++n) {
      out << nevo::ReceptionPrefix(kNoon + 3 * n + log) << line << '\n';
      last = line;
    }
    if (logs.size() == 4) out << nevo::ReceptionPrefix(kNoon) << last << '\n';
    out.close();
    std::filesystem::remove(frames);
    std::filesystem::rename(logs.back() + ".part", logs.back());
  }
  const std::string csv = (dir / "merged.csv").string();
  const std::vector<std::string> streamed = {tool, "--force", "--merge", "--csv=" + csv, logs[0], logs[1], logs[2]};
  std::vector<std::string> in_memory = streamed;
  in_memory.back() = logs[3];
  std::vector<double> times[2];
  long resident[2] = {0, 0};
  for (int round = 0; round < rounds; ++round) {
    for (int way = 0; way < 2; ++way) {
      const Run run = Spawn(way == 0 ? streamed : in_memory);
      times[way].push_back(run.milliseconds);
      resident[way] = std::max(resident[way], run.max_resident_kilobytes);
    }
  }
  const char* ways[] = {"in time order, merged as decoded", "one line back in time, in memory"};
  for (int way = 0; way < 2; ++way) {
    std::printf("3 x %llu lines, %s  %9.1f ms (median of %d)  largest resident memory %7.1f MiB\n",
                static_cast<unsigned long long>(kLines), ways[way], Median(times[way]), rounds,
                resident[way] / 1024.0);
  }
  std::filesystem::remove(csv);
  for (const std::string& log : logs) std::filesystem::remove(nevo::ReportPathFor(log));
}

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "decode";
  if (mode == "scaling") {
    Scaling((std::filesystem::path(argv[0]).parent_path() / "nevo-tlm").string(), argc > 2 ? std::atoi(argv[2]) : 11);
    return 0;
  }
  if (mode == "memory") {
    Memory((std::filesystem::path(argv[0]).parent_path() / "nevo-tlm").string(), argc > 2 ? std::atoi(argv[2]) : 3);
    return 0;
  }
  if (mode == "merge") {
    Merge((std::filesystem::path(argv[0]).parent_path() / "nevo-tlm").string(), argc > 2 ? std::atoi(argv[2]) : 3);
    return 0;
  }
  const bool report = mode == "report";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
  const std::uint64_t lines = report ? 200000 : kLines;
  const std::string log = nevo::bench::GeneratedLog(report ? "pass" : "million", lines);
  const std::string tool = (std::filesystem::path(argv[0]).parent_path() / "nevo-tlm").string();
  const std::vector<std::string> tlm = report ? std::vector<std::string>{tool, log}
                                              : std::vector<std::string>{tool, "--no-report", log};
  std::string report_bytes;
  const std::string copy = (std::filesystem::path(log).parent_path() / "copy.tlm").string();
  if (report) {
    Spawn(tlm);
    std::ifstream in(nevo::ReportPathFor(log), std::ios::binary);
    report_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::vector<double> base_times, tlm_times;
  long resident = 0;
  for (int round = 0; round < rounds; ++round) {
    base_times.push_back(report ? WriteInMegabytes(report_bytes, copy) : Spawn({"/bin/cat", log}).milliseconds);
    const Run run = Spawn(tlm);
    tlm_times.push_back(run.milliseconds);
    resident = std::max(resident, run.max_resident_kilobytes);
  }
  const double base = Median(base_times);
  const double decode = Median(tlm_times);
  if (report) {
    std::printf("writing the %zu report bytes in 1 MiB writes  %8.1f ms (median of %d)\n", report_bytes.size(), base,
                rounds);
  } else {
    std::printf("cat LOG > /dev/null     %8.1f ms (median of %d)\n", base, rounds);
  }
  std::printf("nevo-tlm");
  for (std::size_t i = 1; i + 1 < tlm.size(); ++i) std::printf(" %s", tlm[i].c_str());
  std::printf(" LOG (%llu lines)  %8.1f ms  = %.2f x\n", static_cast<unsigned long long>(lines), decode, decode / base);
  // (A child spawned by this program while it holds the report's bytes
  // shares its memory until exec, so only the decode mode measures memory.)
  if (!report) std::printf("resident memory         %8.1f bytes per frame (largest)\n", resident * 1024.0 / lines);
  return 0;
}
