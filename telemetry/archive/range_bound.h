// SPDX-License-Identifier: GPL-3.0-or-later
// The bounds of a range of the archive as a user writes them: a moment in
// UTC to the day, minute or second, or a span before now.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nevo {

// Seconds since 1970 (UTC) of text: "2008-05-13", "2008-05-13T12:00" or
// "2008-05-13T12:00:30" (a blank may stand for the T), or "-7d", "-24h",
// "-30m", "-90s" before now. As a range's end (end true) a date or minute
// includes the whole of it: "2008-05-13" ends at 23:59:59. None for any
// other text or a date that does not exist.
[[nodiscard]] std::optional<std::int64_t> ParseRangeBound(std::string_view text, bool end, std::int64_t now);

}  // namespace nevo
