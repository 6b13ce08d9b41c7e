// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of a telemetry log into the frame store, with the report written
// on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "channel_table.h"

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
  // Called every few thousand lines while the log is read.
  std::function<void(const LoadProgress&)> progress;
  // The most memory the frames may take; no value means the memory the
  // system has available when the load starts.
  std::optional<std::size_t> memory_limit;
};

// What a load did. Messages speak of "the log" without naming it; the caller
// names it. A load that could not read the log leaves the state as it
// was; every other load replaces the frames, even when the report failed.
struct LoadOutcome {
  bool frames_replaced = false;
  bool report_written = false;  // a complete report is on disk
  std::string message;          // empty when everything went as asked

  [[nodiscard]] bool ok() const { return message.empty(); }
};

// Decodes the log at path into state. Never throws.
[[nodiscard]] LoadOutcome LoadTelemetryFile(Module1& state, const std::string& path,
                                            const LoadSettings& settings);

// The report path of a log: the log's folder, its file name up to the first
// ".", then ".tlm" ("logs.2008/pass.v2.txt" gives "logs.2008/pass.tlm").
[[nodiscard]] std::string ReportPathFor(const std::string& log_path);

// Memory the system can still give without swapping, or 0 when unknown.
[[nodiscard]] std::size_t AvailableMemoryBytes();

// Reads hexadecimal digits after dropping blanks, tabs and line feeds, up to
// the first other character. Up to four digits are a signed 16-bit number
// (FFFF is -1); five to eight a signed 32-bit number (0000FFFF is 65535).
// Longer runs keep their last eight digits. No digit gives 0.
[[nodiscard]] double HexValue(std::string_view text);

}  // namespace nevo
