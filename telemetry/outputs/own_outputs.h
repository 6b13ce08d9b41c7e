// SPDX-License-Identifier: GPL-3.0-or-later
// How this program's own output files begin, so that a reader can tell
// one when it is offered as a log, and the output rule can tell an earlier
// export or report from a file of the user's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "telemetry/files/safe_file.h"

namespace nevo {

// The CSV export's header row up to its channel columns (after an optional
// "log," column).
inline constexpr std::string_view kCsvHeaderStart = "frame,kind,prefix,time stamp [s],time stamp,";

// The report's first line up to its attribution.
inline constexpr std::string_view kReportTitle = "Nevo Telemetry Decoder   ";

// Whether a line (without its line end) is the header row of a CSV export
// of this program.
[[nodiscard]] bool IsCsvExportHeader(std::string_view line);

// Whether a line (without its line end) is the first line of a report of
// this program.
[[nodiscard]] bool IsReportHeader(std::string_view line);

enum class OwnOutput : std::uint8_t { kCsvExport, kReport };

// The rule that lets a file of kind replace only an empty file or an earlier
// file of the same kind of this program; its refusal says --force would.
[[nodiscard]] ExistingFileRule OnlyEmptyOrEarlier(OwnOutput kind);

}  // namespace nevo
