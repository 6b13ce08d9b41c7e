// SPDX-License-Identifier: GPL-3.0-or-later
// The fixed channel table, the frame record, the frame store and the load
// state that the decoder writes and the windows read.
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

// The program's telemetry state, shared by the decoder and the windows.
struct Module1 {
  ChannelTable Channels;
  FrameStore Frames;

  std::string LogFileName;
  // The logs whose frames are shown: one, or several shown as one sequence.
  std::vector<std::string> LogFileNames;
  // Frames of several logs left out because another log has them too.
  std::uint64_t DuplicateFrameCount = 0;
  std::string ReportPath;  // empty when the last load wrote no report
  std::string CurrentLine;
  double Correction = 0;
  // No value until the first load starts: counts as 0, shows as empty text.
  std::optional<std::uint64_t> FrameCount;
  std::optional<std::uint64_t> SensorFrameCount;
  std::uint64_t AnalogFrameCount = 0;
  std::string NoteText;
};

// Writes the 21 names and units into the table, in channel order.
void InitChannels(ChannelTable& channels);

// A channel's value as its value box shows it: the shortest form for the sun
// sensors and the interval, the "0.0##" form for the others.
[[nodiscard]] std::string ChannelValueText(int channel, double value);

// The text of a count that may have no value yet: empty text before the first load.
[[nodiscard]] std::string CountText(const std::optional<std::uint64_t>& count);

}  // namespace nevo
