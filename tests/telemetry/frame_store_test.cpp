// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_store.h"

#include <gtest/gtest.h>

#include <string>

namespace nevo {
namespace {

TEST(FrameStore, GivesBackExactlyWhatWasStored) {
  FrameStore frames;
  frames.SetCorrection(400);
  EXPECT_TRUE(frames.empty());
  SensorReadings sensor;
  sensor.time_stamp = -2;
  for (int c = 0; c < kSensorChannels; ++c) sensor.raw[c] = static_cast<std::int16_t>(c % 2 ? -128 * c : 32767 - c);
  AnalogReadings analog;
  analog.raw = {3000, -1, 0, 1, -32768, 32767, 7, 8};
  analog.interval = 60;
  // More frames than one block of entries holds.
  constexpr std::size_t kFrames = 300000;
  for (std::size_t n = 1; n <= kFrames; ++n) {
    if (n % 3 == 0) {
      frames.AppendAnalog("p:", "Analog " + std::to_string(n), analog, static_cast<std::uint16_t>(n % 5));
    } else {
      sensor.time_stamp = static_cast<std::int32_t>(n);
      frames.AppendSensor(n % 2 ? "" : "q:", "S", std::to_string(n), sensor, SensorRepair::kOk56, n == 4);
    }
  }
  ASSERT_EQ(frames.size(), kFrames);
  for (const std::size_t n : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4}, kFrames - 1, kFrames}) {
    const FrameRecord frame = frames[n];
    EXPECT_EQ(frame.Analog, n % 3 == 0);
    EXPECT_EQ(frames.IsAnalog(n), n % 3 == 0);
    EXPECT_EQ(frame.ChartsAsAnalog, n % 3 == 0 || n == 4);
    EXPECT_EQ(frames.LogIndex(n), n % 3 == 0 ? n % 5 : 0);
    for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(frames.Value(n, c), frame.Values[c]) << n << " " << c;
    if (frame.Analog) {
      EXPECT_EQ(frame.Prefix, "p:");
      EXPECT_EQ(frame.FrameText, "Analog " + std::to_string(n));
      EXPECT_EQ(frame.TimeStamp, 0);
      for (int c = 0; c < kSensorChannels; ++c) EXPECT_EQ(frame.Values[c], 0);
      for (int i = 0; i < kAnalogReadings; ++i) EXPECT_EQ(frame.Values[12 + i], (400.0 + analog.raw[i]) / 4095 * 50);
      EXPECT_EQ(frame.Values[20], 60);
    } else {
      EXPECT_EQ(frame.Prefix, n % 2 ? "" : "q:");
      EXPECT_EQ(frame.FrameText, "S" + std::to_string(n));
      EXPECT_EQ(frame.TimeStamp, static_cast<double>(n));
      EXPECT_EQ(frames.Repair(n), SensorRepair::kOk56);
      for (int c = 0; c < 6; ++c) EXPECT_EQ(frame.Values[c], sensor.raw[c]);
      for (int c = 6; c < kSensorChannels; ++c) EXPECT_EQ(frame.Values[c], sensor.raw[c] / 256.0);
      for (int c = kSensorChannels; c < kChannelCount; ++c) EXPECT_EQ(frame.Values[c], 0);
    }
  }
  // A few dozen bytes a frame, taken in large blocks.
  EXPECT_LT(frames.ReservedBytes() / kFrames, 128u);

  frames.Reorder({3, 1});
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].FrameText, "Analog 3");
  EXPECT_EQ(frames[2].FrameText, "S1");
  frames.Clear();
  EXPECT_EQ(frames.size(), 0u);
  EXPECT_EQ(frames.ReservedBytes(), 0u);
}

// A store that lets go of its frames numbers on, gives back the frames it
// holds exactly, and fills the memory it had again instead of taking more:
// texts longer than a block included.
TEST(FrameStore, LettingGoKeepsNumbersAndMemory) {
  FrameStore frames;
  frames.SetCorrection(400);
  SensorReadings sensor;
  AnalogReadings analog;
  analog.interval = 60;
  // Each round holds more than a block of entries, rows and texts.
  constexpr std::size_t kPerRound = 300000;
  const std::string huge(5 << 20, 'h');
  std::size_t reserved_after_first = 0;
  for (int round = 0; round < 4; ++round) {
    frames.LetGo();
    EXPECT_EQ(frames.FramesLetGo(), round * kPerRound);
    EXPECT_EQ(frames.Held(), 0u);
    for (std::size_t i = 1; i <= kPerRound; ++i) {
      const std::size_t n = round * kPerRound + i;
      if (i == 1000) {
        frames.AppendSensor("", huge, "", sensor, SensorRepair::kNone, false);
      } else if (n % 3 == 0) {
        analog.raw[0] = static_cast<std::int16_t>(n % 4000);
        frames.AppendAnalog("p:", "Analog " + std::to_string(n), analog);
      } else {
        sensor.time_stamp = static_cast<std::int32_t>(n);
        frames.AppendSensor("q:", "S" + std::to_string(n), "", sensor, SensorRepair::kNone, false);
      }
    }
    ASSERT_EQ(frames.size(), (round + 1) * kPerRound);
    EXPECT_EQ(frames.Held(), kPerRound);
    for (const std::size_t i : {std::size_t{1}, std::size_t{999}, std::size_t{1000}, std::size_t{1001}, kPerRound}) {
      const std::size_t n = round * kPerRound + i;
      SCOPED_TRACE("frame " + std::to_string(n));
      if (i == 1000) {
        EXPECT_EQ(frames.FrameText(n), huge);
      } else if (n % 3 == 0) {
        EXPECT_EQ(frames[n].FrameText, "Analog " + std::to_string(n));
        EXPECT_EQ(frames.Value(n, kSensorChannels), (400.0 + static_cast<double>(n % 4000)) / 4095 * 50);
      } else {
        EXPECT_EQ(frames.Prefix(n), "q:");
        EXPECT_EQ(frames.FrameText(n), "S" + std::to_string(n));
        EXPECT_EQ(frames.TimeStamp(n), static_cast<double>(n));
      }
    }
    if (round == 0) reserved_after_first = frames.ReservedBytes();
    EXPECT_EQ(frames.ReservedBytes(), reserved_after_first) << "round " << round;
  }
  // A block's frames decoded apart are numbered once their place is known.
  frames.NumberAfter(7);
  EXPECT_EQ(frames.size(), 7 + kPerRound);
  EXPECT_EQ(frames.FrameText(8), "S" + std::to_string(3 * kPerRound + 1));
  frames.Clear();
  EXPECT_EQ(frames.FramesLetGo(), 0u);
  frames.AppendSensor("", "again", "", sensor, SensorRepair::kNone, false);
  EXPECT_EQ(frames.FrameText(1), "again");
}

}  // namespace
}  // namespace nevo
