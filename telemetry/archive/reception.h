// SPDX-License-Identifier: GPL-3.0-or-later
// One hearing of a frame: what was heard, when, by whom and by which way.
// The same frame heard by two stations, or by the modem and the network,
// is two receptions of one frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "telemetry/channel_table.h"

namespace nevo {

// Where a reception came from.
enum class ReceptionOrigin : std::uint8_t { kLog = 0, kModem = 1, kNetwork = 2 };

struct Reception {
  std::string text;           // the frame as heard: trimmed, without its prefix
  bool analog = false;
  std::array<double, kChannelCount> values{};  // as the decoder gives them
  std::int64_t heard = 0;     // seconds since 1970, UTC
  std::string station;        // the receiving station's call; empty: not known (a downloaded log)
  std::string source;         // the packet's source call, where known
  std::string path;           // and its path
  ReceptionOrigin origin = ReceptionOrigin::kLog;
  std::string log;            // the log it was read from, if any
  std::uint64_t line = 0;     // and its line, from 1
};

}  // namespace nevo
