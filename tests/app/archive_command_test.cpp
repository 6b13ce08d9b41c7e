// SPDX-License-Identifier: GPL-3.0-or-later
// nevo-tlm with an archive: logs added once each, stations joined, a range
// read back as the report and CSV of a station log holding the same lines,
// followed as it grows, and archives that are not ours left alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/tlm_command.h"
#include "telemetry/archive/sqlite_archive.h"
#include "telemetry/reception_time.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr std::int64_t kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC

// Each field is caught in memory, so a check can compare a run's whole output or error text at
// once.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the command in this process on fresh string streams, so out and err hold this run's text
// only; nothing is printed to the terminal.
Outcome Tlm(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunTlmCommand(args, out, err);
  return {status, out.str(), err.str()};
}

// A sensor frame of its own for each n.
std::string Frame(int n) {
  // Copies the sample sensor line and writes 10000000 + n in decimal over its first eight
  // characters, e.g. n = 3 gives "10000003", so each n gives a distinct frame of the same length
  // (for n below 90000000, where the number would take nine digits).
  std::string frame(test::kSensorLine);
  return frame.replace(0, 8, std::to_string(10000000 + n));
}

// A station log line: the reception prefix for the time heard, the frame, then CR LF.
std::string Line(int n, std::int64_t heard) { return ReceptionPrefix(heard) + Frame(n) + "\r\n"; }

// SqliteArchive::Open takes a channel table; this one is filled only by InitChannels.
ChannelTable Channels() {
  ChannelTable channels;
  InitChannels(channels);
  return channels;
}

TEST(ArchiveCommand, AddsEachReceptionOnceAndReadsARangeAsTheSameLinesDecodedOnce) {
  TempDir dir;
  const std::string archive = "--archive=" + dir / "archive.sqlite";
  // The analog line has no reception prefix, so it is the one frame that north.txt cannot add to
  // the archive, as the warning below expects.
  WriteFile(dir / "north.txt", Line(0, kNoon) + Line(1, kNoon + 120) + Line(2, kNoon + 240) +
                                   std::string(test::kAnalogLine) + "\r\n");
  // The south station heard frame 0 earlier, frame 1 later, and frame 3 alone.
  WriteFile(dir / "south.txt", Line(0, kNoon - 10) + Line(1, kNoon + 130) + Line(3, kNoon + 360));
  const std::string shown = dir / "archive.sqlite";

  struct Import {
    std::string station;
    std::string log;
    std::string summary;
  };
  // Run in order against one archive: the second NORTH import finds its three frames there
  // already, and SOUTH's frames 0 and 1 match NORTH's, so they count as also heard by others.
  const Import imports[] = {
      {"NORTH", "north.txt", "archive: 3 frames added, 0 also heard by others, 0 there already -> "},
      {"NORTH", "north.txt", "archive: 0 frames added, 0 also heard by others, 3 there already -> "},
      {"SOUTH", "south.txt", "archive: 3 frames added, 2 also heard by others, 0 there already -> "},
  };
  for (const Import& import : imports) {
    const Outcome run = Tlm({archive, "--station=" + import.station, "--no-report", dir / import.log});
    EXPECT_EQ(run.status, 0) << run.err;
    // Searched rather than compared whole, since the summary is only expected somewhere in the
    // output.
    EXPECT_NE(run.out.find(import.summary + shown + "\n"), std::string::npos) << run.out;
    // Only north.txt holds the line without a reception time, so only its runs expect the warning.
    if (import.log == "north.txt") {
      EXPECT_EQ(run.err, "nevo-tlm: " + shown + ": warning: 1 frame has no reception time and could not be added to the archive.\n");
    }
  }

  struct Range {
    std::vector<std::string> args;
    std::string lines;  // the station log that gives the same report and CSV
    std::string also_heard;
  };
  // Each expected line carries a frame's earliest reception: frame 0 at kNoon - 10 from SOUTH,
  // frame 1 at kNoon + 120 from NORTH (before SOUTH's kNoon + 130). In the second range frame 2,
  // heard at kNoon + 240, lies on the --to bound and is expected inside; with --station=SOUTH
  // frame 1 still shows NORTH's earlier time.
  const Range ranges[] = {
      {{}, Line(0, kNoon - 10) + Line(1, kNoon + 120) + Line(2, kNoon + 240) + Line(3, kNoon + 360), "2"},
      {{"--from=2008-05-13T12:00", "--to=2008-05-13T12:04"}, Line(1, kNoon + 120) + Line(2, kNoon + 240), "1"},
      {{"--station=SOUTH"}, Line(0, kNoon - 10) + Line(1, kNoon + 120) + Line(3, kNoon + 360), "2"},
      {{"--to=2008-05-13T11:59:50"}, Line(0, kNoon - 10), "1"},
  };
  for (const Range& range : ranges) {
    std::vector<std::string> args = {archive, "--report=" + dir / "read.tlm", "--csv=" + dir / "read.csv"};
    args.insert(args.end(), range.args.begin(), range.args.end());
    const Outcome got = Tlm(args);
    EXPECT_EQ(got.status, 0) << got.err;
    // Every expected line ends in LF, so the line ends count the frames; all of them are sensor
    // frames, so the sensor count equals the total.
    const long frames = std::count(range.lines.begin(), range.lines.end(), '\n');
    EXPECT_EQ(got.out, shown + ": " + std::to_string(frames) + " frames (" + std::to_string(frames) +
                            " sensor, 0 analog), " + range.also_heard + " also heard by others -> " + dir / "read.tlm" + "\n");
    // A one-shot decode of a log holding just the range's lines must give a byte-identical report
    // and CSV.
    WriteFile(dir / "once.txt", range.lines);
    const Outcome once = Tlm({"--report=" + dir / "once.tlm", "--csv=" + dir / "once.csv", dir / "once.txt"});
    ASSERT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(ReadFile(dir / "read.tlm"), ReadFile(dir / "once.tlm")) << range.lines;
    EXPECT_EQ(ReadFile(dir / "read.csv"), ReadFile(dir / "once.csv")) << range.lines;
  }
  // A range after every frame: the expected result is status 1 and no CSV file created.
  const Outcome empty = Tlm({archive, "--from=2009-01-01", "--csv=" + dir / "none.csv"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "nevo-tlm: " + shown + ": no frame of the archive was first heard in this range; nothing is written.\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.csv"));
}

