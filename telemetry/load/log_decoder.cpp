// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"
#include "telemetry/platform/page_memory.h"
#include "telemetry/load/log_decoder.h"


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "telemetry/frame_decoder.h"
#include "telemetry/load/frame_merge.h"
#include "telemetry/ingest.h"
#include "telemetry/load/line_reader.h"
#include "telemetry/outputs/own_outputs.h"
#include "telemetry/load/parallel_decoder.h"
#include "telemetry/outputs/telemetry_report.h"
#include "telemetry/value_text.h"

namespace nevo {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

class FileCloser {
 public:
  explicit FileCloser(int fd) : m_fd(fd) {}
  ~FileCloser() {
    if (m_fd >= 0) platform::CloseFile(m_fd);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int m_fd;
};

std::string LinesText(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

// Without keeping frames: the share of a block of LoadSettings a block on
// its way to the threads gets, and the frames the store holds at most while
// one thread decodes (a few pages of them, so that they stay in the cache).
constexpr std::size_t kStreamedBlockShare = 4;
constexpr std::size_t kStreamedFramesHeld = 256;

}  // namespace

unsigned DecodingThreads(const LoadSettings& settings) {
  return settings.threads != 0 ? settings.threads : std::max(1U, std::thread::hardware_concurrency());
}

void AddReportClaimed(LoadOutcome& outcome, const std::string& log_path, const std::string& claimed_by) {
  outcome.problems.Add(ProblemKind::kReportClaimed,
                       "No report was written: " + Quoted(ReportPathFor(log_path)) + " is the report of " + claimed_by +
                           ", loaded with it.",
                       0, ReportPathFor(log_path));
}

std::size_t AvailableMemoryBytes() { return platform::AvailableMemoryBytes(); }

std::string ReportPathFor(const std::string& log_path) {
  const std::size_t slash = log_path.find_last_of(platform::PathSeparators());
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = log_path.find('.', name_start);
  return log_path.substr(0, dot) + ".tlm";
}

std::string NonFrameWarning(std::uint64_t non_frames, std::uint64_t lines, std::uint64_t first) {
  if (non_frames == 0) return {};
  return std::to_string(non_frames) + " of " + LinesText(lines) +
         (non_frames == 1 ? " is not a telemetry frame (line " : " are not telemetry frames (the first is line ") +
         std::to_string(first) + ")";
}

bool MergeOutcome::ok() const {
  for (const LoadOutcome& log : logs) {
    if (!log.ok()) return false;
  }
  return true;
}

namespace {

// One load of a log into the state, with the report on the way. A log of
// several is added to the frames already there, under its own log index.
class Load {
 public:
  // Opens path, or reads fd when it is not negative.
  Load(Pass& state, const std::string& path, int fd, const LoadSettings& settings)
      : m_state(state), m_path(path), m_fd(fd), m_own_fd(fd < 0), m_settings(settings) {}

  // Adds the frames to those in the state, as log number log of several.
  void AppendAs(std::uint16_t log) { m_append_as = log; }
  // Threads kept for the logs of a merge, used when a log is decoded on
  // several; without them, a load starts its own.
  void UseThreads(BlockDecoder* threads) { m_threads = threads; }
  LoadOutcome Run();

