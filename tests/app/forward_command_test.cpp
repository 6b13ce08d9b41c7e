// SPDX-License-Identifier: GPL-3.0-or-later
// A live station that sends its frames on (--forward), run as the program
// a service runs and killed as a power cut would: the frame a server had
// not yet answered for is sent once more at the next start, never lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tlm_command.h"
#include "telemetry/forward/sids_form.h"
#include "telemetry/live/ax25_packet.h"
#include "telemetry/live/kiss_decoder.h"
#include "tests/support/loopback_server.h"
#include "tests/support/sample_lines.h"
#include "tests/support/sids_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace nevo {
namespace {

using namespace std::chrono_literals;
using test::SidsServer;
using test::WaitFor;

// nevo-tlm receiving from modem and sending on to server, its data folder
// (and so its outbox) in dir, its standard error in err.
pid_t StartStation(const test::TempDir& dir, const test::LoopbackServer& modem, const SidsServer& server,
                   const std::string& err, const std::string& notify_socket = "") {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  if (!notify_socket.empty()) ::setenv("NOTIFY_SOCKET", notify_socket.c_str(), 1);
  const std::string log = dir / "station";
  ::execl(NEVO_TLM_BINARY, NEVO_TLM_BINARY, "--kiss", modem.Address().c_str(), "--log", log.c_str(), "--station",
          "N0CALL-10", "--locator", "JN49ar", "--norad-id", "99999", "--forward", server.Url().c_str(),
          static_cast<char*>(nullptr));
  ::_exit(127);
}

TEST(ForwardCommand, AKillBeforeTheServersAnswerSendsTheFrameOnceMoreAndLosesNone) {
  test::TempDir dir;
  ::mkdir((dir / "station").c_str(), 0700);
  test::LoopbackServer modem;
  SidsServer server({SidsServer::Act::kStall});
  const std::string err = dir / "stderr.txt";
  const std::string frame = Ax25UiFrame("NEVO1", "APRS", {"WIDE1-1"}, std::string(test::kSensorLine) + "\r");

  pid_t station = StartStation(dir, modem, server, err);
  const int link = modem.Accept();
  ASSERT_GE(link, 0);
  test::LoopbackServer::Send(link, KissDecoder::Encode(frame));
  ASSERT_TRUE(WaitFor([&] { return server.Posted().size() == 1; })) << test::ReadFile(err);
  ::kill(station, SIGKILL);  // while the server keeps its answer
  int status = 0;
  ::waitpid(station, &status, 0);

  // The second start runs as under a service, whose status line follows it.
  const std::string manager_path = dir / "notify";
  const int manager = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, manager_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(manager, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  station = StartStation(dir, modem, server, err, manager_path);
  ASSERT_GE(modem.Accept(), 0);
  ASSERT_TRUE(WaitFor([&] { return server.Taken().size() == 1; })) << test::ReadFile(err);
  std::string said_status;
  ASSERT_TRUE(WaitFor([&] {
    char message[512];
    const ssize_t got = ::recv(manager, message, sizeof message, MSG_DONTWAIT);
    if (got > 0) said_status.assign(message, static_cast<std::size_t>(got));
    return said_status.find("forwarded 1, queued 0") != std::string::npos;
  })) << said_status;
  ::close(manager);
  EXPECT_EQ(said_status, "STATUS=Receiving from the modem at " + modem.Address() + ": 0 frames; forwarded 1, queued 0");
  ::kill(station, SIGINT);
  ::waitpid(station, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_EQ(server.Posted(), (std::vector<std::string>{UpperHex(frame), UpperHex(frame)}));
  const std::string form = server.LastForm();
  for (const auto& [name, value] : {std::pair{"noradID", "99999"}, std::pair{"source", "N0CALL-10"},
                                    std::pair{"locator", "longLat"}, std::pair{"latitude", "49.7292N"},
                                    std::pair{"longitude", "8.0417E"}}) {
    EXPECT_EQ(test::FormField(form, name), value) << form;
  }
  const std::string said = test::ReadFile(err);
  EXPECT_NE(said.find("forward: forwarded 1, queued 0 -> " + server.Url() + "\n"), std::string::npos) << said;
}

// The frames of a log are sent on only when asked, and only those whose
// line names its moment and its sender: the frame is the UI frame the line
// shows. A server that does not take them leaves them in the outbox.
TEST(ForwardCommand, ALogsFramesAreSentOnWhenAsked) {
  test::TempDir dir;
  const std::string log = dir / "monitor.txt";
  test::WriteFile(log, "20080513120030:NEVO-1>APRS,WIDE2-1*:" + std::string(test::kSensorLine) + "\r\n" +
                           "20080513120100:" + std::string(test::kAnalogLine) + "\r\n");
  const std::vector<std::string> base = {"--no-report", "--station=N0CALL-10", "--latitude=49.73", "--longitude=8.96",
                                         "--norad-id=99999", "--forward-replays", "--archive=" + (dir / "a.sqlite")};
  const auto run = [&](const SidsServer& server, std::string& err) {
    std::vector<std::string> args = base;
    args.push_back("--forward=" + server.Url());
    args.push_back(log);
    std::ostringstream out_stream;
    std::ostringstream err_stream;
    const int status = RunTlmCommand(args, out_stream, err_stream);
    err = out_stream.str() + err_stream.str();
    return status;
  };
  std::string said;
  {
    SidsServer busy({SidsServer::Act::kBusy});
    EXPECT_EQ(run(busy, said), 0) << said;
    EXPECT_NE(said.find("warning: 1 frames wait in the outbox"), std::string::npos) << said;
    EXPECT_NE(said.find("forward: forwarded 0, queued 1 -> "), std::string::npos) << said;
  }
  SidsServer server;
  EXPECT_EQ(run(server, said), 0) << said;
  const std::string frame = Ax25UiFrame("NEVO-1", "APRS", {"WIDE2-1"}, std::string(test::kSensorLine));
  // Queued today, a frame of 2008 does not expire.
  EXPECT_EQ(server.Taken(), std::vector<std::string>{UpperHex(frame)});
  EXPECT_EQ(said.find("expired"), std::string::npos) << said;
  EXPECT_NE(said.find("warning: 1 frame was not sent on: only a line that names its moment and its sender"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("forward: forwarded 1, queued 0 -> " + server.Url()), std::string::npos) << said;
  EXPECT_EQ(test::FormField(server.LastForm(), "timestamp"), "2008-05-13T12%3A00%3A30.000Z");
}

}  // namespace
}  // namespace nevo
