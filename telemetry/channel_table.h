// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed channel table: the 21 channels' names and units, and how their
// values and counts read as text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/frame_store.h"

namespace nevo {

// Channels below this number are carried by sensor frames, the rest by analog frames.
inline constexpr int kFirstAnalogChannel = 12;
inline constexpr int kSunSensorCount = 6;

struct ChannelRecord {
  std::string Name;  // always 19 characters, blank-padded so report colons line up
  std::string Unit;  // Windows-1252 bytes; empty for the sun sensors
};

using ChannelTable = std::array<ChannelRecord, kChannelCount>;

// Writes the 21 names and units into the table, in channel order.
void InitChannels(ChannelTable& channels);

// A channel's value as its value box shows it: the shortest form for the sun
// sensors and the interval, the "0.0##" form for the others.
[[nodiscard]] std::string ChannelValueText(int channel, double value);

// The text of a count that may have no value yet: empty text before the first load.
[[nodiscard]] std::string CountText(const std::optional<std::uint64_t>& count);

}  // namespace nevo
