// SPDX-License-Identifier: GPL-3.0-or-later
// Sending frames on to SiDS servers: the form, the verdict on each answer,
// and a loopback server whose answers fail in every way a server can, after
// which every frame has arrived once, in order, and none was lost.
#include "telemetry/forward/forwarder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "telemetry/channel_table.h"
#include "tests/support/sids_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace nevo {
namespace {

using namespace std::chrono_literals;
using test::SidsServer;
using test::WaitFor;
using Act = SidsServer::Act;

TEST(SidsForm, CarriesTheFrameTheStationAndTheMoment) {
  const SidsStation station{"N0CALL-10", 49.73, -8.96, 99999, "1.2"};
  const std::string form = SidsForm(station, 1'210'680'030'045, std::string("\x9c\x00\xc0\xdb", 4));
  EXPECT_EQ(form,
            "noradID=99999&source=N0CALL-10&timestamp=2008-05-13T12%3A00%3A30.045Z&frame=9C00C0DB&locator=longLat"
            "&longitude=8.9600W&latitude=49.7300N&version=1.2");
  EXPECT_EQ(test::FormField(SidsForm({"A B&C", -33.5, 151.25, 7, ""}, 0, ""), "source"), "A%20B%26C");
  EXPECT_EQ(SidsTimestamp(-1), "1969-12-31T23:59:59.999Z");
}

TEST(SidsForm, LocatorsGiveTheMiddleOfTheirSquare) {
  struct Case {
    const char* locator;
    std::optional<std::pair<double, double>> place;
  };
  const Case cases[] = {
      {"JN49", std::pair{49.5, 9.0}},
      {"jn49ar", std::pair{49.729166, 8.041666}},
      {"AA00aa00", std::pair{-89.997916, -179.995833}},
      {"RR99xx99", std::pair{89.997916, 179.995833}},
      {"JN4", std::nullopt},
      {"SN49", std::nullopt},
      {"JN49yy", std::nullopt},
      {"JN49arAB", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto place = LocatorPlace(c.locator);
    ASSERT_EQ(place.has_value(), c.place.has_value()) << c.locator;
    if (!place) continue;
    EXPECT_NEAR(place->first, c.place->first, 1e-5) << c.locator;
    EXPECT_NEAR(place->second, c.place->second, 1e-5) << c.locator;
  }
}

TEST(Forwarding, AnswersAreJudgedAsTheConventionAsks) {
  struct Case {
    int status;
    ForwardVerdict verdict;
  };
  for (const Case c : {Case{200, ForwardVerdict::kTaken}, Case{201, ForwardVerdict::kTaken},
                       Case{400, ForwardVerdict::kRefused}, Case{404, ForwardVerdict::kRefused},
                       Case{413, ForwardVerdict::kRefused}, Case{408, ForwardVerdict::kAgain},
                       Case{429, ForwardVerdict::kAgain}, Case{500, ForwardVerdict::kAgain},
                       Case{503, ForwardVerdict::kAgain}, Case{401, ForwardVerdict::kAgain},
                       Case{301, ForwardVerdict::kAgain}, Case{0, ForwardVerdict::kAgain}}) {
    HttpAnswer answer;
    answer.status = c.status;
    EXPECT_EQ(Judge(answer), c.verdict) << c.status;
  }
}

TEST(Forwarding, UrlsAreCheckedAndShownWithoutTheirPassword) {
  EXPECT_TRUE(IsWebAddress("https://db.example.org/api/telemetry/"));
  EXPECT_TRUE(IsWebAddress("http://127.0.0.1:8080"));
  for (const char* bad : {"ftp://x", "https://", "http:///path", "db.example.org", "https://a b"}) {
    EXPECT_FALSE(IsWebAddress(bad)) << bad;
  }
  EXPECT_EQ(ShownUrl("https://me:secret@db.example.org/x?a=b@c"), "https://db.example.org/x?a=b@c");
  EXPECT_EQ(ShownUrl("https://db.example.org/x"), "https://db.example.org/x");
}

class ForwardingTest : public ::testing::Test {
 protected:
  std::unique_ptr<Forwarder> Open(const std::vector<std::string>& targets, int answer_seconds = 1) {
    ForwardSettings settings;
    settings.targets = targets;
    settings.station = SidsStation{"N0CALL-10", 49.73, 8.96, 99999, "test"};
    settings.connect_seconds = 2;
    settings.answer_seconds = answer_seconds;
    settings.first_pause_ms = 50;
    settings.last_pause_ms = 200;
    Problem problem{};
    std::unique_ptr<Forwarder> forwarder = Forwarder::Open(m_dir / "archive.sqlite", m_channels, settings, m_clock, problem);
    EXPECT_TRUE(forwarder) << problem.text;
    return forwarder;
  }
  static std::string Frame(int n) { return "frame " + std::to_string(n); }
  static std::string Hex(int n) { return UpperHex(Frame(n)); }

  test::TempDir m_dir;
  ChannelTable m_channels;
  std::int64_t m_heard = 1'210'680'000'000;
  // The frames' day, running at the real pace from the test's start, set
  // back by m_back.
  std::atomic<std::int64_t> m_back{0};
  Forwarder::Clock m_clock = [this, start = std::chrono::steady_clock::now()] {
    return m_heard - m_back +
           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
};

TEST_F(ForwardingTest, EveryFrameArrivesOnceInOrderAfterEveryFault) {
  // 1 taken; 2 refused; 3 busy, then stalled past the timeout, then its
  // connection dropped, then taken; 4 and 5 waited behind it.
  SidsServer server({Act::kTake, Act::kRefuse, Act::kBusy, Act::kStall, Act::kDrop});
  std::unique_ptr<Forwarder> forwarder = Open({server.Url()});
  ASSERT_TRUE(forwarder);
  forwarder->Start();
  for (int n = 1; n <= 5; ++n) ASSERT_FALSE(forwarder->Queue(m_heard + n * 1000, Frame(n)));
  // The server's answer is settled only after the server noted the frame taken.
  ASSERT_TRUE(WaitFor([&] { return forwarder->Forwarded() == 4; })) << forwarder->CountsText();
  forwarder->Stop();
  EXPECT_EQ(server.Taken(), (std::vector<std::string>{Hex(1), Hex(3), Hex(4), Hex(5)}));
  EXPECT_EQ(server.Posted(), (std::vector<std::string>{Hex(1), Hex(2), Hex(3), Hex(3), Hex(3), Hex(3), Hex(4), Hex(5)}));
  EXPECT_EQ(forwarder->CountsText(), "forwarded 4, queued 0, 1 refused");
  EXPECT_EQ(test::FormField(server.LastForm(), "timestamp"), "2008-05-13T12%3A00%3A05.000Z");
  std::string said;
  for (const Forwarder::Note& note : forwarder->TakeNotes()) said += note.text + "\n";
  EXPECT_NE(said.find("refused the frame heard at 2008-05-13T12:00:02.000Z (HTTP 400: frame: not a frame"), std::string::npos) << said;
  EXPECT_NE(said.find("does not take frames now (HTTP 503: busy)"), std::string::npos) << said;
  EXPECT_NE(said.find("takes frames again."), std::string::npos) << said;
}

TEST_F(ForwardingTest, TheQueueOutlivesTheProgramAndItsBacklogGoesInOrder) {
  SidsServer server;
  {
    // Heard while the station was off the internet: nothing was sent.
    std::unique_ptr<Forwarder> offline = Open({server.Url()});
    for (int n = 3; n >= 1; --n) ASSERT_FALSE(offline->Queue(m_heard + n * 1000, Frame(n)));
    ASSERT_FALSE(offline->Queue(m_heard + 1000, Frame(1)));  // queued twice, sent once
    EXPECT_EQ(offline->Waiting(), 3u);
  }
  std::unique_ptr<Forwarder> back = Open({server.Url()});
  back->Start();
  ASSERT_TRUE(WaitFor([&] { return back->Forwarded() == 3; }));
  back->Stop();
  EXPECT_EQ(server.Posted(), (std::vector<std::string>{Hex(1), Hex(2), Hex(3)}));
  // What a server took is never sent again.
  std::unique_ptr<Forwarder> again = Open({server.Url()});
  again->Start();
  std::this_thread::sleep_for(300ms);
  again->Stop();
  EXPECT_EQ(server.Posted().size(), 3u);
}

TEST_F(ForwardingTest, AStopDuringAPostSendsThatFrameOnceMoreAndLosesNone) {
  SidsServer stalls({Act::kStall});
  SidsServer takes;
  {
    // The stalled server never holds up the other one.
    std::unique_ptr<Forwarder> forwarder = Open({stalls.Url(), takes.Url()}, 60);
    forwarder->Start();
    ASSERT_FALSE(forwarder->Queue(m_heard, Frame(1)));
    ASSERT_TRUE(WaitFor([&] { return stalls.Posted().size() == 1 && forwarder->Forwarded() == 1; }));
    const auto stopping = std::chrono::steady_clock::now();
    forwarder->Stop();  // while the first server keeps its answer
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s);
    EXPECT_EQ(forwarder->Waiting(), 1u);
  }
  std::unique_ptr<Forwarder> next = Open({stalls.Url(), takes.Url()});
  next->Start();
  ASSERT_TRUE(WaitFor([&] { return next->Forwarded() == 1; }));
  next->Stop();
  EXPECT_EQ(stalls.Posted(), (std::vector<std::string>{Hex(1), Hex(1)}));
  EXPECT_EQ(takes.Posted(), (std::vector<std::string>{Hex(1)}));
  EXPECT_EQ(next->Waiting(), 0u);
}

TEST_F(ForwardingTest, FramesWaitingAWeekExpireAndAreKeptToLookAt) {
  std::unique_ptr<Forwarder> forwarder = Open({"http://127.0.0.1:9/never"});
  // Queued a week and a month ago; heard long before, as a log's frames may be.
  m_back = Forwarder::kKeepMs + 60'000;
  ASSERT_FALSE(forwarder->Queue(m_heard - 1000, Frame(1)));
  m_back = Forwarder::kForgetMs + 60'000;
  ASSERT_FALSE(forwarder->Queue(m_heard - 2000, Frame(2)));
  m_back = 0;
  ASSERT_FALSE(forwarder->Queue(m_heard - 3000, Frame(3)));
  forwarder->Start();
  ASSERT_TRUE(WaitFor([&] { return forwarder->Expired() == 2; }));
  forwarder->Stop();
  EXPECT_EQ(forwarder->Waiting(), 1u) << "queued today: it waits";
  Problem problem{};
  std::unique_ptr<Outbox> outbox = Outbox::Open(m_dir / "archive.sqlite", m_channels, problem);
  ASSERT_TRUE(outbox);
  EXPECT_EQ(outbox->Count(OutboxState::kExpired), 1u);  // the one a month old is forgotten
}

}  // namespace
}  // namespace nevo
