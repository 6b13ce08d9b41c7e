// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file, in TOML: a table per channel, named as the CSV's header
// names the channel without its unit, with any of red_low, yellow_low,
// yellow_high and red_high (numbers) and persistence (frames in a row,
// from 1; 1 when absent):
//
//   ["Battery Input"]
//   red_low = 3.3
//   red_high = 5.5
//   persistence = 2
//
// A channel that does not exist, an unknown key, a wrong type or limits out
// of order is a problem naming it and its line; nothing is taken from such
// a file. A table without any limit leaves its channel without limits.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "telemetry/channel_table.h"
#include "telemetry/limits/channel_limits.h"
#include "telemetry/problem.h"

namespace nevo {

// The most frames a persistence may ask for.
inline constexpr std::uint32_t kMaxPersistence = 100000;

// The limits text holds; file names it in problems.
[[nodiscard]] std::optional<Limits> ParseLimits(std::string_view text, const std::string& file, Problem& problem);
// The limits file at path (a regular file of at most 1 MiB).
[[nodiscard]] std::optional<Limits> ReadLimitsFile(const std::string& path, Problem& problem);

// The limits as a file that reads back to them, the channels in their
// order: what the window's editor saves.
[[nodiscard]] std::string LimitsText(const Limits& limits);

// A channel's name as limits and the CSV's header give it (without unit), in UTF-8.
[[nodiscard]] std::string LimitsName(const ChannelTable& channels, int channel);

}  // namespace nevo
