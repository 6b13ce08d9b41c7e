// SPDX-License-Identifier: GPL-3.0-or-later
// How this program's own output files begin, so that a reader can tell
// one when it is offered as a log, and the output rule can tell an earlier
// export from a file of the user's.
#pragma once

#include <string_view>

namespace nevo {

// The CSV export's header row up to its channel columns (after an optional
// "log," column).
inline constexpr std::string_view kCsvHeaderStart = "frame,kind,prefix,time stamp [s],time stamp,";

// Whether a line (without its line end) is the header row of a CSV export
// of this program.
[[nodiscard]] bool IsCsvExportHeader(std::string_view line);

}  // namespace nevo
