// SPDX-License-Identifier: GPL-3.0-or-later
// The report never harms what stands at its name: links, pipes and devices
// are left alone, and a load that is killed, fails or cannot read its log
// leaves the previous report byte for byte.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

#include "telemetry/outputs/csv_export.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/outputs/own_outputs.h"
#include "telemetry/files/safe_file.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kPreviousReport = "the previous report\r\n";

std::string Lines(int count) {
  std::string log;
  for (int i = 0; i < count; ++i) log += std::string(test::kSensorLine) + "\r\n";
  return log;
}

// The names in a folder, hidden ones included.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

LoadOutcome LoadWithReport(Pass& state, const std::string& log, LoadSettings settings = {}) {
  InitChannels(state.Channels);
  return LoadTelemetryFile(state, log, settings);
}

bool HasNamelessFiles(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

TEST(ReportName, WhatStandsThereIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;  // puts something at pass.tlm
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"link to the log", [](const TempDir& d) { std::filesystem::create_symlink(d / "pass.txt", d / "pass.tlm"); },
       "it is a symbolic link"},
      {"link elsewhere", [](const TempDir& d) {
         WriteFile(d / "important.conf", "keep me");
         std::filesystem::create_symlink(d / "important.conf", d / "pass.tlm");
       }, "it is a symbolic link"},
      {"dangling link", [](const TempDir& d) { std::filesystem::create_symlink(d / "nowhere", d / "pass.tlm"); },
       "it is a symbolic link"},
      {"pipe", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "pass.tlm").c_str(), 0600), 0); },
       "it is a named pipe"},
      {"folder", [](const TempDir& d) { std::filesystem::create_directory(d / "pass.tlm"); }, "it is a folder"},
      {"hard link to the log", [](const TempDir& d) { std::filesystem::create_hard_link(d / "pass.txt", d / "pass.tlm"); },
       "it is the log itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "pass.txt", Lines(2));
    c.make(dir);
    const auto before = Names(dir.path());
    const auto kind_before = std::filesystem::symlink_status(dir / "pass.tlm").type();
    Pass state;
    const LoadOutcome outcome = LoadWithReport(state, dir / "pass.txt");
    EXPECT_TRUE(outcome.frames_replaced);
    EXPECT_FALSE(outcome.report_written);
    EXPECT_NE(outcome.Message().find("No report was written to \"" + dir / "pass.tlm" + "\": " + c.reason),
              std::string::npos)
        << outcome.Message();
    EXPECT_EQ(state.FrameCount(), 2u);
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(std::filesystem::symlink_status(dir / "pass.tlm").type(), kind_before);
    EXPECT_EQ(ReadFile(dir / "pass.txt"), Lines(2));
    if (std::filesystem::exists(dir / "important.conf")) {
      EXPECT_EQ(ReadFile(dir / "important.conf"), "keep me");
    }
  }
}

TEST(ReportName, ADeviceOrAnotherLogOfTheCallIsLeftAlone) {
  TempDir dir;
  WriteFile(dir / "pass.txt", Lines(1));
  // Root may make a device node; elsewhere this case has nothing to make.
  if (::mknod((dir / "pass.tlm").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    Pass state;
    const LoadOutcome outcome = LoadWithReport(state, dir / "pass.txt");
    EXPECT_NE(outcome.Message().find("it is a device"), std::string::npos) << outcome.Message();
    std::filesystem::remove(dir / "pass.tlm");
  }
  // The report name is an earlier log of the same command.
  WriteFile(dir / "pass.tlm", "an earlier log\r\n");
  FileId earlier;
  ASSERT_TRUE(IdentifyFile(dir / "pass.tlm", earlier));
  OutputPlan plan;
  plan.Protect(earlier, "a log of this command");
  LoadSettings settings;
  settings.plan = &plan;
  Pass state;
  const LoadOutcome outcome = LoadWithReport(state, dir / "pass.txt", settings);
  EXPECT_NE(outcome.Message().find("it is a log of this command, which is left untouched"), std::string::npos)
      << outcome.Message();
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), "an earlier log\r\n");
}

