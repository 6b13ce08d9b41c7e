// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic telemetry logs with plausible values, for the bundled sample,
// the benchmarks and the tests that need many frames.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace nevo {

struct LogShape {
  std::uint64_t lines = 120;
  double analog_share = 0.3;       // share of analog frames
  double short_share = 0.08;       // share of sensor frames that lost one or two digits
  bool prefixes = true;            // "YYYYMMDDhhmmss:" before every frame
  std::uint32_t seed = 20080513;
};

// Writes the log with CR LF line ends.
void WriteSyntheticLog(std::ostream& out, const LogShape& shape);
// The same into a file; false when it cannot be written.
bool WriteSyntheticLog(const std::string& path, const LogShape& shape);

}  // namespace nevo
