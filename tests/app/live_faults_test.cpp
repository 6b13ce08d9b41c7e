// SPDX-License-Identifier: GPL-3.0-or-later
// Live reception's faults against loopback servers: the command runs on a
// thread with a clock the test sets, and whatever befalls it, the station
// logs it leaves decode one-shot to the very report and CSV it wrote live.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/tlm_command.h"
#include "telemetry/archive/sqlite_archive.h"
#include "telemetry/live/ax25_packet.h"
#include "telemetry/live/kiss_decoder.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/reception_time.h"
#include "tests/support/loopback_server.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace nevo {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::ReadFile;
using test::TempDir;
using test::WaitFor;
using test::WriteFile;

std::string ReadIfThere(const std::string& path) { return std::filesystem::exists(path) ? ReadFile(path) : ""; }

long Lines(const std::string& path) {
  const std::string text = ReadIfThere(path);
  return std::count(text.begin(), text.end(), '\n');
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// A frame of its own for each n: sensor frames counting the on-board time,
// every fifth an analog frame.
std::string Frame(int n) {
  const auto u = static_cast<unsigned>(n);
  if (n % 5 == 4) return "Analog " + Hex(0x0BB8 + u, 4) + std::string(test::kAnalogLine.substr(11));
  return Hex(0x15180 + u, 8) + std::string(test::kSensorLine.substr(8));
}

std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return ::timegm(&time);
}

// Text the command's thread writes while the test's reads it.
class SharedText : public std::streambuf {
 public:
  std::string Text() const {
    const std::lock_guard lock(m_mutex);
    return m_text;
  }

 protected:
  int_type overflow(int_type c) override {
    const char byte = traits_type::to_char_type(c);
    if (c != traits_type::eof()) xsputn(&byte, 1);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    const std::lock_guard lock(m_mutex);
    m_text.append(text, static_cast<std::size_t>(size));
    return size;
  }

 private:
  mutable std::mutex m_mutex;
  std::string m_text;
};

// RunTlmCommand on a thread of its own, stopped and joined however the test ends.
class CommandThread {
 public:
  CommandThread(std::vector<std::string> args, const TlmWorld& world)
      : m_thread([this, args = std::move(args), &world] {
          m_status = RunTlmCommand(args, m_out, m_err, 0, 1, world);
          m_done = true;
        }) {}
  ~CommandThread() { Stop(); }
  CommandThread(const CommandThread&) = delete;
  CommandThread& operator=(const CommandThread&) = delete;

  // The command forgets a stop asked before it began: it is asked until it ends.
  int Stop() {
    if (!m_thread.joinable()) return m_status;
    const bool ended = WaitFor(
        [this] {
          RequestTlmStop();
          return m_done.load();
        },
        30s);
    if (!ended) ADD_FAILURE() << "the command did not stop";
    m_thread.join();
    return m_status;
  }
  [[nodiscard]] std::string Out() const { return m_out_text.Text(); }
  [[nodiscard]] std::string Err() const { return m_err_text.Text(); }

 private:
  SharedText m_out_text;
  SharedText m_err_text;
  std::ostream m_out{&m_out_text};
  std::ostream m_err{&m_err_text};
  std::atomic<bool> m_done{false};
  int m_status = -1;
  std::thread m_thread;
};

ChannelTable Channels() {
  ChannelTable channels;
  InitChannels(channels);
  return channels;
}

// The texts of the frames in the archive at path, in order of first reception.
std::vector<std::string> ArchivedTexts(const std::string& path) {
  std::vector<std::string> texts;
  Problem problem{};
  const std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(path, Channels(), problem);
  if (!archive) return texts;
  (void)archive->Read({}, [&](const ArchivedFrame& frame) {
    texts.push_back(frame.text);
    return true;
  });
  return texts;
}

// One live session: the server, the command, the frames sent and what the
// checks at the end compare.
struct Live {
  TempDir dir;
  LoopbackServer server;
  std::atomic<std::time_t> now{Utc(2026, 12, 13, 12, 0, 0)};
  TlmWorld world{[this] { return now.load(); }, 60, false, {}};
  bool network = false;
  std::optional<CommandThread> command;
  int link = -1;                                // the command's connection
  std::vector<std::function<void()>> cleanups;  // once the command ended, last first

