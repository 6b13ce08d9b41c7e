// SPDX-License-Identifier: GPL-3.0-or-later
// What a station keeps of the packets it hears, and how it writes them.
#include "telemetry/live/live_station.h"
#include "telemetry/live/modem_link.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <string>
#include <vector>

#include "telemetry/live/ax25_packet.h"
#include "telemetry/live/kiss_decoder.h"
#include "telemetry/live/packet_receiver.h"
#include "telemetry/live/packet_source.h"
#include "telemetry/live/station_log.h"
#include "tests/support/loopback_server.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::kAnalogLine;
using test::kSensorLine;
using test::LoopbackServer;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

using Ignored = PacketReceiver::Ignored;

// 2026-12-13 12:00:00 UTC.
constexpr std::time_t kNoon = 1797163200;

std::string Sensor() { return std::string(kSensorLine); }
std::string Analog() { return std::string(kAnalogLine); }

// A packet is kept only when its information field is wholly a frame,
// whoever sent it; the rest is counted by reason.
TEST(PacketReceiver, KeepsOnlyWholeFramesOfItsSources) {
  struct Case {
    std::string info;
    bool kept;
  };
  const Case cases[] = {
      {Sensor(), true},
      {Analog(), true},
      {" " + Sensor() + " ", true},
      {Sensor().substr(0, 54), true},
      {Sensor().substr(0, 53), false},
      {Sensor() + "0", false},
      {Sensor() + "\x1b]0;owned\x07", false},  // sets a terminal's title
      {Sensor() + std::string(1, '\0'), false},
      {Sensor() + "\r\n20991231235959:" + Sensor(), false},  // a forged second line
      {"20991231235959:" + Sensor(), false},                 // a forged reception time
      {Analog() + "\x1b[2J", false},
      {"Analog 0BB8010002000000FFFF001000200030 000000003C and more words", false},
      {"hello world", false},
      {"", false},
  };
  for (const bool with_sources : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << with_sources << " " << c.info);
      std::vector<std::string> kept;
      PacketReceiver receiver(with_sources ? std::vector<std::string>{"NEVO1"} : std::vector<std::string>{},
                              [&](std::string_view line) { kept.emplace_back(line); });
      receiver.FeedKiss(KissDecoder::Encode(Ax25UiFrame("NEVO1", "APRS", {}, c.info)));
      // On the network a line end ends the packet.
      const bool one_line = c.info.find_first_of("\r\n") == std::string::npos;
      if (one_line) receiver.FeedNetworkText("NEVO1>APRS,TCPIP*:" + c.info + "\n");
      EXPECT_EQ(kept.size(), c.kept ? 2u : 0u);
      EXPECT_EQ(receiver.IgnoredFor(Ignored::kNotAFrame), c.kept ? 0u : one_line ? 2u : 1u);
      for (const std::string& line : kept) EXPECT_EQ(line, c.info);
    }
  }
}

TEST(PacketReceiver, CountsEveryPacketLeftOutByReason) {
  std::vector<std::string> kept;
  PacketReceiver receiver({"NEVO1"}, [&](std::string_view line) { kept.emplace_back(line); });
  std::string ui = Ax25UiFrame("NEVO1", "APRS", {}, Sensor());
  std::string i_frame = ui;
  i_frame[14] = 0x00;  // an I frame
  std::string poll_ui = ui;
  poll_ui[14] = 0x13;  // a UI frame with the poll bit is still a UI frame
  std::string other_pid = ui;
  other_pid[15] = static_cast<char>(0xCC);
  std::string command = KissDecoder::Encode(ui);
  command[1] = 0x01;  // TX delay
  receiver.FeedKiss(KissDecoder::Encode(ui) + KissDecoder::Encode(poll_ui) + KissDecoder::Encode(i_frame) +
                    KissDecoder::Encode(other_pid) + command + KissDecoder::Encode("short") +
                    KissDecoder::Encode(std::string(2000, 'x')) +
                    KissDecoder::Encode(Ax25UiFrame("OTHER", "APRS", {}, Sensor())));
  receiver.Reset();  // counts of a connection that ended stay
  receiver.FeedNetworkText("# a comment\r\nno packet\r\n" + std::string(3000, 'y') + "\r\nOTHER>APRS:" + Sensor() +
                           "\r\nNEVO1>APRS:text\r\n");
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(receiver.Kept(), 2u);
  EXPECT_EQ(receiver.IgnoredFor(Ignored::kOtherStation), 2u);
  EXPECT_EQ(receiver.IgnoredFor(Ignored::kNotAFrame), 1u);
  EXPECT_EQ(receiver.IgnoredFor(Ignored::kNotUi), 2u);
  EXPECT_EQ(receiver.IgnoredFor(Ignored::kKissCommand), 1u);
  EXPECT_EQ(receiver.IgnoredFor(Ignored::kBroken), 4u);  // short, oversize, no packet, overlong line
  EXPECT_EQ(receiver.IgnoredText(),
            "3 packets of other stations or shapes ignored, 7 other packets ignored (2 not UI frames, 1 KISS "
            "command, 4 broken or oversize)");
}

