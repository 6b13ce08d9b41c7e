// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's tables, the same for every engine: stations, the logs
// receptions were read from, frames (text, kind, first heard, the decoded
// channels as columns c1 to c21, the decoder's version) and receptions,
// plus a view of the frames with each channel named as the CSV names it.
// The raw text is the truth; the columns are what the decoder of the
// version named made of it.
#pragma once

#include <string>

#include "telemetry/channel_table.h"

namespace nevo {

// What the archive table's name column holds: a file that lacks it is no
// archive of ours.
inline constexpr const char* kArchiveName = "nevo-telemetry-archive";
// The schema's version. An archive of a newer one is refused, never changed.
inline constexpr int kArchiveVersion = 1;
// Frames with the same text heard within this many seconds are one frame.
inline constexpr int kSameFrameSeconds = 60;

// The engines an archive lives in; their statements differ only in how
// they write keys and numbers.
enum class ArchiveEngine { kSqlite, kPostgres };

// The statements that make an empty archive, each ending in ";".
[[nodiscard]] std::string ArchiveSchema(const ChannelTable& channels, ArchiveEngine engine);

}  // namespace nevo