TEST(ReportWriting, ReplacesTheOldReportOnlyWhenComplete) {
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless file" : "hidden name");
    AtomicFile::UseNamelessFiles(nameless);
    TempDir dir;
    WriteFile(dir / "pass.txt", Lines(3));
    WriteFile(dir / "pass.tlm", kPreviousReport);
    // A cancelled load keeps the previous report and leaves no stray file.
    LoadSettings cancelling;
    cancelling.progress = [](const LoadProgress&) { return false; };
    Pass state;
    LoadOutcome outcome = LoadWithReport(state, dir / "pass.txt", cancelling);
    EXPECT_TRUE(outcome.Cancelled());
    EXPECT_NE(outcome.Message().find("Load cancelled after line 0; no report was written."), std::string::npos)
        << outcome.Message();
    EXPECT_EQ(ReadFile(dir / "pass.tlm"), kPreviousReport);
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"pass.tlm", "pass.txt"}));
    // A complete one replaces it.
    outcome = LoadWithReport(state, dir / "pass.txt");
    EXPECT_TRUE(outcome.report_written) << outcome.Message();
    EXPECT_EQ(ReadFile(dir / "pass.tlm").substr(0, 22), "Nevo Telemetry Decoder");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"pass.tlm", "pass.txt"}));
  }
  AtomicFile::UseNamelessFiles(true);
}

TEST(ReportWriting, AKilledLoadLeavesThePreviousReport) {
  TempDir dir;
  if (!HasNamelessFiles(dir.path())) GTEST_SKIP() << "no nameless files on this file system";
  WriteFile(dir / "pass.txt", Lines(60000));  // a few blocks of the reader
  WriteFile(dir / "pass.tlm", kPreviousReport);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LoadSettings settings;
    settings.progress = [&](const LoadProgress&) {
      (void)!::write(ready[1], "x", 1);
      ::usleep(200000);
      return true;
    };
    Pass state;
    (void)LoadWithReport(state, dir / "pass.txt", settings);
    ::_exit(0);
  }
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);  // the load is under way
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), kPreviousReport);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"pass.tlm", "pass.txt"}));
}

// Runs a load in a child whose files may grow to limit bytes, as on a full
// disk, and returns the load's message.
std::string LoadWithFileSizeLimit(const std::string& log, rlim_t limit) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &small);
    Pass state;
    const LoadOutcome outcome = LoadWithReport(state, log);
    (void)!::write(pipe_fds[1], outcome.Message().data(), outcome.Message().size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, got);
  ::close(pipe_fds[0]);
  ::waitpid(child, nullptr, 0);
  return message;
}

TEST(ReportWriting, AFailedWriteLeavesThePreviousReport) {
  TempDir dir;
  const std::string log = Lines(2000);  // a report of about 900 KB
  // A small file system that really fills up, where one can be mounted.
  const std::string disk = dir / "disk";
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") == 0) {
    WriteFile(disk + "/pass.txt", log);
    WriteFile(disk + "/pass.tlm", kPreviousReport);
    Pass state;
    const LoadOutcome outcome = LoadWithReport(state, disk + "/pass.txt");
    EXPECT_FALSE(outcome.report_written);
    EXPECT_NE(outcome.Message().find(std::strerror(ENOSPC)), std::string::npos) << outcome.Message();
    EXPECT_EQ(ReadFile(disk + "/pass.tlm"), kPreviousReport);
    EXPECT_EQ(Names(disk), (std::vector<std::string>{"pass.tlm", "pass.txt"}));
    EXPECT_EQ(state.FrameCount(), 2000u);  // the frames are there all the same
    ::umount(disk.c_str());
  }
  // Everywhere: a file-size limit fails the write the same way.
  WriteFile(dir / "pass.txt", log);
  WriteFile(dir / "pass.tlm", kPreviousReport);
  const std::string message = LoadWithFileSizeLimit(dir / "pass.txt", 300 << 10);
  EXPECT_EQ(message, "No report was written to \"" + dir / "pass.tlm" + "\": " + std::strerror(EFBIG) + ".");
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), kPreviousReport);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"disk", "pass.tlm", "pass.txt"}));
}