  // Filled by each case.
  std::string log = dir / "station.txt";
  std::string csv = dir / "session.csv";
  // Every session adds its frames to an archive, fed from its station logs.
  std::string archive = dir / "archive.sqlite";
  std::vector<std::string> sent;  // the frames sent to be kept, in order
  bool stopped_early = false;     // only the first frames sent are kept
  std::string before;             // the station log's bytes before the run
  std::string ignored = "0 packets of other stations or shapes ignored";
  // Each station log's bytes in order (a log renamed or removed and the one
  // begun at its name after it are one), with the report beside its name.
  struct Kept {
    std::string bytes;
    std::string report;
  };
  std::vector<Kept> logs;

  ~Live() {
    command.reset();
    for (auto cleanup = cleanups.rbegin(); cleanup != cleanups.rend(); ++cleanup) (*cleanup)();
  }

  // Starts the command with the transport's options and the extra ones, and
  // takes its connection (with its login, on the network).
  void Start(bool on_network, std::vector<std::string> args) {
    network = on_network;
    args.insert(args.begin(), {on_network ? "--aprs-is" : "--kiss", server.Address(), "--archive=" + archive,
                               "--station=N0CALL-1"});
    command.emplace(args, world);
    Connect();
  }
  // The helpers throw when the session cannot go on: the case ends there.
  void Connect() {
    link = server.Accept();
    if (link < 0) throw std::runtime_error("no connection within 10 s; " + command->Err());
    if (network && LoopbackServer::ReadLine(link).rfind("user N0CALL ", 0) != 0) throw std::runtime_error("no login");
  }
  static std::string Packet(bool on_network, std::string_view info) {
    if (on_network) return "NEVO1>APRS:" + std::string(info) + "\r\n";
    return KissDecoder::Encode(Ax25UiFrame("NEVO1", "APRS", {}, info));
  }
  void Send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t put = ::send(link, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (put <= 0) throw std::runtime_error(std::string("cannot send: ") + std::strerror(errno));
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }
  // Sends frames first to first + count - 1, to be kept.
  void SendFrames(int first, int count) {
    std::string bytes;
    for (int n = first; n < first + count; ++n) {
      sent.push_back(Frame(n));
      bytes += Packet(network, sent.back());
    }
    Send(bytes);
  }
  void WaitForLines(const std::string& path, long count) const {
    if (!WaitFor([&] { return Lines(path) >= count; })) {
      throw std::runtime_error(path + " has " + std::to_string(Lines(path)) + " lines, not " + std::to_string(count) +
                               "; " + command->Err());
    }
  }
  int Stop() { return command ? command->Stop() : -1; }
  [[nodiscard]] Kept KeptAt(const std::string& path) const { return {ReadIfThere(path), ReportPathFor(path)}; }
};

// Daily logs in folder (named by --log, or the current one), the clock
// going past midnight frame by frame; the session's CSV goes on across the days.
void MidnightIn(Live& live, const std::string& folder, std::vector<std::string> args) {
  live.now = Utc(2026, 12, 13, 23, 59, 55);
  args.insert(args.end(), {"--csv", live.csv});
  live.Start(false, args);
  const std::string day1 = folder + "/nevo-20261213.txt";
  const std::string day2 = folder + "/nevo-20261214.txt";
  for (int n = 0; n < 10; ++n) {
    live.SendFrames(n, 1);
    ASSERT_TRUE(WaitFor([&] { return Lines(day1) + Lines(day2) == n + 1; })) << live.command->Err();
    ++live.now;
  }
  live.SendFrames(10, 2);
  live.WaitForLines(day2, 7);
  EXPECT_EQ(Lines(day1), 5);
  live.Stop();
  live.logs = {live.KeptAt(day1), live.KeptAt(day2)};
}

void Midnight(Live& live) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(live.dir.path());
  live.cleanups.push_back([before] { std::filesystem::current_path(before); });
  MidnightIn(live, live.dir.path().string(), {});
}

// --log naming a folder: the days' logs go inside it.
void MidnightInAFolder(Live& live) {
  const std::string folder = live.dir / "station";
  std::filesystem::create_directory(folder);
  MidnightIn(live, folder, {"--log", folder});
}

// A stop while frames pour in: every frame the station log has by then is in
// the report and the CSV, and the closing count is the log's.
void StopUnderAFlood(Live& live) {
  live.Start(false, {"--log", live.log, "--csv", live.csv});
  live.SendFrames(0, 2000);
  RequestTlmStop();
  live.stopped_early = true;
  live.Stop();
  live.logs = {live.KeptAt(live.log)};
}