 private:
  // Where a load stands in its log, from step to step.
  struct Reading {
    Ingest& ingest;
    LineReader& reader;
    LoadProgress progress{};
    std::string_view line{};
    bool more = false;             // line holds a line not yet decoded, or there may be more
    bool first_line_read = true;   // line holds the reader's first line
    bool go_on = true;             // not cancelled
    // Where the lines are read: the whole log, or after a decode on
    // several threads whatever was written to the log since it was opened.
    LineReader* lines = &reader;
    std::optional<LineReader> rest{};
    std::uint64_t read_before = 0;  // bytes read before lines' first
    int read_error = 0;
  };
  // Reads the first line; false when the load ends there (said).
  bool ReadFirstLine(Reading& reading);
  // Decodes a regular file on threads; false when the load ends (said).
  bool DecodeOnThreads(Reading& reading, unsigned threads);
  // Decodes the lines left on this thread; false when the load ends (said).
  bool DecodeLines(Reading& reading);
  // Says how the load went and puts the report in place.
  void Conclude(Reading& reading);
  // Counts the lines decoded so far into the progress.
  void NoteLines(Reading& reading);
  bool OpenLog();
  void StartReport();
  [[nodiscard]] unsigned Threads() const;
  void ReplaceFrames(bool in_parallel);
  // Says why the report was not written, of line (0: of none).
  void ReportNotWritten(std::uint64_t line);
  void ReportFailed(Ingest& ingest, std::uint64_t lines);
  void Finish(const Ingest& ingest);
  void OutOfMemory(Ingest& ingest, std::uint64_t lines);
  [[nodiscard]] std::uint64_t Lines(const Ingest& ingest) const { return ingest.Lines(); }