// A monitor's lines and the web log's keep who sent each frame; a monitor
// line without a time cannot be placed.
TEST(ArchiveCommand, MonitorAndWebLogLinesKeepTheirSender) {
  TempDir dir;
  // Three line shapes: a web log line with its UTC time, a monitor line with a 14-digit time, and
  // a monitor line with none, which cannot be placed.
  WriteFile(dir / "web.txt", "2008-05-13 12:00:00 UTC: NEVO-1>APRS,qAR,DL0ABC:" + Frame(0) + "\n" +
                                 "20080513120100:NEVO-1>APRS:" + Frame(1) + "\n" + "NEVO-1>APRS,WIDE2-1:" + Frame(2) + "\n");
  const std::string path = dir / "archive.sqlite";
  const Outcome run = Tlm({"--archive=" + path, "--no-report", dir / "web.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("archive: 2 frames added"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("1 frame has no reception time"), std::string::npos) << run.err;
  // The archive is opened directly to check the stored sender of each reception.
  Problem problem{};
  const std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(path, Channels(), problem);
  ASSERT_TRUE(archive) << problem.text;
  const std::pair<std::int64_t, std::string> expected[] = {{kNoon, "APRS,qAR,DL0ABC"}, {kNoon + 60, "APRS"}};
  // Ids are taken as 1 and 2 in the order the lines were added; ReceptionsOf is expected to return
  // false when it fills receptions.
  std::int64_t id = 0;
  for (const auto& [heard, sender_path] : expected) {
    std::vector<Reception> receptions;
    ASSERT_FALSE(archive->ReceptionsOf(++id, receptions));
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].heard, heard);
    EXPECT_EQ(receptions[0].source, "NEVO-1");
    EXPECT_EQ(receptions[0].path, sender_path);
  }
}