// The station log taken away mid-session: the next frames go to a new one at
// its name, which is followed on.
void TakenAway(Live& live, bool removed) {
  live.Start(false, {"--log", live.log, "--csv", live.csv});
  live.SendFrames(0, 3);
  live.WaitForLines(live.log, 3);
  const std::string old = ReadFile(live.log);
  if (removed) {
    std::filesystem::remove(live.log);
  } else {
    std::filesystem::rename(live.log, live.dir / "moved.txt");
  }
  live.SendFrames(3, 4);
  live.WaitForLines(live.log, 4);
  live.Stop();
  if (!removed) {
    EXPECT_EQ(ReadFile(live.dir / "moved.txt"), old);
  }
  live.logs = {{old + ReadFile(live.log), ReportPathFor(live.log)}};
}

// A station log whose last line a power cut left unfinished.
void Torn(Live& live, const std::string& before) {
  live.before = before;
  WriteFile(live.log, before);
  live.Start(false, {"--log", live.log, "--csv", live.csv});
  live.SendFrames(0, 2);
  live.WaitForLines(live.log, 3);
  live.Stop();
  live.logs = {live.KeptAt(live.log)};
}

// Packets that carry more than a frame, between frames that are kept.
void Hostile(Live& live, bool on_network, bool source) {
  std::vector<std::string> args = {"--log", live.log, "--csv", live.csv};
  if (source) args.insert(args.end(), {"--source", "NEVO1"});
  live.Start(on_network, args);
  const std::string frame = Frame(0);
  const std::string hostile[] = {
      frame + "\x1b]0;pwned\x07",
      frame + std::string(4, '\0'),
      // On the network a line end ends the packet: the first line is spoiled
      // so that it is no frame either, and the second is no packet.
      frame + (on_network ? "\x1b[2J" : "") + "\r\n20991231235959:" + frame,
      "20991231235959:" + frame,
      "plain text, no frame",
  };
  for (int n = 0; n < 5; ++n) {
    live.SendFrames(n, 1);
    live.Send(Live::Packet(on_network, hostile[n]));
  }
  live.SendFrames(5, 1);
  live.WaitForLines(live.log, 6);
  live.Stop();
  live.ignored = on_network
                     ? "5 packets of other stations or shapes ignored, 1 other packet ignored (1 broken or oversize)"
                     : "5 packets of other stations or shapes ignored";
  live.logs = {live.KeptAt(live.log)};
}

// A server that says nothing after the login is dropped and connected to again.
void SilentServer(Live& live) {
  live.world = TlmWorld{};
  live.world.network_idle_seconds = 2;
  live.Start(true, {"--source", "NEVO1", "--log", live.log, "--csv", live.csv});
  live.Connect();
  live.SendFrames(0, 1);
  live.WaitForLines(live.log, 1);
  live.Stop();
  EXPECT_NE(live.command->Err().find("The APRS server at " + live.server.Address() + " sent nothing for 2 s"),
            std::string::npos)
      << live.command->Err();
  live.logs = {live.KeptAt(live.log)};
}

// A disk that fills up mid-session: the station log, report and CSV on a
// small file system that a filler takes, then gives back. The station log is
// tried again by the command's clock, which stands still until the disk has
// room again; the report is tried again by the real clock, with a pause that
// grows while the disk stays full.
void FullDisk(Live& live) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a small file system takes root";
  }
  const std::string disk = live.dir / "disk";
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
  }
  live.cleanups.push_back([disk] { ::umount2(disk.c_str(), MNT_DETACH); });
  live.log = disk + "/station.txt";
  live.csv = disk + "/session.csv";
  live.Start(false, {"--log", live.log, "--csv", live.csv});
  // One frame first: each file has a block with room, which the next frames
  // fill up at different times.
  live.SendFrames(0, 1);
  ASSERT_TRUE(WaitFor([&] {
    return Lines(live.csv) == 2 && ReadIfThere(ReportPathFor(live.log)).find(Frame(0)) != std::string::npos;
  })) << live.command->Err();
  const std::string filler = disk + "/filler";
  {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  live.SendFrames(1, 70);
  for (const std::string& warning :
       {live.csv + ": warning: the CSV file cannot be added to", live.log + ": warning: Adding to the report",
        live.log + ": warning: the station log cannot be written"}) {
    ASSERT_TRUE(WaitFor([&] { return live.command->Err().find(warning) != std::string::npos; }))
        << warning << "; " << live.command->Err();
  }
  // Full for long enough that the report's next try is due after the session ends.
  std::this_thread::sleep_for(3500ms);
  std::filesystem::remove(filler);
  live.now += 60;
  live.SendFrames(71, 5);
  live.WaitForLines(live.log, 76);
  live.Stop();
  live.logs = {live.KeptAt(live.log)};
}