// The station log ends whatever its last line lacks before the next frame,
// and goes on at its name when the file there was renamed or removed.
TEST(StationLog, EachFrameOnALineOfItsOwnAtTheName) {
  const std::string prefix = "20261213120000:";
  struct Case {
    std::string before;  // what the log holds
    std::string after;   // and then, with one frame appended
  };
  const Case cases[] = {
      {"", prefix + Sensor() + "\r\n"},
      {"x\r\n", "x\r\n" + prefix + Sensor() + "\r\n"},
      {"x\n", "x\n" + prefix + Sensor() + "\r\n"},
      {"20261213115959:00120", "20261213115959:00120\r\n" + prefix + Sensor() + "\r\n"},
      {"x\r", "x\r\n" + prefix + Sensor() + "\r\n"},
      {"x\r\n" + std::string(4, '\0'), "x\r\n" + std::string(4, '\0') + "\r\n" + prefix + Sensor() + "\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir / "station.txt";
    WriteFile(path, c.before);
    StationLog log = StationLog::Fixed(path);
    ASSERT_EQ(log.Append(Sensor(), kNoon), std::nullopt);
    EXPECT_EQ(ReadFile(path), c.after);
  }

  TempDir dir;
  const std::string path = dir / "station.txt";
  StationLog log = StationLog::Fixed(path);
  ASSERT_FALSE(log.Append(Sensor(), kNoon));
  std::filesystem::rename(path, dir / "station.1");
  ASSERT_FALSE(log.Append(Analog(), kNoon));
  EXPECT_EQ(ReadFile(dir / "station.1"), prefix + Sensor() + "\r\n");
  EXPECT_EQ(ReadFile(path), prefix + Analog() + "\r\n");
#ifdef _WIN32
  GTEST_SKIP() << "a file deleted while it is open keeps its name until its last close under Wine (and Windows before 10 1903)";
#endif
  std::filesystem::remove(path);
  ASSERT_FALSE(log.Append(Sensor(), kNoon));
  EXPECT_EQ(ReadFile(path), prefix + Sensor() + "\r\n");
}

LiveSettings NetworkSettings(int port) {
  LiveSettings settings;
  settings.address.host = "127.0.0.1";
  settings.address.port = port;
  settings.source = &NetworkSource();
  settings.sources = {"NEVO1"};
  return settings;
}

// A network connection that brings nothing for the idle time is made again;
// a modem's is not, as a modem may rightly be silent between passes.
// An event loop's connection looks a host name up aside: StartConnect
// returns at once with the name still being looked up (no socket to wait
// on yet), and the connection is made once the addresses are there. A
// numeric address needs no lookup.
TEST(ModemLink, AHostNameIsLookedUpAside) {
  LoopbackServer server;
  for (const char* host : {"localhost", "127.0.0.1"}) {
    LinkAddress address;
    address.host = host;
    address.port = server.Port();
    ModemLink link(address);
    ASSERT_FALSE(link.StartConnect()) << host;
    EXPECT_TRUE(link.Connecting() || link.Connected()) << host;
    if (std::string(host) == "localhost") {
      EXPECT_EQ(link.PendingFd(), -1) << "the name is looked up first";
    } else {
      EXPECT_TRUE(link.PendingFd() >= 0 || link.Connected()) << "a numeric address connects at once";
    }
    for (int tries = 0; tries < 100 && !link.Connected(); ++tries) ASSERT_FALSE(link.FinishConnect(100)) << host;
    EXPECT_TRUE(link.Connected()) << host;
    EXPECT_GE(server.Accept(), 0) << host;
  }
  // A name that cannot be found fails as a connection does; a Close while
  // the name is looked up leaves the lookup to end alone.
  LinkAddress nowhere;
  nowhere.host = "nowhere.invalid";
  nowhere.port = 1;
  ModemLink link(nowhere);
  ASSERT_FALSE(link.StartConnect());
  std::optional<Problem> problem;
  for (int tries = 0; tries < 300 && !problem; ++tries) problem = link.FinishConnect(100);
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->kind, ProblemKind::kLinkFailed);
  EXPECT_FALSE(link.Connecting());
  ASSERT_FALSE(link.StartConnect());
  link.Close();
  EXPECT_FALSE(link.Connecting());
}

