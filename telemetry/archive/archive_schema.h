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
// The schema's version. An archive of a newer one is refused, never changed;
// one of an older one is brought up to it when opened (ArchiveMigration).
//   1: receptions name their frame, station and log by foreign keys
//   2: receptions without foreign keys: each batch takes the ids it names
//      from its own transaction, under the writers' lock, and PostgreSQL's
//      checks of the keys cost a third of an import
inline constexpr int kArchiveVersion = 2;
// Frames with the same text heard within this many seconds are one frame.
inline constexpr int kSameFrameSeconds = 60;

// The engines an archive lives in; their statements differ only in how
// they write keys and numbers.
enum class ArchiveEngine { kSqlite, kPostgres };

// The statements that make an empty archive, each ending in ";".
[[nodiscard]] std::string ArchiveSchema(const ChannelTable& channels, ArchiveEngine engine);

// The statements that bring an archive of version from (at least 1, below
// kArchiveVersion) to kArchiveVersion, its version row included; run in
// the transaction that opens it, so that it is changed whole or not at all.
// The archive reads and adds alike before and after: an archive whose user
// may not change its tables is used as it is.
[[nodiscard]] std::string ArchiveMigration(int from, ArchiveEngine engine);

}  // namespace nevo