// An archive on a disk that fills up mid-session: its batches fail and are
// said, the station log keeps every frame, and once the disk has room the
// archive catches up from the station log.
void ArchiveOnAFullDisk(Live& live) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "mounting a small file system takes root";
  }
  const std::string disk = live.dir / "disk";
  std::filesystem::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "no tmpfs: " << std::strerror(errno);
  }
  live.cleanups.push_back([disk] { ::umount2(disk.c_str(), MNT_DETACH); });
  live.archive = disk + "/archive.sqlite";
  live.Start(false, {"--log", live.log, "--csv", live.csv});
  live.SendFrames(0, 1);
  ASSERT_TRUE(WaitFor([&] { return ArchivedTexts(live.archive).size() == 1; }))
      << live.command->Err();
  const std::string filler = disk + "/filler";
  {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  live.SendFrames(1, 300);
  const std::string failed = live.archive + ": warning: the archive cannot be added to";
  ASSERT_TRUE(WaitFor([&] { return live.command->Err().find(failed) != std::string::npos; })) << live.command->Err();
  live.WaitForLines(live.log, 301);
  std::filesystem::remove(filler);
  live.now += 60;
  live.SendFrames(301, 5);
  const std::string back = live.archive + ": warning: the archive takes frames again";
  ASSERT_TRUE(WaitFor([&] { return live.command->Err().find(back) != std::string::npos; })) << live.command->Err();
  live.Stop();
  live.logs = {live.KeptAt(live.log)};
}

struct Case {
  const char* name;
  std::function<void(Live&)> run;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"Midnight", Midnight},
    {"MidnightInAFolder", MidnightInAFolder},
    {"StopUnderAFlood", StopUnderAFlood},
    {"LogRenamed", [](Live& live) { TakenAway(live, false); }},
    {"LogRemoved", [](Live& live) { TakenAway(live, true); }},
    {"TornLine", [](Live& live) { Torn(live, "20261213120000:0012001E"); }},
    {"TornNulBlock", [](Live& live) { Torn(live, "20261213115900:" + Frame(99) + "\r\n" + std::string(512, '\0')); }},
    {"HostileKissPackets", [](Live& live) { Hostile(live, false, false); }},
    {"HostileKissPacketsOfASource", [](Live& live) { Hostile(live, false, true); }},
    {"HostileNetworkLines", [](Live& live) { Hostile(live, true, true); }},
    {"SilentServer", SilentServer},
    {"FullDisk", FullDisk},
    {"ArchiveOnAFullDisk", ArchiveOnAFullDisk},
};

struct TlmOnce {
  int status;
  std::string err;
};

TlmOnce Tlm(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunTlmCommand(args, out, err);
  return {status, err.str()};
}

// Whether live holds the bytes of once; where not, the first line that differs.
testing::AssertionResult SameBytes(const std::string& live, const std::string& once) {
  if (live == once) return testing::AssertionSuccess();
  const std::size_t at =
      static_cast<std::size_t>(std::mismatch(live.begin(), live.end(), once.begin(), once.end()).first - live.begin());
  const std::size_t line = live.rfind('\n', at) == std::string::npos ? 0 : live.rfind('\n', at) + 1;
  const auto from = [&](const std::string& text) { return text.substr(line, text.find('\n', at) - line); };
  return testing::AssertionFailure() << "the live run's " << live.size() << " bytes differ from the one-shot's "
                                     << once.size() << " at byte " << at << ", line "
                                     << std::count(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(line),
                                                   '\n') +
                                            1
                                     << ":\n  live: " << from(live) << "\n  once: " << from(once);
}

// The first byte below a blank other than CR and LF, or npos.
std::size_t ControlByte(std::string_view text) {
  const auto control = std::find_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n'; });
  return control == text.end() ? std::string_view::npos : static_cast<std::size_t>(control - text.begin());
}