TEST(LiveStation, DropsASilentNetworkConnection) {
  for (const bool network : {true, false}) {
    SCOPED_TRACE(network);
    TempDir dir;
    LoopbackServer server;
    StationLog log = StationLog::Fixed(dir / "station.txt");
    std::time_t now = kNoon;
    std::vector<std::string> said;
    LiveSettings settings = NetworkSettings(server.Port());
    if (!network) settings.source = &KissTcpSource();
    LiveStation station(settings, log, [&](const std::string& text) { said.push_back(text); }, [&] { return now; });
    station.Wait(0);
    ASSERT_TRUE(station.Connected());
    const int client = server.Accept();
    ASSERT_GE(client, 0);
    LoopbackServer::Send(client, "# server\r\nNEVO1>APRS:" + Sensor() + "\r\n");
    for (int i = 0; i < 50 && station.Receiver().Kept() + station.Receiver().IgnoredPackets() == 0; ++i) station.Wait(20);
    now += 59;
    station.Wait(0);
    EXPECT_TRUE(station.Connected());
    // Bytes that make no line keep nothing alive.
    LoopbackServer::Send(client, "NEVO1>APRS:0012");
    station.Wait(200);
    now += 1;
    station.Wait(0);
    EXPECT_EQ(station.Connected(), !network);
    if (network) {
      EXPECT_EQ(said.back(), "The APRS server at 127.0.0.1:" + std::to_string(server.Port()) +
                                 " sent nothing for 60 s; next try in 1 s");
      now += 1;
      station.Wait(0);
      EXPECT_TRUE(station.Connected());
      EXPECT_GE(server.Accept(), 0);
    }
  }
}

// A station log that cannot be written keeps the frames in memory and is
// tried again with a growing pause; once it can, every frame is in it once,
// in the order heard, with the time it was heard.
TEST(LiveStation, FramesWaitForAStationLogThatCannotBeWritten) {
  TempDir dir;
  LoopbackServer server;
  const std::string folder = dir / "later";
  StationLog log = StationLog::Fixed(folder + "/station.txt");
  std::time_t now = kNoon;
  std::vector<std::string> said;
  LiveStation station(NetworkSettings(server.Port()), log, [&](const std::string& text) { said.push_back(text); },
                      [&] { return now; });
  station.Wait(0);
  const int client = server.Accept();
  ASSERT_GE(client, 0);
  LoopbackServer::Send(client, "NEVO1>APRS:" + Sensor() + "\r\n");
  for (int i = 0; i < 50 && station.Unwritten() == 0; ++i) station.Wait(20);
  ASSERT_EQ(station.Unwritten(), 1u);
  ++now;
  LoopbackServer::Send(client, "NEVO1>APRS:" + Analog() + "\r\n");
  for (int i = 0; i < 50 && station.Unwritten() == 1; ++i) station.Wait(20);
  ASSERT_EQ(station.Unwritten(), 2u);
  EXPECT_FALSE(station.WriteProblem().empty());
  const auto warnings = std::count_if(said.begin(), said.end(), [](const std::string& s) {
    return s.find("warning: the station log cannot be written") != std::string::npos;
  });
  EXPECT_EQ(warnings, 1);  // said once

  std::filesystem::create_directory(folder);
  // The pause grew to 2 s after the second failure: not tried before.
  ++now;
  EXPECT_EQ(station.Wait(0), 0);
  now += 2;
  EXPECT_EQ(station.Wait(0), 2);
  EXPECT_EQ(station.Unwritten(), 0u);
  EXPECT_TRUE(station.WriteProblem().empty());
  EXPECT_EQ(ReadFile(folder + "/station.txt"),
            "20261213120000:" + Sensor() + "\r\n20261213120001:" + Analog() + "\r\n");
  EXPECT_NE(said.back().find("takes frames again"), std::string::npos);
}

}  // namespace
}  // namespace nevo
