// SPDX-License-Identifier: GPL-3.0-or-later
#include "channel_table.h"

#include <gtest/gtest.h>

namespace nevo {
namespace {

TEST(ChannelTable, NamesAndUnits) {
  ChannelTable channels;
  InitChannels(channels);
  for (const ChannelRecord& channel : channels) EXPECT_EQ(channel.Name.size(), 19u) << channel.Name;
  EXPECT_EQ(channels[0].Name, "Sun Sensor 1 (+Z)  ");
  EXPECT_EQ(channels[5].Name, "Sun Sensor 6 (-Z)  ");
  EXPECT_EQ(channels[0].Unit, "");
  EXPECT_EQ(channels[6].Unit, "\xB0" "C");
  EXPECT_EQ(channels[11].Unit, "\xB0" "C");
  EXPECT_EQ(channels[12].Name, "Reg Power 5V       ");
  EXPECT_EQ(channels[12].Unit, "V");
  EXPECT_EQ(channels[19].Unit, "mA");
  EXPECT_EQ(channels[20].Name, "Telemetry Intervall");
  EXPECT_EQ(channels[20].Unit, "sec");
}

TEST(ChannelTable, CountsBeforeTheFirstLoad) {
  const Module1 state;
  EXPECT_EQ(CountText(state.FrameCount), "");
  EXPECT_EQ(CountText(state.SensorFrameCount), "");
  EXPECT_EQ(std::to_string(state.AnalogFrameCount), "0");
  EXPECT_EQ(state.FrameCount.value_or(0), 0u);
  EXPECT_EQ(state.NoteText, "");
  EXPECT_EQ(CountText(std::uint64_t{0}), "0");
  EXPECT_EQ(CountText(std::uint64_t{1000000}), "1000000");
}

TEST(FrameStore, NumbersFromOneAndGrowsWithoutMoving) {
  FrameStore frames;
  EXPECT_TRUE(frames.empty());
  FrameRecord* first = &frames.Append();
  first->TimeStamp = 1;
  for (int i = 2; i <= 10000; ++i) frames.Append().TimeStamp = i;
  EXPECT_EQ(frames.size(), 10000u);
  EXPECT_EQ(&frames[1], first);
  EXPECT_EQ(frames[4096].TimeStamp, 4096);
  EXPECT_EQ(frames[4097].TimeStamp, 4097);
  EXPECT_EQ(frames[10000].TimeStamp, 10000);
  frames.Clear();
  EXPECT_EQ(frames.size(), 0u);
  EXPECT_EQ(frames.Append().TimeStamp, 0);
}

}  // namespace
}  // namespace nevo
