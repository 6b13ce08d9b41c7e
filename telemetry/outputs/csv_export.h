// SPDX-License-Identifier: GPL-3.0-or-later
// All frames of a load as CSV, for spreadsheets and scripts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/outputs/own_outputs.h"
#include "telemetry/pass.h"
#include "telemetry/problem.h"
#include "telemetry/files/safe_file.h"
#include "telemetry/limits/limit_watch.h"

namespace nevo {

// Whether the decoder took the frame for an analog frame: its text holds
// "Analog" in exactly that letter case.
[[nodiscard]] bool IsAnalogFrame(const FrameRecord& frame);

// Which part of a load a CSV holds: the columns of some channels over a
// range of frames (a chart's data). The fixed columns (frame, kind, prefix,
// time stamps, frame text) are always there, so the header still starts as
// every export's does and the file counts as one of ours.
struct CsvSelection {
  // The channel columns, in channel order; empty means all 21.
  std::vector<int> channels;
  // The frames first to last (counted from 1), as far as the load has them.
  std::size_t first = 1;
  std::size_t last = SIZE_MAX;
  // With limits, a column per limited channel after the frame text gives
  // its violation at each frame ("red high", "yellow low"), empty where
  // within limits or where the frame's kind does not carry the channel.
  const Limits* limits = nullptr;

  // Whether channel c has a column.
  [[nodiscard]] bool HasColumn(int c) const;
  // Whether frame n has a row: in the range and, with channels chosen, of
  // a kind that carries at least one of them (a row of empty cells says
  // nothing).
  [[nodiscard]] bool HasRow(const Pass& state, std::size_t n) const;
};

// The header row, CR LF included: frame number, kind, prefix, time stamp in
// seconds, time-stamp text, the 21 channels (name and unit) and the frame
// text; with log_column, the log of each frame first. selection leaves out
// the channels it does not hold.
[[nodiscard]] std::string CsvHeader(const ChannelTable& channels, bool log_column = false,
                                    const CsvSelection& selection = {});

// Appends frame n's row: "sensor" or "analog", its prefix and values. Cells
// a frame's kind does not carry (an analog frame's time stamp, the other
// kind's channels) are empty, so a spreadsheet charts no false zeros.
// UTF-8, CR LF, RFC 4180 quoting, values with a period and in full precision.
// A text cell that a spreadsheet would run as a formula (one beginning with
// =, +, -, @, a tab or a CR) gets a leading apostrophe.
// With log_column, the row starts with the frame's log (state.LogFileNames).
// number is the row's frame number, where a live feed goes on counting
// past a log loaded anew; 0 means n.
// selection leaves out the channels it does not hold (the caller decides
// which rows to write). With the selection's limits, watch has looked at
// every frame up to n and gives the limit columns.
void AppendCsvRow(std::string& out, const Pass& state, std::size_t n, bool log_column = false,
                  std::uint64_t number = 0, const CsvSelection& selection = {}, const LimitWatch* watch = nullptr);

// The header and the row of every frame the selection holds (every frame
// by default), in pieces of about a quarter megabyte handed to sink; stops
// with false as soon as sink returns false.
bool WriteCsv(const Pass& state, const std::function<bool(std::string_view)>& sink, bool log_column = false,
              const CsvSelection& selection = {});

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
  // The channels and frames written; all by default.
  CsvSelection selection = {};
};

// What a CSV file may replace: never a protected file, and unless forced
// only nothing, an empty file or a CSV export of this program.
[[nodiscard]] ReplaceRules CsvReplaceRules(const ProtectedFiles& protect, bool force);

// Whether the CSV may be written to path under the rules; error says why not.
[[nodiscard]] bool CsvTargetAllowed(const std::string& path, const CsvFileRules& rules, std::string& error);

// Writes the CSV to path through a temporary file that replaces the target
// only when complete, checking the rules again just before. None when it
// was written; otherwise a kCsvNotWritten problem, its text the reason.
[[nodiscard]] std::optional<Problem> WriteCsvFile(const Pass& state, const std::string& path,
                                                  const CsvFileRules& rules, FileId* written = nullptr);

}  // namespace nevo