TEST(ReportWriting, AReadErrorEndsTheLoadWithoutAReport) {
  // The log is read through /proc/self/mem: its bytes lie in memory
  // followed by an unmapped page, where reading fails with an I/O error,
  // as a bad disk sector does.
  const long page = ::sysconf(_SC_PAGESIZE);
  char* memory = static_cast<char*>(::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  ::munmap(memory + page, page);
  std::memset(memory, ' ', page);
  const std::string lines = Lines(3);
  std::memcpy(memory, lines.data(), lines.size());
  std::memcpy(memory + page - 10, "0001518000", 10);  // a line cut off by the error

  TempDir dir;
  // A report named by the caller replaces only an earlier report.
  const std::string previous = "Nevo Telemetry Decoder   " + kPreviousReport;
  WriteFile(dir / "pass.tlm", previous);
  const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, reinterpret_cast<off_t>(memory), SEEK_SET), reinterpret_cast<off_t>(memory));
  LoadSettings settings;
  settings.report_path = dir / "pass.tlm";
  settings.prefix_mode = false;
  Pass state;
  InitChannels(state.Channels);
  const LoadOutcome outcome = LoadTelemetryDescriptor(state, fd, settings);
  ::close(fd);
  ::munmap(memory, page);

  EXPECT_FALSE(outcome.complete);
  EXPECT_FALSE(outcome.report_written);
  EXPECT_NE(outcome.Message().find("Reading the log stopped after line 3: " + std::string(std::strerror(EIO)) +
                                 "; no report was written."),
            std::string::npos)
      << outcome.Message();
  EXPECT_EQ(state.FrameCount(), 3u);  // the cut line is no frame
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), previous);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"pass.tlm"}));
}

// A followed log's report, and a followed CSV file, are added to only while
// they are the very file written at the start.
TEST(Appending, OnlyToTheFileWrittenBefore) {
  {
    TempDir dir;
    WriteFile(dir / "pass.tlm", "start\r\n");
    FileId id;
    ASSERT_TRUE(IdentifyFile(dir / "pass.tlm", id));
    EXPECT_TRUE(AppendToSameFile(dir / "pass.tlm", id, "more\r\n").Done());
    EXPECT_EQ(ReadFile(dir / "pass.tlm"), "start\r\nmore\r\n");
  }
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;  // puts something else at pass.tlm
    const char* kept;                           // a file that must stay "start\r\n"
  };
  const std::vector<Case> cases = {
      {"another file", [](const TempDir& d) {
         std::filesystem::rename(d / "pass.tlm", d / "old.tlm");
         WriteFile(d / "pass.tlm", "start\r\n");
       }, "pass.tlm"},
      {"link to the file", [](const TempDir& d) {
         std::filesystem::rename(d / "pass.tlm", d / "old.tlm");
         std::filesystem::create_symlink(d / "old.tlm", d / "pass.tlm");
       }, "old.tlm"},
      {"pipe", [](const TempDir& d) {
         std::filesystem::rename(d / "pass.tlm", d / "old.tlm");
         ASSERT_EQ(::mkfifo((d / "pass.tlm").c_str(), 0600), 0);
       }, "old.tlm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "pass.tlm", "start\r\n");
    FileId id;
    ASSERT_TRUE(IdentifyFile(dir / "pass.tlm", id));
    c.make(dir);
    EXPECT_EQ(AppendToSameFile(dir / "pass.tlm", id, "more\r\n").outcome, Appended::Outcome::kNotTheSameFile);
    EXPECT_EQ(ReadFile(dir / c.kept), "start\r\n");
  }
  // The same file, made read-only: said as such. Root writes anyway, so
  // the append is tried by a child that gave up root.
  TempDir dir;
  WriteFile(dir / "pass.tlm", "start\r\n");
  FileId id;
  ASSERT_TRUE(IdentifyFile(dir / "pass.tlm", id));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod((dir / "pass.tlm").c_str(), 0444), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(AppendToSameFile(dir / "pass.tlm", id, "more\r\n").outcome == Appended::Outcome::kMadeReadOnly ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(dir / "pass.tlm"), "start\r\n");
}

