// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of a telemetry log into the frame store, with the report written
// on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel_table.h"
#include "frame_decoder.h"
#include "safe_file.h"

namespace nevo {

struct LoadProgress {
  std::uint64_t lines = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_total = 0;  // the log's size when the load started
};

struct LoadSettings {
  bool prefix_mode = true;    // cut each line up to its first colon
  bool write_report = true;   // write the ".tlm" report beside the log
  std::string correction_text = "400";
  // Called after every block of the log that was read (about every
  // megabyte, also in the middle of a long line) and once at the end;
  // returning false cancels the load.
  std::function<bool(const LoadProgress&)> progress;
  // The most memory the frames may take; no value means the memory the
  // system has available when the load starts.
  std::optional<std::size_t> memory_limit;
  // Files the report may never replace besides the log itself, such as the
  // other logs of one command.
  std::vector<ProtectedFile> protected_files;
  // Where the report goes instead of beside the log; a log read from an
  // open file (standard input) gets a report only where this names one.
  std::string report_path;
};

// What a load did. Messages speak of "the log" without naming it; the caller
// names it. A load that could not open the log, or that found a CSV export
// instead of a log, leaves the state as it was; every other load replaces
// the frames, even when it failed on the way.
struct LoadOutcome {
  bool frames_replaced = false;
  bool complete = false;        // every line of the log was read and decoded
  bool cancelled = false;
  bool report_written = false;  // a complete report was put in place
  std::string message;          // what went wrong; empty when everything went as asked
  std::string warning;          // what the user should know although nothing failed
  std::uint64_t non_frame_lines = 0;   // lines of no telemetry frame's shape
  std::uint64_t first_non_frame_line = 0;

  [[nodiscard]] bool ok() const { return message.empty(); }
};

// Decodes the log at path into state. Never throws. The report goes to a
// file without a name and is put in place only when the whole log was
// decoded and written, so a load that fails or is cancelled leaves the
// previous report exactly as it was.
[[nodiscard]] LoadOutcome LoadTelemetryFile(Module1& state, const std::string& path,
                                            const LoadSettings& settings) noexcept;
// The same for a log that is already open, such as standard input, which
// may also be a pipe. The descriptor stays open.
[[nodiscard]] LoadOutcome LoadTelemetryDescriptor(Module1& state, int fd, const LoadSettings& settings) noexcept;

// The report path of a log: the log's folder, its file name up to the first
// ".", then ".tlm" ("logs.2008/pass.v2.txt" gives "logs.2008/pass.tlm").
[[nodiscard]] std::string ReportPathFor(const std::string& log_path);

// Memory the system can still give without swapping, or 0 when unknown.
[[nodiscard]] std::size_t AvailableMemoryBytes();

}  // namespace nevo