// A file that is not an archive of this version is named, said why, and
// never written; nothing else of the command is done.
TEST(ArchiveCommand, ArchivesNotOursAreLeftAsTheyWere) {
  TempDir dir;
  WriteFile(dir / "pass.txt", Line(0, kNoon));
  WriteFile(dir / "notes.txt", "not an archive\n");
  {
    Problem problem{};
    // Open creates a new archive; the version is then raised behind its back, and the truncating
    // checkpoint folds the write-ahead log into the main file so that file alone holds the change.
    ASSERT_TRUE(SqliteArchive::Open(dir / "newer.sqlite", Channels(), problem)) << problem.text;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(std::string(dir / "newer.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE archive SET version = 99; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // The link points at a file the command would otherwise open, yet it must still be refused.
  std::filesystem::create_symlink(dir / "newer.sqlite", dir / "link.sqlite");
  const std::pair<std::string, std::string> cases[] = {
      {"notes.txt", "it is not an archive"},
      {"newer.sqlite", "it was made by a newer version of this program (archive version 99); it is left as it is"},
      {"link.sqlite", "it is not a regular file"},
      {"", "it is not a regular file"},  // the folder
  };
  for (const auto& [name, why] : cases) {
    // An empty name stands for the temporary folder itself; its bytes are not read, so nothing is
    // compared after the run.
    const std::string target = name.empty() ? dir.path().string() : dir / name;
    const std::string before = name.empty() ? "" : ReadFile(target);
    const Outcome run = Tlm({"--archive=" + target, dir / "pass.txt"});
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.err, "nevo-tlm: " + target + ": the archive cannot be used: " + why + ".\n") << name;
    if (!name.empty()) {
      EXPECT_EQ(ReadFile(target), before) << name;
    }
    // No report for pass.txt shows that the log was not decoded after the refusal.
    EXPECT_FALSE(std::filesystem::exists(dir / "pass.tlm")) << name;
  }
}

// --follow on the archive writes the frames another process adds, as they come.
TEST(ArchiveCommand, FollowsTheArchiveAsOthersAddToIt) {
  TempDir dir;
  const std::string path = dir / "archive.sqlite";
  WriteFile(dir / "pass.txt", Line(0, kNoon));
  // One frame is archived first, so the follower's first output already holds a data row.
  ASSERT_EQ(Tlm({"--archive=" + path, "--no-report", dir / "pass.txt"}).status, 0);
  int out_pipe[2];
  ASSERT_EQ(::pipe(out_pipe), 0);
  const std::string err_path = dir / "stderr.txt";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child sends standard output into the pipe and standard error to a file, then runs the
  // built binary; _exit(127) ends the child if exec fails, without running the rest of the test in
  // it.
  if (child == 0) {
    ::dup2(out_pipe[1], 1);
    ::close(out_pipe[0]);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    const std::string archive = "--archive=" + path;
    ::execl(NEVO_TLM_BINARY, NEVO_TLM_BINARY, archive.c_str(), "--follow", "--no-report", "--csv=-",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  std::string out;
  // Reads until out holds count line ends in all (counted over everything read so far), or stops
  // at end of pipe or on an error.
  const auto read_lines = [&](long count) {
    char buffer[4096];
    while (std::count(out.begin(), out.end(), '\n') < count) {
      const ssize_t got = ::read(out_pipe[0], buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
  };
  read_lines(2);  // the header and the frame there
  // Another command run, as a different station, adds frame 1 while the follower runs.
  WriteFile(dir / "later.txt", Line(1, kNoon + 600));
  EXPECT_EQ(Tlm({"--archive=" + path, "--station=SOUTH", "--no-report", dir / "later.txt"}).status, 0);
  // Three lines in all: the header and the two frames.
  read_lines(3);
  EXPECT_NE(out.find("\r\n2,sensor,20080513121000:"), std::string::npos) << out;
  ::kill(child, SIGINT);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(out_pipe[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(err_path);
  // The closing summary goes to standard error, since --csv=- takes standard output.
  EXPECT_EQ(ReadFile(err_path), path + ": 2 frames (2 sensor, 0 analog), 0 also heard by others -> no report\n");
  // The private log the frames went through is gone.
  EXPECT_EQ(out.find("archive.txt"), std::string::npos);
}

}  // namespace
}  // namespace nevo