// What appears at the target while the file is written is looked at again
// just before the rename: a link, a folder or a protected file stays.
TEST(AtomicFile, LooksAtTheTargetAgainBeforeTheRename) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;  // puts something at out.txt
    std::function<void(const TempDir&)> check;
  };
  const std::vector<Case> cases = {
      {"link", [](const TempDir& d) { std::filesystem::create_symlink(d / "log.txt", d / "out.txt"); },
       [](const TempDir& d) { EXPECT_TRUE(std::filesystem::is_symlink(d / "out.txt")); }},
      {"folder", [](const TempDir& d) { std::filesystem::create_directory(d / "out.txt"); },
       [](const TempDir& d) { EXPECT_TRUE(std::filesystem::is_directory(d / "out.txt")); }},
      {"hard link of a protected log", [](const TempDir& d) { std::filesystem::create_hard_link(d / "log.txt", d / "out.txt"); },
       [](const TempDir& d) { EXPECT_EQ(ReadFile(d / "out.txt"), "the log\r\n"); }},
      {"a file of the user's where only a report may go", [](const TempDir& d) { WriteFile(d / "out.txt", "my notes"); },
       [](const TempDir& d) { EXPECT_EQ(ReadFile(d / "out.txt"), "my notes"); }},
  };
  for (const bool nameless : {true, false}) {
    AtomicFile::UseNamelessFiles(nameless);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (nameless ? ", nameless file" : ", hidden name"));
      TempDir dir;
      WriteFile(dir / "log.txt", "the log\r\n");
      FileId log;
      ASSERT_TRUE(IdentifyFile(dir / "log.txt", log));
      AtomicFile file;
      const ProtectedFiles protect = {{log, "a log of this command"}};
      ASSERT_TRUE(file.Open(dir / "out.txt", ReplaceRules{&protect, {}, OnlyEmptyOrEarlier(OwnOutput::kReport)}));
      ASSERT_TRUE(file.Write("new bytes"));
      c.make(dir);
      EXPECT_FALSE(file.Commit());
      EXPECT_FALSE(file.Error().empty());
      c.check(dir);
      EXPECT_EQ(ReadFile(dir / "log.txt"), "the log\r\n");
      // No temporary is left behind.
      EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"log.txt", "out.txt"}));
    }
  }
  AtomicFile::UseNamelessFiles(true);
}

// The rules of a report the caller named and of a CSV hold until the
// rename: a file of the user's that appears at the name while the file is
// written stays, and so does what stands there when the writing is stopped.
TEST(AtomicFile, TheRulesHoldUntilTheRenameAndAStopLeavesNothing) {
  TempDir dir;
  WriteFile(dir / "pass.txt", Lines(3));
  Pass state;
  LoadSettings settings;
  settings.report_path = dir / "named.tlm";
  settings.progress = [&](const LoadProgress&) {
    if (!std::filesystem::exists(dir / "named.tlm")) WriteFile(dir / "named.tlm", "my notes");
    return true;
  };
  const LoadOutcome outcome = LoadWithReport(state, dir / "pass.txt", settings);
  EXPECT_FALSE(outcome.report_written);
  EXPECT_NE(outcome.Message().find("it exists and is not a report of this program"), std::string::npos)
      << outcome.Message();
  EXPECT_EQ(ReadFile(dir / "named.tlm"), "my notes");

  struct Case {
    const char* what;
    const char* target;
    std::function<bool()> go_on;  // asked between the pieces of the CSV
    const char* error;
  };
  const Case cases[] = {
      {"a file appears", "out.csv", [&] {
         if (!std::filesystem::exists(dir / "out.csv")) WriteFile(dir / "out.csv", "my notes");
         return true;
       }, "it exists and is not a CSV export of this program; give --force to replace it"},
      {"the writing is stopped", "stopped.csv", [] { return false; }, "the writing was interrupted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Problem> refused = WriteCsvFile(state, dir / c.target, CsvFileRules{false, {}, false, c.go_on});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, c.error);
  }
  EXPECT_EQ(ReadFile(dir / "out.csv"), "my notes");
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"named.tlm", "out.csv", "pass.txt"}));
}

// A replaced file keeps its permission bits, and a target whose name takes
// all 255 bytes a name may have is written all the same.
TEST(AtomicFile, KeepsTheModeAndTakesTheLongestNames) {
  for (const bool nameless : {true, false}) {
    SCOPED_TRACE(nameless ? "nameless file" : "hidden name");
    AtomicFile::UseNamelessFiles(nameless);
    TempDir dir;
    const std::string target = dir / std::string(255, 'r');
    WriteFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    AtomicFile file;
    ASSERT_TRUE(file.Open(target)) << file.Error();
    ASSERT_TRUE(file.Write("new"));
    EXPECT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(ReadFile(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(Names(dir.path()).size(), 1u);
  }
  AtomicFile::UseNamelessFiles(true);
}

}  // namespace
}  // namespace nevo