// The frames of the lines after before, which must each be a reception
// time, a colon and a frame, CR LF ended.
std::vector<std::string> FramesAfter(const std::string& log, const std::string& before) {
  std::vector<std::string> frames;
  EXPECT_EQ(log.substr(0, before.size()), before);
  std::size_t at = before.size();
  if (!before.empty() && before.back() != '\n') {
    EXPECT_EQ(log.substr(at, 2), "\r\n") << "the unfinished line is ended";
    at += 2;
  }
  while (at < log.size()) {
    const std::size_t end = log.find("\r\n", at);
    const std::string line = log.substr(at, end - at);
    const bool prefixed = line.size() > 15 && line[14] == ':' &&
                          std::all_of(line.begin(), line.begin() + 14, [](char c) { return c >= '0' && c <= '9'; });
    EXPECT_TRUE(prefixed && end != std::string::npos) << "line: " << line;
    frames.push_back(prefixed ? line.substr(15) : line);
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return frames;
}

class LiveFaults : public testing::TestWithParam<Case> {};

TEST_P(LiveFaults, OneShotDecodesAgreeWithTheLiveRun) {
  Live live;
  GetParam().run(live);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_EQ(live.Stop(), 0) << live.command->Err();
  const std::string out = live.command->Out();
  const std::string err = live.command->Err();

  // Every frame sent is in the station logs once, in order, on a line of its own.
  std::string all;
  for (const Live::Kept& kept : live.logs) all += kept.bytes;
  const std::vector<std::string> frames = FramesAfter(all, live.before);
  if (live.stopped_early) {
    ASSERT_LE(frames.size(), live.sent.size());
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), live.sent.begin()));
  } else {
    EXPECT_EQ(frames, live.sent);
  }
  const std::string peer = (live.network ? "the APRS server at " : "the modem at ") + live.server.Address();
  const std::string received = std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames");
  EXPECT_NE(out.find("received: " + received + " from " + peer + ", " + live.ignored + "\n"), std::string::npos) << out;

  // Each log's report is the one a one-shot decode writes; the session's CSV
  // is that of all its logs in one.
  const std::string once = live.dir / "once";
  std::filesystem::create_directory(once);
  for (std::size_t i = 0; i < live.logs.size(); ++i) {
    const std::string log = once + "/" + std::to_string(i) + ".txt";
    WriteFile(log, live.logs[i].bytes);
    const TlmOnce decoded = Tlm({log});
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_TRUE(SameBytes(ReadIfThere(live.logs[i].report), ReadIfThere(ReportPathFor(log)))) << live.logs[i].report;
  }
  WriteFile(once + "/all.txt", all);
  const TlmOnce decoded = Tlm({once + "/all.txt", "--no-report", "--csv", once + "/all.csv"});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  const std::string csv = ReadIfThere(live.csv);
  EXPECT_TRUE(SameBytes(csv, ReadIfThere(once + "/all.csv"))) << live.csv;

  // The archive holds every frame of the station logs once, each of this
  // session's with the packet's sender.
  std::vector<std::string> timed;
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && ReceptionTime(line.substr(0, colon + 1)) && IsWholeFrame(line.substr(colon + 1))) {
      timed.push_back(line.substr(colon + 1));
    }
  }
  EXPECT_EQ(ArchivedTexts(live.archive), timed);
  if (!frames.empty()) {
    Problem problem{};
    const std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(live.archive, Channels(), problem);
    ASSERT_TRUE(archive) << problem.text;
    std::vector<Reception> receptions;
    std::int64_t last = 0;
    (void)archive->Read({}, [&](const ArchivedFrame& frame) {
      if (frame.text == frames.back()) last = frame.id;
      return true;
    });
    EXPECT_FALSE(archive->ReceptionsOf(last, receptions));
    ASSERT_EQ(receptions.size(), 1u);
    EXPECT_EQ(receptions[0].station, "N0CALL-1");
    EXPECT_EQ(receptions[0].source, "NEVO1");
    EXPECT_EQ(receptions[0].path, "APRS");
    EXPECT_EQ(receptions[0].origin, live.network ? ReceptionOrigin::kNetwork : ReceptionOrigin::kModem);
  }
  EXPECT_NE(out.find("archive: " + std::to_string(timed.size()) + (timed.size() == 1 ? " frame" : " frames") + " added"),
            std::string::npos)
      << out;

  // Nothing a sender put in a packet reaches a file or a terminal; what the
  // log held before reaches the CSV as it was.
  for (const auto& [what, text] : std::initializer_list<std::pair<const char*, std::string>>{
           {"station log", all.substr(live.before.size())},
           {"CSV", ControlByte(live.before) == std::string::npos ? csv : ""},
           {"out", out},
           {"err", err}}) {
    EXPECT_EQ(ControlByte(text), std::string::npos) << what << ": " << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveFaults, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nevo
