// SPDX-License-Identifier: GPL-3.0-or-later
// Every line becomes one frame, counted once and handed to every sink.
#include "telemetry/ingest.h"

#include <gtest/gtest.h>

#include <new>
#include <string_view>
#include <vector>

namespace nevo {
namespace {

constexpr const char* kSensor = "20080513120000:00015180006417800032FF8000000A0000870C4001000B000FFF1000";
constexpr const char* kAnalog = "20080513120030:Analog 0BB8010002000000FFFF001000200030 000000003C";

// Takes frames until it is told to fail.
class Recorder final : public FrameSink {
 public:
  explicit Recorder(std::size_t fail_at = 0) : m_fail_at(fail_at) {}
  bool Add(const Pass& pass, std::size_t n, bool analog) override {
    EXPECT_EQ(pass.Frames.size(), n);  // the store has the frame first
    EXPECT_EQ(pass.Frames.IsAnalog(n), analog);
    frames.push_back(n);
    return frames.size() != m_fail_at;
  }
  std::vector<std::size_t> frames;

 private:
  std::size_t m_fail_at;
};

TEST(Ingest, CountsEveryLineOnceAndFeedsEverySink) {
  Pass pass;
  pass.BeginLoad(400);
  Ingest ingest(pass, true);
  Recorder all;
  Recorder failing(2);
  ingest.AddSink(&all);
  ingest.AddSink(&failing);
  EXPECT_EQ(ingest.Line(kSensor), nullptr);
  EXPECT_EQ(ingest.Line("not a frame"), &failing);
  ingest.RemoveSink(&failing);
  EXPECT_EQ(ingest.Line(kAnalog), nullptr);
  EXPECT_EQ(ingest.Line("also not"), nullptr);

  EXPECT_EQ(all.frames, (std::vector<std::size_t>{1, 2, 3, 4}));
  EXPECT_EQ(failing.frames, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(ingest.Lines(), 4u);
  EXPECT_EQ(ingest.AnalogFrames(), 1u);
  EXPECT_EQ(ingest.SensorFrames(), 3u);
  EXPECT_EQ(ingest.NonFrameLines(), 2u);
  EXPECT_EQ(ingest.FirstNonFrameLine(), 2u);
  EXPECT_EQ(pass.FrameCount(), 4u);
  EXPECT_EQ(pass.AnalogFrameCount(), 1u);
}

// A sink that runs out of memory on a frame: the frame is taken back, so
// the counts and the store hold what the sinks had, and the next frame
// takes its place exactly.
TEST(Ingest, AFrameASinkHadNoMemoryForIsNoFrame) {
  class OutOfMemory final : public FrameSink {
   public:
    bool Add(const Pass&, std::size_t n, bool) override {
      if (n == 2 && !thrown) {
        thrown = true;
        throw std::bad_alloc();
      }
      return true;
    }
    bool thrown = false;
  };
  Pass pass;
  pass.BeginLoad(400);
  Ingest ingest(pass, true);
  OutOfMemory sink;
  ingest.AddSink(&sink);
  ingest.Line(kSensor);
  EXPECT_THROW(ingest.Line(kAnalog), std::bad_alloc);
  EXPECT_EQ(pass.Frames.size(), 1u);
  EXPECT_EQ(pass.AnalogFrameCount(), 0u);
  EXPECT_EQ(ingest.Lines(), 1u);
  ingest.Line(kAnalog);
  ASSERT_EQ(pass.Frames.size(), 2u);
  EXPECT_TRUE(pass.Frames.IsAnalog(2));
  EXPECT_EQ(pass.Frames.FrameText(2), std::string_view(kAnalog).substr(15));
  EXPECT_EQ(ingest.Lines(), 2u);
}

}  // namespace
}  // namespace nevo
