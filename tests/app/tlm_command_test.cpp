// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tlm_command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "telemetry/live/receiver_lock.h"
#include "telemetry/outputs/telemetry_report.h"
#include "telemetry/reception_time.h"
#include "telemetry/version.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::kAnalogLine;
using test::kSensorLine;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

struct TlmRun {
  int status;
  std::string out;
  std::string err;
};

TlmRun Tlm(const std::vector<std::string>& args, int stdin_fd = 0) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunTlmCommand(args, out, err, stdin_fd);
  return {status, out.str(), err.str()};
}

std::string Log(int sensors, const std::string& prefix = "") {
  std::string log;
  for (int i = 0; i < sensors; ++i) log += prefix + std::string(kSensorLine) + "\r\n";
  return log + prefix + std::string(kAnalogLine) + "\r\n";
}

TEST(TlmCommand, DecodesEachLogAndReportsTheCounts) {
  TempDir dir;
  WriteFile(dir / "a.txt", Log(2, "t:"));
  WriteFile(dir / "b.log", std::string(kSensorLine) + "\n");
  const TlmRun run = Tlm({dir / "a.txt", "--no-prefix", dir / "b.log"});
  // Without the prefix cut off, a's lines have no frame's shape: a warning, no failure.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, dir / "a.txt" + ": 3 frames (2 sensor, 1 analog) -> " + dir / "a.tlm" + "\n" +
                         dir / "b.log" + ": 1 frames (1 sensor, 0 analog) -> " + dir / "b.tlm" + "\n");
  EXPECT_EQ(run.err, "nevo-tlm: " + dir / "a.txt" + ": warning: 3 of 3 lines are not telemetry frames (the first is line 1)\n");
  EXPECT_NE(ReadFile(dir / "a.tlm").find("\r\n\r\nt:0001518"), std::string::npos);
}

TEST(TlmCommand, OptionsTheGnuWay) {
  TempDir dir;
  WriteFile(dir / "a.txt", Log(0));
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string summary = dir / "a.txt" + ": 1 frames (0 sensor, 1 analog) -> no report\n";
  const Case cases[] = {
      {{"--no-report", "--correction", "0", dir / "a.txt"}, summary},
      {{"--no-rep", "--correction=0", dir / "a.txt"}, summary},
      {{dir / "a.txt", "--no-report"}, summary},
      {{"--no-report", "--", dir / "a.txt"}, summary},
      {{"--no-report", "--csv=" + dir / "a.csv", dir / "a.txt"}, summary},
  };
  for (const Case& c : cases) {
    const TlmRun run = Tlm(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "a.tlm"));
  EXPECT_TRUE(std::filesystem::exists(dir / "a.csv"));
}

TEST(TlmCommand, UsageErrors) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "no log given"},
      {{"--bogus", "x"}, "unknown option '--bogus'"},
      {{"-x", "x"}, "unknown option '-x'"},
      {{"--no-", "x"}, "ambiguous option '--no-'"},
      {{"x", "--correction"}, "option '--correction' needs a value"},
      {{"--no-report=1", "x"}, "option '--no-report' takes no value"},
      {{"--csv", "-", "x", "y"}, "--csv takes one log, or several with --merge"},
      {{"--follow", "x", "y"}, "--follow takes one log file"},
      {{"--kiss", "h", "x"}, "a live session takes no LOG; --log names its station log"},
      {{"--follow", "--merge", "x"}, "--follow and --merge do not go together"},
      {{"-", "-"}, "standard input can be read once"},
      // Values that cannot be meant stop the command before x is looked for.
      {{"--csv=", "x"}, "option '--csv' needs a file name"},
      {{"--report", "", "x"}, "option '--report' needs a file name"},
      {{"--correction=12,5", "x"}, "--correction '12,5' is not a number; did you mean '12.5'?"},
      {{"--correction=", "x"}, "--correction '' is not a number"},
      {{"--report=-", "--csv=/dev/stdout", "x"}, "--report - and --csv - cannot both write to standard output"},
      // The archive: adding to it takes logs, reading it a range and an output.
      {{"--from=-7d", "x"}, "--from and --to go with --archive"},
      {{"--archive", "--to=2008-05-13", "x"}, "--from and --to read the archive: they take no LOG"},
      {{"--archive"}, "reading the archive needs --csv or --report"},
      {{"--archive", "--from=soon", "--csv=-"}, "--from 'soon' is no time (2008-05-13, 2008-05-13T12:00:30 or -7d)"},
      {{"--archive", "--merge", "--csv=-"}, "the archive's frames are merged already; --merge does not go with reading it"},
      {{"--station=N0CALL", "x"}, "--station goes with --archive or --json"},
      {{"--archive", "--station=no call", "x"}, "--station 'no call' is no station call (CALL or CALL-SSID)"},
      {{"--alarm-status", "x"}, "--alarm-status goes with --limits"},
  };
  for (const auto& [args, problem] : cases) {
    const TlmRun run = Tlm(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "nevo-tlm: " + problem + "\nTry 'nevo-tlm --help' for more information.\n");
  }
  EXPECT_EQ(Tlm({"--help"}).out.rfind("Usage: nevo-tlm", 0), 0u);
  const std::string version = Tlm({"-V"}).out;
  EXPECT_EQ(version.rfind("nevo-tlm (Nevo Telemetry Decoder) ", 0), 0u) << version;
  EXPECT_NE(version.find("\nLicense GPLv3+: GNU GPL version 3 or later"), std::string::npos) << version;
  EXPECT_EQ(Tlm({"--vers"}).status, 0);
}