  Pass& m_state;
  const std::string& m_path;
  int m_fd;
  bool m_own_fd;
  const LoadSettings& m_settings;
  std::optional<std::uint16_t> m_append_as;
  BlockDecoder* m_threads = nullptr;
  LoadOutcome m_outcome;
  FileStatus m_info;
  std::size_t m_memory_limit = 0;
  TelemetryReport m_report;
  bool m_reporting = false;
  std::string m_report_path;
};

bool Load::OpenLog() {
  Problems& problems = m_outcome.problems;
  if (!m_own_fd) {
    // A log handed over open was chosen by the caller; only a folder cannot be read.
    if (platform::StatusOfOpenFile(m_fd, m_info) != 0 || m_info.kind == PathKind::kFolder) {
      problems.Add(ProblemKind::kCannotOpenLog, "Cannot read the log: it is not a file.");
      return false;
    }
    return true;
  }
  // Non-blocking, so that a named pipe cannot hold the program at the open.
  m_fd = platform::OpenFile(m_path, platform::kOpenRead | platform::kOpenNoBlock);
  if (m_fd < 0) {
    problems.Add(ProblemKind::kCannotOpenLog, std::string("Cannot open the log: ") + std::strerror(errno) + ".");
    return false;
  }
  if (const int error = platform::StatusOfOpenFile(m_fd, m_info); error != 0) {
    problems.Add(ProblemKind::kCannotOpenLog, std::string("Cannot read the log: ") + std::strerror(error) + ".");
    return false;
  }
  if (m_info.kind == PathKind::kFolder) {
    problems.Add(ProblemKind::kCannotOpenLog, "Cannot open the log: it is a folder, not a file.");
    return false;
  }
  if (m_info.kind == PathKind::kPipe && m_settings.pipes_allowed) {
    // Read as lines arrive: the open waits for a writer, as a reader of a
    // pipe does, and reads block until more comes or the writer ends.
    platform::CloseFile(m_fd);
    m_fd = platform::OpenFile(m_path, platform::kOpenRead);
    int error = m_fd < 0 ? errno : 0;
    if (error == 0) error = platform::StatusOfOpenFile(m_fd, m_info);
    if (error != 0) {
      problems.Add(ProblemKind::kCannotOpenLog, std::string("Cannot open the log: ") + std::strerror(error) + ".");
      return false;
    }
    return true;
  }
  // A device or a pipe may never end; a log is a file.
  if (m_info.kind != PathKind::kRegular) {
    problems.Add(ProblemKind::kCannotOpenLog, "Cannot open the log: it is not a regular file.");
    return false;
  }
  platform::SetBlocking(m_fd);
  platform::AdviseSequential(m_fd);
  return true;
}

void Load::StartReport() {
  if (!m_settings.write_report) return;
  if (m_settings.report_fd >= 0) {
    m_report_path = m_settings.report_path;
    m_reporting = m_report.StartReportOn(m_settings.report_fd);
    return;
  }
  m_report_path = !m_settings.report_path.empty()        ? m_settings.report_path
                  : m_own_fd && m_info.kind == PathKind::kRegular ? ReportPathFor(m_path)
                                                         : std::string();
  if (m_report_path.empty()) return;
  static const OutputPlan kNoPlan;
  const OutputPlan& plan = m_settings.plan != nullptr ? *m_settings.plan : kNoPlan;
  const ReplaceRules rules =
      plan.ReportRules(m_info.kind == PathKind::kRegular ? std::optional<FileId>(m_info.id) : std::nullopt,
                       !m_settings.report_path.empty(), m_settings.report_over_any_file);
  if (m_report.StartReport(m_report_path, rules)) {
    m_reporting = true;
  } else {
    ReportNotWritten(0);
  }
}

unsigned Load::Threads() const {
  // A log read as it arrives gives its lines in order only.
  if (!m_own_fd || m_info.kind != PathKind::kRegular || m_settings.complete_lines_only) return 1;
  if (static_cast<std::uint64_t>(m_info.size) < m_settings.parallel_from_bytes) return 1;
  return DecodingThreads(m_settings);
}

void Load::ReplaceFrames(bool in_parallel) {
  m_outcome.frames_replaced = true;
  if (m_append_as) return;  // the merge has made room
  m_state.BeginLoad(LeadingNumber(m_settings.correction_text));
  m_state.Frames.SetMemoryLimit(m_memory_limit);
  m_state.Frames.UseHugePages(m_settings.keep_frames);
  // Frames take about twice the bytes of their lines; threads that decode
  // in parallel each make their own memory, and frames let go of leave
  // theirs to the next.
  if (m_info.kind == PathKind::kRegular && !in_parallel && m_settings.keep_frames) {
    m_state.Frames.ExpectBytes(2 * static_cast<std::size_t>(m_info.size));
  }
}

void Load::ReportNotWritten(std::uint64_t line) {
  Problem problem = m_report.Failure().value_or(Problem{ProblemKind::kReportNotWritten, "it failed", 0, {}, 0});
  problem.text = "No report was written to " + Quoted(m_report_path) + ": " + problem.text + ".";
  problem.line = line;
  problem.file = m_report_path;
  m_outcome.problems.Add(std::move(problem));
}

void Load::ReportFailed(Ingest& ingest, std::uint64_t lines) {
  ingest.RemoveSink(&m_report);
  m_reporting = false;
  ReportNotWritten(lines);
  m_report.Discard();
}

void Load::OutOfMemory(Ingest& ingest, std::uint64_t lines) {
  m_state.Frames.Clear();
  ingest.ForgetNonFrames();
  m_outcome.problems.Add(ProblemKind::kOutOfMemory,
                         "The log is too large for this computer's memory: " + LinesText(lines) +
                             (lines == 1 ? " was" : " were") + " read before memory ran out, and none are kept.",
                         lines);
  if (m_reporting) {
    m_report.Discard();
    m_reporting = false;
    m_outcome.problems.Add(ProblemKind::kReportNotWritten, "No report was written.", 0, m_report_path);
  }
}

LoadOutcome Load::Run() {
  if (!OpenLog()) {
    if (m_own_fd && m_fd >= 0) platform::CloseFile(m_fd);
    return m_outcome;
  }
  FileCloser closer(m_own_fd ? m_fd : -1);
  m_outcome.log_id = m_info.id;
  // The old frames' memory is free for the new ones.
  m_memory_limit = m_settings.memory_limit.value_or(AvailableMemoryBytes() + m_state.Frames.ReservedBytes());
  Ingest ingest(m_state, m_settings.prefix_mode, m_append_as.value_or(0));
  LineReader reader(m_fd);
  Reading reading{ingest, reader};
  if (!ReadFirstLine(reading)) return m_outcome;

  StartReport();
  const unsigned threads = Threads();
  ReplaceFrames(threads > 1);
  // A log that fits in the first block was read without a chance to
  // cancel between lines: this is its chance.
  if (m_settings.progress) {
    reading.progress.bytes_read = reader.BytesRead();
    reading.go_on = m_settings.progress(reading.progress);
  }
  reading.more = reading.more && reading.go_on;
  const bool in_parallel = reading.more && threads > 1;
  if (m_reporting && !in_parallel) ingest.AddSink(&m_report);
  FrameSinks sinks = m_settings.sinks;
  sinks.Begin(m_state, LogStart{m_own_fd ? std::string_view(m_path) : std::string_view("-"), m_settings.station_day});
  for (FrameSink* sink : sinks) ingest.AddSink(sink);
  if (in_parallel && !DecodeOnThreads(reading, threads)) return m_outcome;
  if (!DecodeLines(reading)) return m_outcome;
  Conclude(reading);
  Finish(ingest);
  return m_outcome;
}

void Load::NoteLines(Reading& reading) {
  reading.progress.lines = Lines(reading.ingest);
}

bool Load::ReadFirstLine(Reading& reading) {
  Problems& problems = m_outcome.problems;
  LineReader& reader = reading.reader;
  // A file without line ends is one line; it may take no more than the frames could.
  reader.SetMaxLineBytes(m_memory_limit / 4);
  reading.progress.bytes_total = m_info.kind == PathKind::kRegular ? static_cast<std::uint64_t>(m_info.size) : 0;
  if (m_settings.progress) {
    reader.SetBlockHook([this, &reading] {
      NoteLines(reading);
      reading.progress.bytes_read = reading.reader.BytesRead();
      return m_settings.progress(reading.progress);
    });
  }
  try {
    reading.more = reader.Next(reading.line);
  } catch (const std::bad_alloc&) {
    problems.Add(ProblemKind::kOutOfMemory, "The log is too large for this computer's memory: its first line does not fit.", 1);
    return false;
  }
  if (reader.Stopped()) {
    problems.Add(ProblemKind::kCancelled, m_settings.write_report ? "Load cancelled after line 0; no report was written."
                                                                  : "Load cancelled after line 0.");
    return false;
  }
  // An exported CSV file may be offered as a log; decoding it would replace
  // the real log's report with nonsense.
  if (reading.more && IsCsvExportHeader(reading.line)) {
    problems.Add(ProblemKind::kNotALog, "This is a CSV export, not a telemetry log.", 1);
    return false;
  }
  return true;
}

bool Load::DecodeOnThreads(Reading& reading, unsigned threads) {
  Ingest& ingest = reading.ingest;
  ParallelDecodeSettings parallel;
  // Enough blocks to keep every thread busy to the end; with a report,
  // smaller ones, so that the report's text of the blocks on their way
  // (six times their bytes) stays small; so too for frames that are let
  // go of, whose memory is that of the blocks on their way.
  const std::size_t largest = m_reporting                ? std::max<std::size_t>(m_settings.block_bytes / 16, 1)
                              : !m_settings.keep_frames ? std::max<std::size_t>(m_settings.block_bytes / kStreamedBlockShare, 1)
                                                        : m_settings.block_bytes;
  const std::size_t even = static_cast<std::size_t>(m_info.size) / (4 * threads);
  parallel.block_bytes = std::min(largest, std::max<std::size_t>(even, 64 << 10));
  parallel.read_bytes = m_settings.read_bytes;
  parallel.max_line_bytes = m_memory_limit / 4;
  parallel.keep_frames = m_settings.keep_frames;
  parallel.count_only = !m_reporting && !ingest.HasSinks();
  std::optional<BlockDecoder> own_threads;
  if (m_threads == nullptr) own_threads.emplace(m_state, threads);
  BlockDecoder& decoder = m_threads != nullptr ? *m_threads : *own_threads;
  const ParallelDecodeOutcome decoded = decoder.Decode(
      m_fd, static_cast<std::uint64_t>(m_info.size), ingest, m_reporting ? &m_report : nullptr, parallel,
      [&](std::uint64_t bytes_read) {
        NoteLines(reading);
        reading.progress.bytes_read = bytes_read;
        return !m_settings.progress || m_settings.progress(reading.progress);
      });
  if (!decoded.started) {
    if (m_reporting) ingest.AddSink(&m_report);  // no thread to be had: all on this one
    return true;
  }
  if (decoded.report_failed) ReportFailed(ingest, decoded.report_failed_after);
  if (decoded.out_of_memory) {
    OutOfMemory(ingest, decoded.lines_read);
    Finish(ingest);
    return false;
  }
  m_outcome.resume = decoded.resume;
  reading.read_error = decoded.read_error;
  reading.go_on = !decoded.stopped;
  reading.read_before = decoded.bytes_read;
  reading.lines = nullptr;
  reading.more = false;
  // Whatever was written to the log since it was opened is read on this thread.
  if (reading.read_error == 0 && reading.go_on && !decoded.resume.last_line_open) {
    platform::SeekTo(m_fd, static_cast<std::int64_t>(decoded.resume.offset));
    LineReader& rest = reading.rest.emplace(m_fd, std::size_t{1} << 20, decoded.resume.offset, decoded.resume.pending_cr);
    reading.lines = &rest;
    reading.read_before = decoded.resume.offset;
    rest.SetMaxLineBytes(m_memory_limit / 4);
    if (m_settings.progress) {
      rest.SetBlockHook([this, &reading] {
        NoteLines(reading);
        reading.progress.bytes_read = reading.read_before + reading.lines->BytesRead();
        return m_settings.progress(reading.progress);
      });
    }
    reading.more = true;
    reading.first_line_read = false;
  }
  if (m_reporting) ingest.AddSink(&m_report);
  return true;
}

bool Load::DecodeLines(Reading& reading) {
  Ingest& ingest = reading.ingest;
  LineReader* const lines = reading.lines;
  const bool keep = m_settings.keep_frames || m_append_as;
  if (!keep) {
    // Frames decoded on threads went to blocks of their own: the store's
    // numbers go on after them.
    m_state.Frames.LetGo();
    m_state.Frames.NumberAfter(ingest.Lines());
  }
  try {
    if (reading.more && !reading.first_line_read) reading.more = lines->Next(reading.line);
    for (; reading.more && lines != nullptr; reading.more = lines->Next(reading.line)) {
      m_outcome.resume.last_line_open = !lines->LastLineEnded();
      // The sinks are done with the frames before: their memory takes the
      // next ones, and the last frame stays.
      if (!keep && m_state.Frames.Held() >= kStreamedFramesHeld) m_state.Frames.LetGo();
      // A line still being written waits for its line end.
      if (m_settings.complete_lines_only && m_outcome.resume.last_line_open) break;
      if (FrameSink* failed = ingest.Line(reading.line)) {
        // A sink of the caller's has said why; the report is said here.
        if (failed == &m_report) {
          ReportFailed(ingest, Lines(ingest));
        } else {
          ingest.RemoveSink(failed);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    OutOfMemory(ingest, Lines(ingest));
    Finish(ingest);
    return false;
  }
  if (lines != nullptr) {
    // Reading goes on after the last complete line.
    m_outcome.resume.offset = lines->CompleteOffset();
    m_outcome.resume.pending_cr = lines->PendingCr();
    reading.read_error = lines->Error();
    if (lines->Stopped()) reading.go_on = false;
  }
  return true;
}

void Load::Conclude(Reading& reading) {
  Problems& problems = m_outcome.problems;
  const Ingest& ingest = reading.ingest;
  LineReader* const lines = reading.lines;
  const std::uint64_t line_count = Lines(ingest);
  if (reading.read_error != 0) {
    problems.Add(ProblemKind::kReadError,
                 "Reading the log stopped after line " + std::to_string(line_count) + ": " +
                     std::strerror(reading.read_error) + (m_reporting ? "; no report was written." : "."),
                 line_count);
  } else if (!reading.go_on) {
    problems.Add(ProblemKind::kCancelled,
                 "Load cancelled after line " + std::to_string(line_count) +
                     (m_reporting ? "; no report was written." : "."),
                 line_count);
  } else {
    m_outcome.complete = true;
  }
  const bool empty = line_count == 0 && m_outcome.complete && !m_outcome.resume.last_line_open;
  // An empty log is a failed load: it puts a report only where none stands.
  // A followed log is not done yet, and its report follows it from the start.
  const bool failed_empty = empty && !m_settings.complete_lines_only;
  const bool keep_existing = failed_empty && InspectPath(m_report_path).kind != PathKind::kMissing;
  if (m_reporting && m_outcome.complete && !keep_existing) {
    if (m_report.Commit(!failed_empty)) {
      m_outcome.report_written = true;
      m_outcome.report_path = m_report_path;
      m_outcome.report_id = m_report.CommittedId();
      if (!m_append_as) m_state.ReportPath = m_report_path;
    } else {
      ReportNotWritten(0);
    }
  }
  m_report.Discard();
  if (empty) {
    problems.Add(ProblemKind::kEmptyLog, "The log holds no frames.");
  }
  if (ingest.NonFrameLines() != 0) {
    problems.Add(ProblemKind::kLinesNotFrames,
                 NonFrameWarning(ingest.NonFrameLines(), line_count, ingest.FirstNonFrameLine()),
                 ingest.FirstNonFrameLine());
  }
  if (m_settings.progress) {
    if (lines != nullptr) lines->SetBlockHook({});
    reading.progress.lines = line_count;
    reading.progress.bytes_read = reading.read_before + (lines != nullptr ? lines->BytesRead() : 0);
    m_settings.progress(reading.progress);
  }
}

void Load::Finish(const Ingest& ingest) {
  m_outcome.frames = ingest.Lines();
  m_outcome.sensor_frames = ingest.SensorFrames();
  m_outcome.analog_frames = ingest.AnalogFrames();
  if (m_append_as) return;  // the merge finishes the state
  m_state.Frames.DoneGrowing();
  if (m_outcome.frames_replaced) m_state.LogFileNames = {m_own_fd ? m_path : std::string("-")};
  m_state.ShowLastLine();
}

LoadOutcome RunLoad(Pass& state, const std::string& path, int fd, const LoadSettings& settings) noexcept {
  try {
    return Load(state, path, fd, settings).Run();
  } catch (...) {
    // Only memory can run out here, and a fixed text needs none.
    LoadOutcome outcome;
    outcome.problems.Add(ProblemKind::kOutOfMemory, "The log could not be loaded: there is not enough memory.");
    return outcome;
  }
}

// The frames of several logs, each decoded as a single log is, into one
// sequence.
MergeOutcome Merge(Pass& state, const std::vector<std::string>& paths, const LoadSettings& all_settings,
                   const std::vector<bool>& write_reports) {
  MergeOutcome merge;
  if (paths.size() > kMaxMergedLogs) {
    merge.logs.emplace_back().problems.Add(ProblemKind::kTooManyLogs,
                                           "Too many logs to load together: " + std::to_string(paths.size()) +
                                               " were given, and at most " + std::to_string(kMaxMergedLogs) +
                                               " can be.");
    return merge;
  }
  // Logs that cannot be read change nothing: the store makes room only for
  // the first that can.
  bool room_made = false;
  std::uint64_t total_bytes = 0;
  for (const std::string& path : paths) {
    FileStatus info;
    if (platform::StatusOfPath(path, true, info) == 0 && info.kind == PathKind::kRegular) {
      total_bytes += static_cast<std::uint64_t>(info.size);
    }
  }
  // No log's report may replace another log, or the report of a log before it.
  OutputPlan plan = all_settings.plan != nullptr ? *all_settings.plan : OutputPlan();
  for (const std::string& path : paths) plan.Protect(path, "a log loaded with it (" + path + ")");
  LoadSettings settings = all_settings;
  settings.plan = &plan;
  settings.keep_frames = true;  // ordered once all are there
  // The sinks take the frames once they are ordered.
  FrameSinks sinks = all_settings.sinks;
  settings.sinks = {};
  // One set of threads for all the logs: each goes on where it left off.
  std::optional<BlockDecoder> threads;
  if (DecodingThreads(settings) > 1) threads.emplace(state, DecodingThreads(settings));
  std::vector<std::string> loaded;
  bool stopped = false;
  for (std::size_t i = 0; i < paths.size() && !stopped; ++i) {
    settings.write_report = all_settings.write_report && (i >= write_reports.size() || write_reports[i]);
    std::string shared_report;
    if (settings.write_report) {
      shared_report = plan.ClaimReport(ReportPathFor(paths[i]), paths[i], i);
      if (!shared_report.empty()) settings.write_report = false;
    }
    sinks.Begin(state, LogStart{paths[i], all_settings.station_day});
    // Logs after the first that loaded are added under their own index.
    Load load(state, paths[i], -1, settings);
    if (room_made) load.AppendAs(static_cast<std::uint16_t>(loaded.size()));
    if (threads) load.UseThreads(&*threads);
    LoadOutcome outcome = load.Run();
    if (!shared_report.empty() && outcome.frames_replaced) AddReportClaimed(outcome, paths[i], shared_report);
    if (outcome.frames_replaced) {
      if (!room_made) state.Frames.ExpectBytes(2 * static_cast<std::size_t>(total_bytes));
      room_made = true;
      loaded.push_back(paths[i]);
    }
    stopped = outcome.Cancelled() || (!outcome.complete && outcome.frames_replaced);
    merge.logs.push_back(std::move(outcome));
  }
  merge.frames_replaced = room_made;
  if (!room_made) return merge;
  state.Frames.DoneGrowing();
  state.LogFileNames = loaded;
  if (loaded.size() > 1) {
    const MergeOrder order = OrderMergedFrames(state.Frames);
    state.Frames.Reorder(order.frames);
    merge.by_reception_time = order.by_reception_time;
    merge.duplicates = order.duplicates;
    state.DuplicateFrameCount = order.duplicates;
  }
  state.ReportPath = merge.logs.front().report_written ? merge.logs.front().report_path : std::string();
  state.ShowLastLine();
  sinks.Loaded(state, WholeLoad::kMerged);
  return merge;
}

}  // namespace

LoadOutcome LoadTelemetryFile(Pass& state, const std::string& path, const LoadSettings& settings) noexcept {
  return RunLoad(state, path, -1, settings);
}

LoadOutcome LoadTelemetryDescriptor(Pass& state, int fd, const LoadSettings& settings) noexcept {
  static const std::string kNoPath;
  return RunLoad(state, kNoPath, fd, settings);
}

MergeOutcome LoadTelemetryFiles(Pass& state, const std::vector<std::string>& paths, const LoadSettings& settings,
                                const std::vector<bool>& write_reports) noexcept {
  try {
    return Merge(state, paths, settings, write_reports);
  } catch (...) {
    // Memory ran out while ordering: nothing half-ordered stays.
    return MergeOutOfMemory(state);
  }
}

MergeOutcome MergeOutOfMemory(Pass& state) {
  state.Frames.Clear();
  MergeOutcome outcome;
  outcome.frames_replaced = true;
  outcome.logs.emplace_back();
  outcome.logs.back().problems.Add(ProblemKind::kOutOfMemory,
                                   "The logs are too large for this computer's memory together; none are kept.");
  return outcome;
}

}  // namespace nevo
