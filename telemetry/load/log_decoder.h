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

#include "telemetry/channel_table.h"
#include "telemetry/frame_sinks.h"
#include "telemetry/line_source.h"
#include "telemetry/outputs/output_plan.h"
#include "telemetry/pass.h"
#include "telemetry/problem.h"
#include "telemetry/frame_decoder.h"
#include "telemetry/files/safe_file.h"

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
  // The run's rule for the files it writes: what the report may never
  // replace besides the log itself, such as the other logs of one command.
  const OutputPlan* plan = nullptr;
  // Where the report goes instead of beside the log; a log read from an
  // open file (standard input) gets a report only where this names one.
  std::string report_path;
  // An open descriptor (standard output) the report goes out on as it is
  // made, instead of to a file; report_path then only names it in
  // messages. Such a report cannot be taken back: a load that fails on the
  // way leaves part of it written.
  int report_fd = -1;
  // A report at report_path may replace any regular file that is not
  // protected, not only an empty file or an earlier report.
  bool report_over_any_file = false;
  // A last line without its line end is left for later, as a log that is
  // still being written has it: it is decoded once its line end is there.
  bool complete_lines_only = false;
  // A named pipe (or /dev/fd/N of a process) may be given as a log and is
  // read as its lines arrive; like standard input, it gets a report only
  // where report_path names one. Otherwise a log must be a regular file.
  bool pipes_allowed = false;
  // The run's sinks: each load tells them its log begins and hands them
  // every frame as it is decoded; a followed log's frames go to them as a
  // whole once following begins, and a merge's once they are ordered.
  FrameSinks sinks;
  // The log is the station log of one UTC day (the sinks are told).
  bool station_day = false;
  // Whether the pass keeps the frames of a single log. Without, each frame
  // goes to the sinks and the report and is let go of once they have it,
  // so the memory is that of the blocks on their way whatever the log's
  // size: the outcome has the counts, the pass's store at most the last
  // frames (its counts are not the log's). A merge always keeps them.
  bool keep_frames = true;
  // A regular file of at least parallel_from_bytes, read whole, is decoded
  // in blocks of block_bytes on this many threads (0: one per core), with
  // frames, report and sinks exactly as one thread gives them. Standard
  // input, pipes and logs still being written are read on one thread; so
  // are smaller logs, where the threads' own memory costs more than they
  // save (decode_bench SmallLog).
  unsigned threads = 0;
  std::size_t parallel_from_bytes = 8 << 20;
  std::size_t block_bytes = 4 << 20;
  // Each thread reads its block this many bytes at a time.
  std::size_t read_bytes = 128 << 10;
};

// What a load did. Problems speak of "the log" without naming it; the
// caller names it. A load that could not open the log, or that found a CSV
// export instead of a log, leaves the pass as it was; every other load
// replaces the frames, even when it failed on the way.
struct LoadOutcome {
  bool frames_replaced = false;
  bool complete = false;        // every line of the log was read and decoded
  bool report_written = false;  // a complete report was put in place
  Problems problems;
  // This log's own frames (several logs share the pass's counts).
  std::uint64_t frames = 0;
  std::uint64_t sensor_frames = 0;
  std::uint64_t analog_frames = 0;
  // The log, and where reading it goes on when it grows.
  FileId log_id;
  ResumePoint resume;
  std::string report_path;  // when report_written
  FileId report_id;

  [[nodiscard]] bool ok() const { return !problems.AnyFailure(); }
  [[nodiscard]] bool Cancelled() const { return problems.Has(ProblemKind::kCancelled); }
  // The log holds no line.
  [[nodiscard]] bool Empty() const { return problems.Has(ProblemKind::kEmptyLog); }
  // What went wrong, and what the user should know although nothing
  // failed: a sentence a line, empty when there is none.
  [[nodiscard]] std::string Message() const { return problems.FailureText(); }
  [[nodiscard]] std::string Warning() const { return problems.WarningText(); }
};

// Decodes the log at path into state. Never throws. The report goes to a
// file without a name and is put in place only when the whole log was
// decoded and written, so a load that fails or is cancelled leaves the
// previous report exactly as it was.
[[nodiscard]] LoadOutcome LoadTelemetryFile(Pass& state, const std::string& path,
                                            const LoadSettings& settings) noexcept;
// The same for a log that is already open, such as standard input, which
// may also be a pipe. The descriptor stays open.
[[nodiscard]] LoadOutcome LoadTelemetryDescriptor(Pass& state, int fd, const LoadSettings& settings) noexcept;

// What a load of several logs did.
struct MergeOutcome {
  std::vector<LoadOutcome> logs;  // in the order given
  bool frames_replaced = false;
  bool by_reception_time = false;   // ordered by the prefixes' times, not log by log
  std::uint64_t duplicates = 0;     // frames left out: heard by another station too
  [[nodiscard]] bool ok() const;
};

// The most logs one load of several can hold: a frame's log index has 16 bits.
inline constexpr std::size_t kMaxMergedLogs = 65535;

// Decodes several logs, each exactly as a single log is (and each with its
// own report), into one sequence of frames: ordered by reception time when
// every line of every log has a prefix that reads as one, otherwise log by
// log in the order given; a frame with the same prefix and text as an
// earlier frame of another log is shown once. The state's counts are those
// of the frames shown, state.LogFileNames the logs that loaded and
// FrameStore::LogIndex of a frame the place of its log among them. A log
// that cannot be read is left out, with its message; when none can be
// read, the state stays as it was. The run's output plan (settings.plan,
// or one of the merge's own) protects every log and hands out the report
// names. write_reports, where given, says for each log whether it gets a
// report (with settings.write_report). More than kMaxMergedLogs logs are
// refused before any is read: the outcome then holds one log's outcome with
// a kTooManyLogs problem, and the state stays as it was. Never throws.
[[nodiscard]] MergeOutcome LoadTelemetryFiles(Pass& state, const std::vector<std::string>& paths,
                                              const LoadSettings& settings,
                                              const std::vector<bool>& write_reports = {}) noexcept;

// The threads a load of settings decodes on (settings.threads, or one per
// core).
[[nodiscard]] unsigned DecodingThreads(const LoadSettings& settings);
// Says in outcome, the outcome of a merge's log at log_path, that it got no
// report because its report is that of claimed_by, loaded with it.
void AddReportClaimed(LoadOutcome& outcome, const std::string& log_path, const std::string& claimed_by);

// What a merge that ran out of memory gives: the state's frames let go of
// and one log's outcome that says so.
[[nodiscard]] MergeOutcome MergeOutOfMemory(Pass& state);

// The report path of a log: the log's folder, its file name up to the first
// ".", then ".tlm" ("logs.2008/pass.v2.txt" gives "logs.2008/pass.tlm").
[[nodiscard]] std::string ReportPathFor(const std::string& log_path);

// Memory the system can still give without swapping, or 0 when unknown.
[[nodiscard]] std::size_t AvailableMemoryBytes();

// The warning on lines that are not frames: "57 of 240 lines are not
// telemetry frames (the first is line 2)"; empty when every line is one.
[[nodiscard]] std::string NonFrameWarning(std::uint64_t non_frames, std::uint64_t lines, std::uint64_t first);

}  // namespace nevo