// kAnalogLine with another raw Battery Input reading (four hex digits).
std::string AnalogWithBattery(const char* hex) {
  std::string line(kAnalogLine);
  return line.replace(15, 4, hex) + "\r\n";
}

// Each violation's onset and clear is said as it is decoded, counted in the
// summary and marked in the CSV; --alarm-status makes a red one exit 3, and
// a limits file that cannot be used is a usage error.
TEST(TlmCommand, LimitsSayEachViolation) {
  TempDir dir;
  WriteFile(dir / "pass.txt", "20080513120000:" + std::string(kAnalogLine) + "\r\n" +  //
                                  "20080513120030:" + AnalogWithBattery("7000") +             //
                                  "20080513120100:" + std::string(kSensorLine) + "\r\n" +  //
                                  "20080513120130:" + AnalogWithBattery("7000") +             //
                                  "20080513120200:" + AnalogWithBattery("0100") +             //
                                  "20080513120230:" + AnalogWithBattery("0100") + "20080513120300:" +
                                  std::string(kAnalogLine) + "\r\n");
  WriteFile(dir / "limits.toml", "[\"Battery Input\"]\nred_high = 100\nyellow_low = 9\npersistence = 2\n");
  const std::string log = dir / "pass.txt";
  const TlmRun run = Tlm({"--limits", dir / "limits.toml", "--alarm-status", "--csv", dir / "pass.csv", log});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.err, "nevo-tlm: " + log + ": frame 4 2008-05-13 12:01:30 UTC: Battery Input 354.969 V above red high 100\n" +
                         "nevo-tlm: " + log + ": frame 5 2008-05-13 12:02:00 UTC: Battery Input 8.01 V back within limits\n" +
                         "nevo-tlm: " + log + ": frame 6 2008-05-13 12:02:30 UTC: Battery Input 8.01 V below yellow low 9\n" +
                         "nevo-tlm: " + log + ": frame 7 2008-05-13 12:03:00 UTC: Battery Input 11.136 V back within limits\n");
  EXPECT_NE(run.out.find("\nlimits: 2 violations, 1 red, 2 cleared\n"), std::string::npos) << run.out;
  // The limit column, after the frame text: empty within limits and where the kind does not carry it.
  const std::string csv = ReadFile(dir / "pass.csv");
  std::vector<std::string> cells;
  for (std::size_t at = 0; (at = csv.find('\n', at)) != std::string::npos; ++at) {
    const std::size_t end = csv.rfind('\r', at);
    cells.push_back(csv.substr(csv.rfind(',', end) + 1, end - csv.rfind(',', end) - 1));
  }
  EXPECT_EQ(cells, (std::vector<std::string>{"Battery Input limit", "", "", "", "red high", "", "yellow low", ""}));

  // Without --alarm-status a red limit is no failure; a failure is still one.
  EXPECT_EQ(Tlm({"--limits", dir / "limits.toml", "--no-report", log}).status, 0);
  EXPECT_EQ(Tlm({"--limits", dir / "limits.toml", "--alarm-status", "--no-report", log, dir / "none.txt"}).status, 1);
  WriteFile(dir / "bad.toml", "[\"Battery Input\"]\nred_hi = 5\n");
  const TlmRun bad = Tlm({"--limits", dir / "bad.toml", log});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "nevo-tlm: " + dir / "bad.toml" +
                         ", line 2: \"red_hi\" is no key of a channel's limits (red_low, yellow_low, yellow_high, "
                         "red_high, persistence).\nTry 'nevo-tlm --help' for more information.\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.tlm"));
}

