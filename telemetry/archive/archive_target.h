// SPDX-License-Identifier: GPL-3.0-or-later
// Where an archive is, as a user names it: a file (SQLite) or a
// postgresql:// URI. A URI's password is never shown: libpq takes it from
// ~/.pgpass or the environment, and a password written in the URI is left
// out of every message.
#pragma once

#include <memory>
#include <string>

#include "telemetry/archive/archive.h"
#include "telemetry/channel_table.h"
#include "telemetry/problem.h"

namespace nevo {

// Whether target names a PostgreSQL database rather than a file.
[[nodiscard]] bool IsServerArchive(const std::string& target);

// The station's own archive: $XDG_DATA_HOME (or ~/.local/share)
// /nevo-telemetry-decoder/archive.sqlite; empty when neither is set.
[[nodiscard]] std::string DefaultArchivePath();

// target as messages may show it: a URI without its password.
[[nodiscard]] std::string ShownArchiveTarget(const std::string& target);

// Opens the archive at target, making an empty one where none is (for the
// default file, its folder too). None with the problem when it cannot be
// opened or is not an archive this version may write.
[[nodiscard]] std::unique_ptr<Archive> OpenArchive(const std::string& target, const ChannelTable& channels,
                                                   Problem& problem);

}  // namespace nevo
