// SPDX-License-Identifier: GPL-3.0-or-later
// Receptions as the archive's tests make them.
#pragma once

#include <cstdint>
#include <string>

#include "telemetry/archive/reception.h"
#include "telemetry/channel_table.h"

namespace nevo::test {

constexpr std::int64_t kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC

inline ChannelTable Channels() {
  ChannelTable channels;
  InitChannels(channels);
  return channels;
}

// text heard at heard by station: from pass.txt's line when read from a
// log, else from the network or a modem with a source and path.
inline Reception Heard(const std::string& text, std::int64_t heard, const std::string& station,
                       ReceptionOrigin origin = ReceptionOrigin::kLog, std::uint64_t line = 0) {
  Reception reception;
  reception.text = text;
  reception.heard = heard;
  reception.station = station;
  reception.origin = origin;
  reception.values[0] = 185;
  if (origin == ReceptionOrigin::kLog) {
    reception.log = "pass.txt";
    reception.line = line;
  } else {
    reception.source = "NEVO-1";
    reception.path = "WIDE2-1,qAR," + station;
  }
  return reception;
}

}  // namespace nevo::test