// A second receiver on a folder of station logs is refused at once.
TEST(TlmCommand, JsonFeedHasAnObjectPerFrame) {
  TempDir dir;
  WriteFile(dir / "a.txt", "20080513120030:" + std::string(kSensorLine) + "\r\n" +
                               "20080513120100:NEVO-1>APRS,WIDE2-1:" + std::string(kAnalogLine) + "\r\n");
  TlmRun run = Tlm({"--no-report", "--station=N0CALL-10", "--json=-", dir / "a.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string sensor, analog, more;
  ASSERT_TRUE(std::getline(lines, sensor) && std::getline(lines, analog));
  EXPECT_FALSE(std::getline(lines, more));
  EXPECT_EQ(sensor.rfind("{\"frame\":1,\"time\":\"2008-05-13T12:00:30Z\",\"kind\":\"sensor\",\"source\":null,"
                         "\"station\":\"N0CALL-10\",\"channels\":{\"Sun Sensor 1 (+Z)\":{\"value\":",
                         0),
            0u)
      << sensor;
  EXPECT_NE(sensor.find("\"Temp Sensor 1\":{\"value\":"), std::string::npos) << sensor;
  EXPECT_NE(sensor.find("\"unit\":\"\xc2\xb0""C\""), std::string::npos) << "units in UTF-8: " << sensor;
  EXPECT_NE(sensor.find("\"text\":\"" + std::string(kSensorLine)), std::string::npos) << sensor;
  EXPECT_EQ(analog.rfind("{\"frame\":2,\"time\":\"2008-05-13T12:01:00Z\",\"kind\":\"analog\",\"source\":\"NEVO-1\"", 0), 0u)
      << analog;
  EXPECT_EQ(analog.find("Sun Sensor"), std::string::npos) << "an analog frame carries the analog channels only";
  EXPECT_NE(run.err.find("a.txt: 2 frames"), std::string::npos) << "the summary leaves standard output to the feed";

  // A file is put in place whole; another kind of file is not replaced unasked.
  run = Tlm({"--no-report", "--json", dir / "a.json", dir / "a.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string written = ReadFile(dir / "a.json");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 2) << written;
  EXPECT_EQ(written.rfind("{\"frame\":1,", 0), 0u) << written;
  WriteFile(dir / "notes.txt", "mine\n");
  run = Tlm({"--no-report", "--json", dir / "notes.txt", dir / "a.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ReadFile(dir / "notes.txt"), "mine\n");
  EXPECT_NE(run.err.find("the JSON feed is not written: it is not a JSON feed of this program; --force replaces it."),
            std::string::npos)
      << run.err;
  run = Tlm({"--json=-", "--csv=-", dir / "a.txt"});
  EXPECT_EQ(run.status, 2);
  run = Tlm({"--json", dir / "b.json", "--follow", dir / "a.txt"});
  EXPECT_EQ(run.status, 2);
}

TEST(TlmCommand, OneReceiverPerFolder) {
  TempDir dir;
  ReceiverLock held;
  ASSERT_FALSE(held.Take(dir.path().string()));
  for (const std::string& log : {dir.path().string(), dir / "station.txt"}) {
    const TlmRun run = Tlm({"--kiss=127.0.0.1:1", "--log", log});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "nevo-tlm: " + dir.path().string() +
                           ": another receiver adds to the station logs of this folder already; one receiver per "
                           "folder, so that no frame is written twice.\n");
  }
}

// Under a service (standard error being the journal's stream, as
// JOURNAL_STREAM says) each message begins with its priority; elsewhere not.
TEST(TlmProgram, PrioritiesForTheJournal) {
  TempDir dir;
  WriteFile(dir / "empty.txt", "");
  WriteFile(dir / "err.txt", "");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "err.txt").c_str(), &info), 0);
  const std::string stream = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  const auto run = [&](const std::string& env, const std::string& args) {
    WriteFile(dir / "err.txt", "");
    const std::string command = env + " '" + std::string(NEVO_TLM_BINARY) + "' " + args + " 2>>'" + dir / "err.txt" + "'";
    (void)std::system(command.c_str());
    return ReadFile(dir / "err.txt");
  };
  const std::string empty = "'" + dir / "empty.txt" + "'";
  EXPECT_EQ(run("JOURNAL_STREAM=" + stream, empty), "<3>nevo-tlm: " + dir / "empty.txt" + ": The log holds no frames.\n");
  EXPECT_EQ(run("JOURNAL_STREAM=" + stream, "--bogus"),
            "<3>nevo-tlm: unknown option '--bogus'\nTry 'nevo-tlm --help' for more information.\n");
  EXPECT_EQ(run("JOURNAL_STREAM=1:2", empty), "nevo-tlm: " + dir / "empty.txt" + ": The log holds no frames.\n");
}

// Exit 0 exactly when nothing but warnings was printed.
TEST(TlmCommand, TheStatusTellsTheTruth) {
  TempDir dir;
  WriteFile(dir / "good.txt", Log(1));
  WriteFile(dir / "x.tlm", Log(1));
  WriteFile(dir / "empty.txt", "");
  const TlmRun run = Tlm({dir / "missing.txt", dir / "good.txt", dir / "x.tlm", dir / "empty.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nevo-tlm: " + dir / "missing.txt" + ": Cannot open the log: No such file"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("nevo-tlm: " + dir / "x.tlm" + ": No report was written"), std::string::npos);
  EXPECT_NE(run.err.find("nevo-tlm: " + dir / "empty.txt" + ": The log holds no frames."), std::string::npos);
  EXPECT_NE(run.out.find(dir / "good.txt" + ": 2 frames"), std::string::npos);
  EXPECT_EQ(run.out.find("missing"), std::string::npos);

  EXPECT_EQ(Tlm({dir / "empty.txt"}).status, 1);
}

TEST(TlmCommand, ReportsNeverReplaceLogsOrEachOther) {
  TempDir dir;
  const std::string raw = Log(1);
  WriteFile(dir / "pass.raw.txt", raw);
  WriteFile(dir / "pass.tlm", raw);  // a second log, whose name is the first one's report
  TlmRun run = Tlm({dir / "pass.raw.txt", dir / "pass.tlm"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("No report was written to \"" + dir / "pass.tlm" + "\": it is a log of this command"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), raw);

  WriteFile(dir / "2008.05.13.txt", Log(1));
  WriteFile(dir / "2008.05.14.txt", Log(2));
  run = Tlm({dir / "2008.05.13.txt", dir / "2008.05.14.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nevo-tlm: " + dir / "2008.05.14.txt" + ": No report was written: " + dir / "2008.tlm" +
                         " is the report of " + dir / "2008.05.13.txt" + ", written by this command."),
            std::string::npos)
      << run.err;
  EXPECT_NE(ReadFile(dir / "2008.tlm").find(std::string(kSensorLine)), std::string::npos);
  EXPECT_NE(run.out.find(dir / "2008.05.14.txt: 3 frames (2 sensor, 1 analog) -> no report"), std::string::npos);
}

TEST(TlmCommand, CsvNeverReplacesALogOrAReport) {
  TempDir dir;
  const std::string log = Log(1);
  WriteFile(dir / "p.txt", log);
  WriteFile(dir / "q.txt", log);
  struct Case {
    std::vector<std::string> args;
    std::string refusal;
  };
  const Case cases[] = {
      {{"--csv", dir / "p.txt", dir / "p.txt"},
       "it is a log of this command (" + dir / "p.txt" + "), which is left untouched"},
      {{"--csv", dir / "p.tlm", dir / "p.txt"}, "it is the report of " + dir / "p.txt" + ", which this command writes"},
      {{"--csv", dir / "q.txt", "--no-report", dir / "p.txt"},
       "it exists and is not a CSV export of this program; give --force to replace it"},
  };
  for (const Case& c : cases) {
    const TlmRun run = Tlm(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "nevo-tlm: " + c.args[1] + ": the CSV file is not written: " + c.refusal + ".\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFile(dir / "p.txt"), log);
  EXPECT_EQ(ReadFile(dir / "q.txt"), log);
  // --force replaces a file that is not a log of the command.
  EXPECT_EQ(Tlm({"--csv", dir / "q.txt", "--force", "--no-report", dir / "p.txt"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "q.txt").rfind("frame,kind,", 0), 0u);
}

TEST(TlmCommand, CsvToAFileOrStandardOutput) {
  TempDir dir;
  WriteFile(dir / "a.txt", std::string(kSensorLine) + "\r\n");
  TlmRun run = Tlm({"--no-report", "--csv", dir / "a.csv", dir / "a.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(ReadFile(dir / "a.csv").find("\r\n1,sensor,,86400,01d 00:00:00,100,"), std::string::npos);

  run = Tlm({"--no-report", "--csv", "-", dir / "a.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("frame,kind,", 0), 0u);
  EXPECT_NE(run.err.find(": 1 frames (1 sensor, 0 analog) -> no report"), std::string::npos);

  run = Tlm({"--no-report", "--csv", dir / "missing/a.csv", dir / "a.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the CSV file is not written: no file can be made in its folder"), std::string::npos)
      << run.err;
}

TEST(TlmCommand, StandardInputGetsAReportOnlyWhenNamed) {
  TempDir dir;
  WriteFile(dir / "in.txt", Log(1));
  const int fd = ::open((dir / "in.txt").c_str(), O_RDONLY);
  TlmRun run = Tlm({"-"}, fd);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "-: 2 frames (1 sensor, 1 analog) -> no report\n");
  ::lseek(fd, 0, SEEK_SET);
  run = Tlm({"--report", dir / "named.tlm", "-"}, fd);
  ::close(fd);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "-: 2 frames (1 sensor, 1 analog) -> " + dir / "named.tlm" + "\n");
  EXPECT_EQ(ReadFile(dir / "named.tlm").rfind("Nevo Telemetry Decoder", 0), 0u);
}

// The report on standard output is the report a file would get, and the
// summary then goes to standard error.
TEST(TlmCommand, ReportToStandardOutput) {
  TempDir dir;
  WriteFile(dir / "a.txt", Log(2));
  ASSERT_EQ(Tlm({dir / "a.txt"}).status, 0);
  const std::string report = ReadFile(dir / "a.tlm");
  std::filesystem::remove(dir / "a.tlm");
  for (const std::string target : {"-", "/dev/stdout", "/dev/fd/1"}) {
    const int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunTlmCommand({"--report", target, dir / "a.txt"}, out, err, 0, fd);
    ::close(fd);
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), dir / "a.txt" + ": 3 frames (2 sensor, 1 analog) -> standard output\n") << target;
    EXPECT_EQ(ReadFile(dir / "out"), report) << target;
    EXPECT_FALSE(std::filesystem::exists(dir / "-"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.tlm"));
  }
}

// What a report or CSV may replace, and what a failed load leaves.
TEST(TlmCommand, WhatAReportOrCsvMayReplace) {
  const std::string log = Log(1);
  const std::string notes = "my notes\r\n";
  const std::string earlier = "Nevo Telemetry Decoder   an earlier report\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "D/" stands for the case's folder
    const char* stdin_file;         // read as standard input, or null
    int status;
    const char* target;  // the file looked at afterwards
    std::string after;   // its bytes afterwards; empty: written anew by this program
    const char* refusal;  // part of the message, or empty
  };
  const Case cases[] = {
      {"the log read as standard input", {"--no-report", "--force", "--csv", "D/p.txt", "-"}, "p.txt", 1, "p.txt", log,
       "D/p.txt: the CSV file is not written: it is the log read from standard input, which is left untouched."},
      {"--report over another log", {"--report", "D/q.txt", "D/p.txt"}, nullptr, 1, "q.txt", log,
       "No report was written to \"D/q.txt\": it exists and is not a report of this program; give --force to "
       "replace it."},
      {"--report over an earlier report", {"--report", "D/old.tlm", "D/p.txt"}, nullptr, 0, "old.tlm", "", ""},
      {"--report over an empty file", {"--report", "D/empty.tlm", "D/p.txt"}, nullptr, 0, "empty.tlm", "", ""},
      {"--report --force over notes", {"--force", "--report", "D/notes.txt", "D/p.txt"}, nullptr, 0, "notes.txt", "", ""},
      {"an empty log keeps the report", {"D/empty.txt"}, nullptr, 1, "empty.tlm", "", "The log holds no frames."},
      {"an empty log, no report before", {"D/none.txt"}, nullptr, 1, "none.tlm", "", "The log holds no frames."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto in_dir = [&dir](std::string text) {
      // From after each replacement: the folder's own name may hold "D/".
      const std::string folder = dir / "";
      for (std::size_t at = 0; (at = text.find("D/", at)) != std::string::npos; at += folder.size()) {
        text.replace(at, 2, folder);
      }
      return text;
    };
    WriteFile(dir / "p.txt", log);
    WriteFile(dir / "q.txt", log);
    WriteFile(dir / "notes.txt", notes);
    WriteFile(dir / "old.tlm", earlier);
    WriteFile(dir / "empty.txt", "");
    WriteFile(dir / "none.txt", "");
    // An empty log's good report from before, but where the case writes over it, an empty file.
    WriteFile(dir / "empty.tlm", std::string(c.args[0]) == "D/empty.txt" ? earlier + log : "");
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(in_dir(arg));
    const int in = c.stdin_file != nullptr ? ::open((dir / c.stdin_file).c_str(), O_RDONLY) : 0;
    const TlmRun run = Tlm(args, in);
    if (c.stdin_file != nullptr) ::close(in);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(in_dir(c.refusal)), std::string::npos) << run.err;
    const std::string after = ReadFile(dir / c.target);
    if (std::string(c.args[0]) == "D/empty.txt") {
      EXPECT_EQ(after, earlier + log);
    } else if (c.after.empty()) {
      EXPECT_EQ(after.rfind("Nevo Telemetry Decoder", 0), 0u) << after;
    } else {
      EXPECT_EQ(after, c.after);
    }
  }
}

// A replaced report keeps its permission bits, and a name of 250 bytes,
// which leaves no room for a longer temporary name, is written all the same.
TEST(TlmCommand, AReplacedReportKeepsItsModeAndLongNamesWork) {
  TempDir dir;
  WriteFile(dir / "pass.txt", Log(1));
  WriteFile(dir / "pass.tlm", "the previous report\r\n");
  ASSERT_EQ(::chmod((dir / "pass.tlm").c_str(), 0640), 0);
  const std::string stem(246, 'p');
  WriteFile(dir / (stem + ".txt"), Log(1));
  const TlmRun run = Tlm({dir / "pass.txt", dir / (stem + ".txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  struct stat info {};
  ASSERT_EQ(::stat((dir / "pass.tlm").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile(dir / (stem + ".tlm")).rfind("Nevo Telemetry Decoder", 0), 0u);
}

// Many logs in one command take time in proportion to their number.
TEST(TlmCommand, TwentyThousandLogsFinish) {
  TempDir dir;
  const std::string log = std::string(kSensorLine) + "\r\n";
  std::vector<std::string> args;
  for (int i = 0; i < 20000; ++i) {
    args.push_back(dir / ("p" + std::to_string(i) + ".txt"));
    WriteFile(args.back(), log);
  }
  const TlmRun run = Tlm(args);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 500);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 20000);
  EXPECT_TRUE(std::filesystem::exists(dir / "p19999.tlm"));
}

// A frame's log index has 16 bits: a merge of more logs is refused before
// any log is read, rather than naming the wrong logs.
TEST(TlmCommand, AMergeOfTooManyLogsIsRefused) {
  std::vector<std::string> args = {"--merge"};
  for (int i = 0; i < 65536; ++i) args.push_back("/nonexistent/p" + std::to_string(i) + ".txt");
  const TlmRun run = Tlm(args);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nevo-tlm: Too many logs to load together: 65536 were given, and at most 65535 can be.\n");
  EXPECT_EQ(run.out, "");
}

TEST(TlmCommand, MergeWritesOneCsvInTimeOrder) {
  TempDir dir;
  WriteFile(dir / "north.txt", "20080513120000:" + std::string(kSensorLine) + "\r\n20080513120100:" + std::string(kAnalogLine) + "\r\n");
  WriteFile(dir / "south.txt", "20080513120030:" + std::string(kSensorLine) + "\r\n20080513120100:" + std::string(kAnalogLine) + "\r\n");
  const TlmRun run = Tlm({"--merge", "--csv", dir / "all.csv", dir / "north.txt", dir / "south.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("merged: 3 frames (2 sensor, 1 analog) from 2 logs, in order of reception time, 1 duplicate left out\n"),
            std::string::npos)
      << run.out;
  // Each log has its own report.
  EXPECT_TRUE(std::filesystem::exists(dir / "north.tlm"));
  EXPECT_TRUE(std::filesystem::exists(dir / "south.tlm"));
  const std::string csv = ReadFile(dir / "all.csv");
  EXPECT_EQ(csv.rfind("log,frame,kind,prefix,", 0), 0u);
  const std::size_t second = csv.find("\r\n") + 2;
  EXPECT_EQ(csv.substr(second, csv.find(',', second) - second), dir / "north.txt");
  EXPECT_NE(csv.find(dir / "south.txt" + ",2,sensor,20080513120030:"), std::string::npos) << csv;
  EXPECT_NE(csv.find(dir / "north.txt" + ",3,analog,20080513120100:"), std::string::npos) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);
}

// The real program, for what only a process shows: a full standard output.
TEST(TlmProgram, AFailedStandardOutputIsAFailure) {
  TempDir dir;
  WriteFile(dir / "a.txt", Log(1));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--no-report", dir / "a.txt"}, std::vector<std::string>{"--help"},
        std::vector<std::string>{"--no-report", "--csv", "-", dir / "a.txt"},
        std::vector<std::string>{"--report", "-", dir / "a.txt"}}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int full = ::open("/dev/full", O_WRONLY);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(full, 1);
      ::dup2(devnull, 2);
      std::vector<char*> argv = {const_cast<char*>(NEVO_TLM_BINARY)};
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(NEVO_TLM_BINARY, argv.data());
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << args[0];
  }
}

struct ProgramRun {
  int status = -1;  // the exit status, or -1 when a signal ended it
  std::string out;
  std::string err;
};

// Runs the real program with args; prepare runs in the child before the
// program starts (it may close standard input, set limits, ...). With
// out_lines, standard output is closed by the reader after that many lines.
ProgramRun RunProgram(const std::vector<std::string>& args, const std::function<void()>& prepare = {},
                      long out_lines = -1) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    for (const int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) ::close(fd);
    // As a shell starts a program: the test's own dispositions do not pass on.
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    if (prepare) prepare();
    std::vector<char*> argv = {const_cast<char*>(NEVO_TLM_BINARY)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(NEVO_TLM_BINARY, argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ProgramRun run;
  char buffer[4096];
  while (out_lines < 0 || std::count(run.out.begin(), run.out.end(), '\n') < out_lines) {
    const ssize_t got = ::read(out_pipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out_pipe[0]);
  for (ssize_t got; (got = ::read(err_pipe[0], buffer, sizeof buffer)) > 0;) run.err.append(buffer, got);
  ::close(err_pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Standard output closed by its reader, standard input closed, a file-size
// limit: each ends or goes on as it should, with the right words.
TEST(TlmProgram, ClosedStreamsAndLimits) {
  TempDir dir;
  WriteFile(dir / "big.txt", Log(20000));  // CSV rows far beyond a pipe's buffer
  WriteFile(dir / "a.txt", Log(1));
  ProgramRun run = RunProgram({"--no-report", "--csv", "-", dir / "big.txt"}, {}, 1);
  EXPECT_EQ(run.status, 141);
  EXPECT_EQ(run.err, dir / "big.txt" + ": 20001 frames (20000 sensor, 1 analog) -> no report\n");  // no message

  run = RunProgram({"-"}, [] { ::close(0); });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nevo-tlm: -: Cannot read the log: standard input is closed.\n");

  // The first log's report outgrows the limit; the second log goes on.
  run = RunProgram({dir / "big.txt", dir / "a.txt"}, [] {
    const rlimit small{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &small);
  });
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nevo-tlm: " + dir / "big.txt" + ": No report was written to \"" + dir / "big.tlm" + "\": " +
                         std::strerror(EFBIG) + ".\n");
  EXPECT_NE(run.out.find(dir / "a.txt" + ": 2 frames (1 sensor, 1 analog) -> " + dir / "a.tlm"), std::string::npos)
      << run.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "big.tlm"));
}

// A log far larger than the memory the program may have: its report and CSV
// are written as it is decoded, and nothing of it is kept. The limit is of
// address space, which the threads' blocks of frames on their way fit
// (with the C library's reservations for each thread's allocations left
// out); keeping every frame of the log would take more than twice it.
TEST(TlmProgram, ALargeLogFitsInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  TempDir dir;
  constexpr int kLines = 1000000;
  const std::string ten_lines = Log(9, "20080513120000:");
  {
    std::ofstream log(dir / "large.txt", std::ios::binary);
    for (int i = 0; i < kLines / 10; ++i) log << ten_lines;
  }
  WriteFile(dir / "ten.txt", ten_lines);
  ASSERT_EQ(Tlm({dir / "ten.txt"}).status, 0);
  const std::uintmax_t header_bytes = ReportHeader().size();
  const std::uintmax_t ten_blocks = std::filesystem::file_size(dir / "ten.tlm") - header_bytes;
  ASSERT_GT(std::filesystem::file_size(dir / "large.txt"), std::uintmax_t{60} << 20);
  const ProgramRun run =
      RunProgram({"--threads=2", "--csv", dir / "large.csv", dir / "large.txt"}, [] {
        ::setenv("MALLOC_ARENA_MAX", "1", 1);
        const rlimit address_space{rlim_t{144} << 20, rlim_t{144} << 20};
        ::setrlimit(RLIMIT_AS, &address_space);
      });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, dir / "large.txt" + ": 1000000 frames (900000 sensor, 100000 analog) -> " + dir / "large.tlm" + "\n");
  // The report's block and the CSV's row of every frame.
  EXPECT_EQ(std::filesystem::file_size(dir / "large.tlm"), header_bytes + kLines / 10 * ten_blocks);
  std::ifstream csv(dir / "large.csv", std::ios::binary);
  csv.seekg(-static_cast<std::streamoff>(kLines / 1000), std::ios::end);
  std::string tail(kLines / 1000, '\0');
  csv.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  EXPECT_NE(tail.find("\r\n1000000,analog,20080513120000:"), std::string::npos) << tail;
}

// Logs in time order are merged as they are decoded: three logs of a
// million lines each fit in an address space that holds the blocks of
// frames on their way, where ordering their frames in memory takes more
// than twice the logs' bytes.
TEST(TlmProgram, AMergeOfLargeLogsInTimeOrderFitsInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  TempDir dir;
  constexpr int kLines = 1000000;
  constexpr std::int64_t kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC
  std::vector<std::string> args = {"--threads=2", "--merge", "--csv", dir / "all.csv"};
  for (const std::string name : {"north", "south", "east"}) {
    args.push_back(dir / (name + ".txt"));
    std::ofstream log(args.back(), std::ios::binary);
    // Ten lines a time, each log's times between the others'.
    for (int i = 0; i < kLines / 10; ++i) {
      log << Log(9, ReceptionPrefix(kNoon + 3 * i + static_cast<std::int64_t>(args.size()) - 5));
    }
  }
  const ProgramRun run = RunProgram(args, [] {
    ::setenv("MALLOC_ARENA_MAX", "1", 1);
    const rlimit address_space{rlim_t{192} << 20, rlim_t{192} << 20};
    ::setrlimit(RLIMIT_AS, &address_space);
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("merged: 3000000 frames (2700000 sensor, 300000 analog) from 3 logs, in order of reception "
                         "time, 0 duplicates left out\n"),
            std::string::npos)
      << run.out;
  std::ifstream csv(dir / "all.csv", std::ios::binary);
  csv.seekg(-1000, std::ios::end);
  std::string tail(1000, '\0');
  csv.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  EXPECT_NE(tail.find("\r\n" + dir / "east.txt" + ",3000000,analog," + ReceptionPrefix(kNoon + 3 * (kLines / 10 - 1) + 2)),
            std::string::npos)
      << tail;
}

// Following a log as a station writes it: rows come out live on standard
// output, and on SIGINT the report is that of the final log and the summary
// is printed, with exit status 0.
// Standard input, a named pipe and a process's /dev/fd/N are read as
// lines arrive: a line's row is out before the next line is written.
TEST(TlmProgram, StreamsLinesAsTheyArrive) {
  const std::string line = "20080513120000:" + std::string(kSensorLine) + "\r\n";
  for (const std::string mode : {"-", "named pipe", "/dev/fd"}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const std::string fifo = dir / "pass.pipe";
    int in_pipe[2] = {-1, -1};
    int out_pipe[2];
    ASSERT_EQ(::pipe(out_pipe), 0);
    if (mode == "named pipe") {
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(::pipe(in_pipe), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(out_pipe[1], 1);
      ::close(out_pipe[0]);
      std::string log = mode == "named pipe" ? fifo : "-";
      if (mode == "-") ::dup2(in_pipe[0], 0);
      if (mode == "/dev/fd") log = "/dev/fd/" + std::to_string(in_pipe[0]);
      if (in_pipe[1] >= 0) ::close(in_pipe[1]);
      ::execl(NEVO_TLM_BINARY, NEVO_TLM_BINARY, "--no-report", "--csv", "-", log.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out_pipe[1]);
    if (in_pipe[0] >= 0) ::close(in_pipe[0]);
    const int writer = mode == "named pipe" ? ::open(fifo.c_str(), O_WRONLY) : in_pipe[1];
    ASSERT_GE(writer, 0);
    std::string out;
    // Reads standard output until it holds count line ends, or 5 s pass.
    const auto read_lines = [&](long count) {
      char buffer[4096];
      while (std::count(out.begin(), out.end(), '\n') < count) {
        pollfd ready{out_pipe[0], POLLIN, 0};
        if (::poll(&ready, 1, 5000) != 1) break;
        const ssize_t got = ::read(out_pipe[0], buffer, sizeof buffer);
        if (got <= 0) break;
        out.append(buffer, static_cast<std::size_t>(got));
      }
    };
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    read_lines(2);  // the header and the row, with the input still open
    ASSERT_NE(out.find("\r\n1,sensor,20080513120000:"), std::string::npos) << out;
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    read_lines(3);
    EXPECT_NE(out.find("\r\n2,sensor,"), std::string::npos) << out;
    ::close(writer);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(out_pipe[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;  // one header
  }
}

// A small server of the APRS network on loopback: it greets, checks the
// receive-only login, sends comments and packets of several stations, and
// drops the connection once in the middle of a line.
TEST(TlmProgram, ReceivesFromTheNetworkAcrossADroppedConnection) {
  TempDir dir;
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(server, 2), 0);
  socklen_t length = sizeof address;
  ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::string log = dir / "station.txt";
  const std::string err_path = dir / "stderr.txt";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::dup2(err, 1);
    ::execl(NEVO_TLM_BINARY, NEVO_TLM_BINARY, "--aprs-is", ("127.0.0.1:" + port).c_str(), "--source", "NEVO1",
            "--log", log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // One connection: the greeting, the login it must get, then what to send.
  const auto serve = [&](const std::string& packets) {
    pollfd ready{server, POLLIN, 0};
    if (::poll(&ready, 1, 10000) != 1) return std::string("no connection");
    const int client = ::accept(server, nullptr, nullptr);
    const std::string greeting = "# test server 1.0\r\n";
    (void)!::write(client, greeting.data(), greeting.size());
    std::string login;
    char c;
    while (login.find('\n') == std::string::npos && ::read(client, &c, 1) == 1) login += c;
    (void)!::write(client, packets.data(), packets.size());
    ::usleep(300 * 1000);
    ::close(client);
    return login;
  };
  const std::string sensor = "20080513120000:" + std::string(kSensorLine);
  const std::string login = serve("# logresp N0CALL unverified, server TEST\r\n"
                                  "NEVO1>APRS,TCPIP*,qAC,TEST:" + std::string(kSensorLine) + "\r\n"
                                  "OTHER>APRS:" + std::string(kSensorLine) + "\r\n"
                                  "# keepalive\r\n"
                                  "NEVO1-5>APRS:" + std::string(kAnalogLine) + "\r\n"
                                  "NEVO1>APRS:00120");  // cut off by the drop
  EXPECT_EQ(login, "user N0CALL pass -1 vers nevo-telemetry-decoder " + std::string(kVersion) +
                       " filter b/NEVO1\r\n");
  EXPECT_EQ(serve("nevo1>APRS:" + std::string(kAnalogLine) + "\r\n"), login);  // a call in any case
  ::kill(child, SIGINT);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(server);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string station = ReadFile(log);
  std::vector<std::string> kept;
  std::istringstream lines(station);
  for (std::string line; std::getline(lines, line);) kept.push_back(line.substr(line.find(':') + 1));
  EXPECT_EQ(kept, (std::vector<std::string>{std::string(kSensorLine) + "\r", std::string(kAnalogLine) + "\r"})) << station;
  const std::string said = ReadFile(err_path);
  EXPECT_NE(said.find("The APRS server at 127.0.0.1:" + port + " closed the connection; next try in 1 s"),
            std::string::npos) << said;
  EXPECT_NE(said.find("received: 2 frames from the APRS server at 127.0.0.1:" + port +
                      ", 2 packets of other stations or shapes ignored"),
            std::string::npos) << said;
}

TEST(TlmProgram, FollowsALogUntilInterrupted) {
  TempDir dir;
  const std::string log = dir / "pass.txt";
  const std::string line = "20080513120000:" + std::string(kSensorLine) + "\r\n";
  WriteFile(log, line + line.substr(0, 20));  // the second line is still being written
  int out_pipe[2];
  ASSERT_EQ(::pipe(out_pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  const std::string err_path = dir / "stderr.txt";
  if (child == 0) {
    ::dup2(out_pipe[1], 1);
    ::close(out_pipe[0]);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    ::execl(NEVO_TLM_BINARY, NEVO_TLM_BINARY, "--follow", "--csv", "-", log.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  // Reads standard output until it holds count line ends.
  std::string out;
  const auto read_lines = [&](long count) {
    char buffer[4096];
    while (std::count(out.begin(), out.end(), '\n') < count) {
      const ssize_t got = ::read(out_pipe[0], buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
  };
  read_lines(2);  // the header and the first frame
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  {
    std::ofstream append(log, std::ios::binary | std::ios::app);
    append << line.substr(20) << "20080513120030:" << kAnalogLine << "\r\n";
  }
  read_lines(4);  // two more rows, live
  EXPECT_NE(out.find("\r\n3,analog,20080513120030:"), std::string::npos) << out;
  // The log is rewritten shorter: loaded anew, its rows go on after the
  // last one the feed had, under the one header.
  WriteFile(log, line);
  read_lines(5);
  EXPECT_NE(out.find("\r\n4,sensor,20080513120000:"), std::string::npos) << out;
  EXPECT_EQ(out.find("frame,kind", 10), std::string::npos) << out;
  ::kill(child, SIGINT);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(out_pipe[0]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(err_path), "nevo-tlm: " + log + ": warning: The log shrank. It is loaded anew.\n" + log +
                                    ": 1 frames (1 sensor, 0 analog) -> " + dir / "pass.tlm" +
                                    " (the log was loaded anew 1 time)\n");
  // The report of a one-shot decode of the final log is the same.
  const std::string followed = ReadFile(dir / "pass.tlm");
  EXPECT_EQ(Tlm({log}).status, 0);
  EXPECT_EQ(followed, ReadFile(dir / "pass.tlm"));
}

}  // namespace
}  // namespace nevo
