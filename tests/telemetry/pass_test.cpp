// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/pass.h"

#include <gtest/gtest.h>

namespace nevo {
namespace {

// Before any load, FrameCount and SensorFrameCount have no value and CountText shows them as "",
// while AnalogFrameCount is a plain number that shows as "0".
TEST(Pass, CountsBeforeTheFirstLoad) {
  const Pass state;
  EXPECT_EQ(CountText(state.FrameCount()), "");
  EXPECT_EQ(CountText(state.SensorFrameCount()), "");
  EXPECT_EQ(std::to_string(state.AnalogFrameCount()), "0");
  EXPECT_EQ(state.FrameCount().value_or(0), 0u);
  EXPECT_EQ(state.NoteText, "");
  EXPECT_EQ(CountText(std::uint64_t{0}), "0");
  EXPECT_EQ(CountText(std::uint64_t{1000000}), "1000000");
}


TEST(Pass, CountsComeFromTheStore) {
  Pass state;
  // BeginLoad makes the counts known, so they read 0 before any frame is added.
  state.BeginLoad(400);
  EXPECT_EQ(CountText(state.FrameCount()), "0");
  SensorReadings sensor;
  AnalogReadings analog;
  state.Frames.AppendSensor("", "S1", "", sensor, SensorRepair::kNone, false);
  state.Frames.AppendAnalog("", "Analog", analog);
  state.Frames.AppendSensor("", "S2", "", sensor, SensorRepair::kNone, true);
  EXPECT_EQ(state.FrameCount(), 3u);
  EXPECT_EQ(state.SensorFrameCount(), 2u);
  EXPECT_EQ(state.AnalogFrameCount(), 1u);
  // Frames left out of a merged sequence leave the counts.
  state.Frames.Reorder({3, 2});
  EXPECT_EQ(state.FrameCount(), 2u);
  EXPECT_EQ(state.SensorFrameCount(), 1u);
  EXPECT_EQ(state.AnalogFrameCount(), 1u);
  state.ShowLastLine();
  EXPECT_EQ(state.CurrentLine, "Analog");
  // A new load starts from nothing, duplicates of a merge included.
  state.DuplicateFrameCount = 5;
  state.LogFileNames = {"a", "b"};
  // BeginLoad clears the duplicate count and the log names, and its argument appears in the note
  // text.
  state.BeginLoad(0);
  EXPECT_EQ(state.FrameCount(), 0u);
  EXPECT_EQ(state.AnalogFrameCount(), 0u);
  EXPECT_EQ(state.DuplicateFrameCount, 0u);
  EXPECT_TRUE(state.LogFileNames.empty());
  EXPECT_NE(state.NoteText.find("values is 0. Sensor"), std::string::npos);
}

}  // namespace
}  // namespace nevo
