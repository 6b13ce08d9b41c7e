// SPDX-License-Identifier: GPL-3.0-or-later
// A run's sinks learn its moments in order, from whichever step has them:
// a one-shot load, a merge, following a log and loading it anew.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/frame_sinks.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/load/log_follower.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::kAnalogLine;
using test::kSensorLine;
using test::TempDir;
using test::WriteFile;

// Writes each moment as a word: "begin NAME", "add N", "loaded WHY/FRAMES".
class MomentRecorder final : public FrameSink {
 public:
  bool Begin(const Pass& /*pass*/, const LogStart& log) override {
    const std::size_t slash = log.path.find_last_of("/\\");
    moments.push_back("begin " + std::string(log.path.substr(slash + 1)) + (log.station_day ? " (day)" : ""));
    return true;
  }
  bool Add(const Pass& /*pass*/, std::size_t n, bool analog) override {
    moments.push_back("add " + std::to_string(n) + (analog ? "a" : ""));
    return true;
  }
  bool Loaded(const Pass& pass, WholeLoad why) override {
    const char* names[] = {"following", "rewritten", "merged"};
    moments.push_back(std::string("loaded ") + names[static_cast<int>(why)] + "/" +
                      std::to_string(pass.Frames.size()));
    return true;
  }
  std::vector<std::string> moments;
};

// Takes frames until told to fail on its first moment of a kind.
class FailingSink final : public FrameSink {
 public:
  bool Add(const Pass&, std::size_t, bool) override { return ++adds, false; }
  bool Loaded(const Pass&, WholeLoad) override { return ++loads, false; }
  int adds = 0;
  int loads = 0;
};

const std::string kSensor = "20080513120000:" + std::string(kSensorLine) + "\r\n";
const std::string kAnalog = "20080513120030:" + std::string(kAnalogLine) + "\r\n";

LoadSettings Quiet(FrameSinks sinks) {
  LoadSettings settings;
  settings.write_report = false;
  settings.sinks = std::move(sinks);
  return settings;
}

TEST(SinkMoments, EachStepTellsTheMomentsItHas) {
  TempDir dir;
  const std::string a = dir / "a.txt";
  const std::string b = dir / "b.txt";
  WriteFile(a, kSensor + kAnalog);
  WriteFile(b, "20080513120015:" + std::string(kSensorLine) + "\n");

  {  // one log: its frames one by one, as they are decoded
    MomentRecorder sink;
    Pass state;
    InitChannels(state.Channels);
    ASSERT_TRUE(LoadTelemetryFile(state, a, Quiet({&sink})).complete);
    EXPECT_EQ(sink.moments, (std::vector<std::string>{"begin a.txt", "add 1", "add 2a"}));
  }
  {  // several logs: each begins, and their frames come once ordered
    MomentRecorder sink;
    Pass state;
    InitChannels(state.Channels);
    ASSERT_TRUE(LoadTelemetryFiles(state, {a, b}, Quiet({&sink})).ok());
    EXPECT_EQ(sink.moments, (std::vector<std::string>{"begin a.txt", "begin b.txt", "loaded merged/3"}));
  }
  {  // a followed station log: as a whole at first, then new frames, then as a whole again once rewritten
    MomentRecorder sink;
    LoadSettings settings = Quiet({&sink});
    settings.station_day = true;
    Pass state;
    InitChannels(state.Channels);
    const LoadOutcome first = LogFollower::LoadFirst(state, a, settings);
    ASSERT_TRUE(first.complete);
    LogFollower follower(state, a, settings, first);
    std::ofstream(a, std::ios::app | std::ios::binary) << kSensor;
    EXPECT_EQ(follower.Poll().change, LogFollower::Change::kGrew);
    WriteFile(a, kAnalog);
    ASSERT_EQ(follower.Poll().change, LogFollower::Change::kRestart);
    ASSERT_TRUE(follower.Restart(settings).complete);
    EXPECT_EQ(sink.moments, (std::vector<std::string>{"begin a.txt (day)", "loaded following/2", "add 3",
                                                      "loaded rewritten/1"}));
  }
}

TEST(SinkMoments, ASinkThatFailsIsHandedNothingMore) {
  TempDir dir;
  const std::string log = dir / "log.txt";
  WriteFile(log, kSensor + kSensor + kAnalog);
  MomentRecorder kept;
  FailingSink failing;
  {
    Pass state;
    InitChannels(state.Channels);
    ASSERT_TRUE(LoadTelemetryFile(state, log, Quiet({&failing, &kept})).complete);
    EXPECT_EQ(failing.adds, 1);
    EXPECT_EQ(kept.moments.size(), 4u);  // begin and three frames
  }
  {
    const LoadSettings settings = Quiet({&failing, &kept});
    Pass state;
    InitChannels(state.Channels);
    const LoadOutcome first = LogFollower::LoadFirst(state, log, settings);
    LogFollower follower(state, log, settings, first);
    std::ofstream(log, std::ios::app | std::ios::binary) << kSensor;
    EXPECT_EQ(follower.Poll().change, LogFollower::Change::kGrew);
    EXPECT_EQ(failing.loads, 1);
    EXPECT_EQ(failing.adds, 1);
    EXPECT_EQ(kept.moments.back(), "add 4");
  }
}

}  // namespace
}  // namespace nevo
