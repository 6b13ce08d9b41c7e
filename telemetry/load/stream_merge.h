// SPDX-License-Identifier: GPL-3.0-or-later
// Logs that are each in time order, merged as they are decoded: each log is
// decoded on a thread of its own, and a merge by reception time hands the
// frames to the sinks in the order, and with the duplicates left out, that
// LoadTelemetryFiles gives them, in the memory of the blocks on their way
// whatever the logs' sizes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/load/log_decoder.h"

namespace nevo {

// The most logs merged as they stream: each takes a thread.
inline constexpr std::size_t kMaxStreamedLogs = 64;

// Whether the log at path can be merged as it streams: a regular file, read
// to its end, whose first line is no CSV export and whose every line has a
// prefix (in prefix mode) that reads as a reception time no earlier than
// the line before's. Reads the whole log's lines, without decoding them.
[[nodiscard]] bool LogInTimeOrder(const std::string& path, bool prefix_mode);

// LoadTelemetryFiles for logs that are each in time order (LogInTimeOrder):
// the same outcome, reports and sinks (which get the merged frames by
// FrameSink::AddMerged, as they come, instead of by Loaded), but the state
// keeps none of the frames: its counts, LogFileNames, DuplicateFrameCount
// and ReportPath are those of the merge, its store at most the last frames.
// The logs are checked first, and none is written to nor handed to a sink
// unless all can be streamed: when one cannot (or more than
// kMaxStreamedLogs are given, a report goes to a descriptor, or no thread
// can be had), the outcome is none and the state stays as it was, so that
// LoadTelemetryFiles can do the merge instead. settings.progress is asked
// from the logs' threads. Never throws.
[[nodiscard]] std::optional<MergeOutcome> StreamTelemetryFiles(Pass& state, const std::vector<std::string>& paths,
                                                               const LoadSettings& settings,
                                                               const std::vector<bool>& write_reports = {}) noexcept;

}  // namespace nevo
