// SPDX-License-Identifier: GPL-3.0-or-later
// All frames of a load as CSV, for spreadsheets and scripts.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/own_outputs.h"
#include "telemetry/pass.h"
#include "telemetry/safe_file.h"

namespace nevo {

// Whether the decoder took the frame for an analog frame: its text holds
// "Analog" in exactly that letter case.
[[nodiscard]] bool IsAnalogFrame(const FrameRecord& frame);

// The header row, CR LF included: frame number, kind, prefix, time stamp in
// seconds, time-stamp text, the 21 channels (name and unit) and the frame
// text; with log_column, the log of each frame first.
[[nodiscard]] std::string CsvHeader(const ChannelTable& channels, bool log_column = false);

// Appends frame n's row: "sensor" or "analog", its prefix and values. Cells
// a frame's kind does not carry (an analog frame's time stamp, the other
// kind's channels) are empty, so a spreadsheet charts no false zeros.
// UTF-8, CR LF, RFC 4180 quoting, values with a period and in full precision.
// A text cell that a spreadsheet would run as a formula (one beginning with
// =, +, -, @, a tab or a CR) gets a leading apostrophe.
// With log_column, the row starts with the frame's log (state.LogFileNames).
// number is the row's frame number, where a live feed goes on counting
// past a log loaded anew; 0 means n.
void AppendCsvRow(std::string& out, const Pass& state, std::size_t n, bool log_column = false,
                  std::uint64_t number = 0);

// The header and every frame's row, in pieces of about a quarter megabyte
// handed to sink; stops with false as soon as sink returns false.
bool WriteCsv(const Pass& state, const std::function<bool(std::string_view)>& sink, bool log_column = false);

struct CsvFileRules {
  // Replace a file that is neither empty nor a CSV export of this program.
  bool force = false;
  // Files never replaced, force or not (the logs and reports of a command).
  ProtectedFiles protect;
  // Write the log of each frame as the first column.
  bool log_column = false;
  // Asked between pieces of the file; false stops the writing, and nothing
  // is put in place.
  std::function<bool()> go_on = {};
};

// What a CSV file may replace: never a protected file, and unless forced
// only nothing, an empty file or a CSV export of this program.
[[nodiscard]] ReplaceRules CsvReplaceRules(const ProtectedFiles& protect, bool force);

// Whether the CSV may be written to path under the rules; error says why not.
[[nodiscard]] bool CsvTargetAllowed(const std::string& path, const CsvFileRules& rules, std::string& error);

// Writes the CSV to path through a temporary file that replaces the target
// only when complete, checking the rules again just before. False with the
// reason in error when it was not written.
[[nodiscard]] bool WriteCsvFile(const Pass& state, const std::string& path, const CsvFileRules& rules,
                                std::string& error, FileId* written = nullptr);

}  // namespace nevo
