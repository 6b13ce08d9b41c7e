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

}  // namespace
}  // namespace nevo
