// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/channel_table.h"

#include <gtest/gtest.h>

namespace nevo {
namespace {

TEST(ChannelTable, NamesAndUnits) {
  ChannelTable channels;
  InitChannels(channels);
  // Names are padded with spaces to 19 characters, so a short name such as "Reg Power 5V" keeps
  // trailing blanks.
  for (const ChannelRecord& channel : channels) EXPECT_EQ(channel.Name.size(), 19u) << channel.Name;
  EXPECT_EQ(channels[0].Name, "Sun Sensor 1 (+Z)  ");
  EXPECT_EQ(channels[5].Name, "Sun Sensor 6 (-Z)  ");
  EXPECT_EQ(channels[0].Unit, "");
  // The degree sign is the single byte 0xB0 followed by C, not UTF-8.
  EXPECT_EQ(channels[6].Unit, "\xB0" "C");
  EXPECT_EQ(channels[11].Unit, "\xB0" "C");
  EXPECT_EQ(channels[12].Name, "Reg Power 5V       ");
  EXPECT_EQ(channels[12].Unit, "V");
  EXPECT_EQ(channels[19].Unit, "mA");
  // This name fills all 19 characters and has no padding.
  EXPECT_EQ(channels[20].Name, "Telemetry Intervall");
  EXPECT_EQ(channels[20].Unit, "sec");
}

}  // namespace
}  // namespace nevo
