// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tlm_command.h"


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "app/service_status.h"
#include "app/tlm_options.h"
#include "telemetry/archive/archive.h"
#include "telemetry/archive/archive_lines.h"
#include "telemetry/archive/archive_sink.h"
#include "telemetry/archive/archive_target.h"
#include "telemetry/archive/journal_feed.h"
#include "telemetry/archive/range_bound.h"
#include "telemetry/channel_table.h"
#ifdef NEVO_WITH_ARCHIVE
#include "telemetry/forward/forward_sink.h"
#include "telemetry/forward/forwarder.h"
#endif
#include "telemetry/frame_sinks.h"
#include "telemetry/live/ax25_packet.h"
#include "telemetry/limits/limit_sink.h"
#include "telemetry/live/receiver_lock.h"
#include "telemetry/limits/limits_file.h"
#include "telemetry/reception_time.h"
#include "telemetry/outputs/csv_export.h"
#include "telemetry/outputs/csv_row_writer.h"
#include "telemetry/outputs/json_feed.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/live/live_station.h"
#include "telemetry/load/log_follower.h"
#include "telemetry/load/stream_merge.h"
#include "telemetry/outputs/output_plan.h"
#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"
#include "telemetry/platform/process_control.h"
#include "telemetry/files/safe_file.h"
#include "telemetry/retry_pause.h"
#include "telemetry/value_text.h"
#include "telemetry/version.h"

namespace nevo {

namespace {

std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

// A server's message as the end of a sentence: without a stop of its own,
// so that a message that ends in one ("...connections?") gets no second.
std::string Ended(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text.empty() || text.back() == '?' || text.back() == '!' ? text : text + ".";
}

// The bytes of CSV rows gathered before they go out in one write, as WriteCsv
// hands them on.
constexpr std::size_t kCsvPieceBytes = 256 << 10;

// The CSV of one log written as its frames are decoded: gathered in pieces
// that go to a temporary file, put in place only after a complete load, or
// to standard output.
class StreamedCsv {
 public:
  // Out takes a piece; false when it failed.
  using Out = std::function<bool(std::string_view piece)>;
  // log_column: the rows begin with their frame's log, as the header does.
  StreamedCsv(std::string header, Out out, bool log_column = false)
      : m_piece(std::move(header)), m_out(std::move(out)), m_rows([this](std::string_view row) { return Add(row); }, log_column) {
    m_piece.reserve(kCsvPieceBytes + 4096);
  }
  // The sink that takes the frames.
  [[nodiscard]] FrameSink& Rows() { return m_rows; }
  // Rows get limit columns, as the header has them.
  void UseLimits(const Limits* limits) { m_rows.UseLimits(limits); }
  // Sends what is gathered; false when a piece failed to go out.
  bool Flush() {
    m_failed = m_failed || !m_out(m_piece);
    m_pieces_out += !m_piece.empty();
    m_piece.clear();
    return !m_failed;
  }
  // Whether any rows went out before the end.
  [[nodiscard]] bool PiecesOut() const { return m_pieces_out != 0; }

 private:
  bool Add(std::string_view row) {
    m_piece += row;
    return m_piece.size() < kCsvPieceBytes || Flush();
  }

  std::string m_piece;
  Out m_out;
  bool m_failed = false;
  std::uint64_t m_pieces_out = 0;
  CsvRowWriter m_rows;
};

int UsageError(std::ostream& err, const std::string& problem, bool priority_prefixes = false) {
  err << (priority_prefixes ? "<3>" : "") << "nevo-tlm: " << problem << "\nTry 'nevo-tlm --help' for more information.\n";
  return 2;
}

// The run of one command: its messages and the files it may write.
class TlmRun {
 public:
  TlmRun(const Options& options, std::ostream& out, std::ostream& err, int stdin_fd, int stdout_fd,
         const TlmWorld& world, std::optional<Limits> limits)
      : m_options(options),
        m_out(out),
        m_err(err),
        m_stdin_fd(stdin_fd),
        m_stdout_fd(stdout_fd),
        m_world(world),
        m_limits(std::move(limits)) {}

  int Run();

  // The exit status of a command whose standard output was closed by its
  // reader, as that of a filter that SIGPIPE ended.
  static inline const int kBrokenPipeStatus = platform::BrokenPipeExitStatus();
  // With --alarm-status: a red limit was passed, and nothing went wrong.
  static constexpr int kRedLimitStatus = 3;

 private:
  void Problem(const std::string& log, const std::string& text) {
    m_err << Priority(3) << "nevo-tlm: " << (log.empty() ? "" : Shown(log) + ": ") << text << "\n";
    m_failed = true;
  }
  void Warning(const std::string& log, const std::string& text) {
    m_err << Priority(4) << "nevo-tlm: " << (log.empty() ? "" : Shown(log) + ": ") << "warning: " << text << "\n";
  }
  // A message's syslog priority, where the journal reads it; empty elsewhere.
  [[nodiscard]] std::string Priority(int level) const {
    return m_world.priority_prefixes ? "<" + std::to_string(level) + ">" : std::string();
  }
  // The logs are never written, standard input's file included, and each
  // report name is claimed by the first log that has it.
  void PlanOutputs();
  // Whether a failed write to standard output failed because its reader
  // closed it: the command then ends at once, without a message.
  bool OutputClosedByReader(int error);
  bool CsvTargetIsFree();
  // The settings of log number index; false for write_report when its
  // report name is another log's report of this command, which is said.
  LoadSettings SettingsFor(std::size_t index);
  // Says what went wrong and what the user should know: failures first.
  void TellProblems(const std::string& log, const Problems& problems);
  void Tell(const std::string& log, const LoadOutcome& outcome);
  // reloads: how often a followed log was loaded anew.
  void Summarize(const std::string& log, std::uint64_t frames, std::uint64_t sensor, std::uint64_t analog,
                 const std::string& report, std::uint64_t reloads = 0);
  void LoadOne(std::size_t index);
  void LoadMerged();
  // Follows log until interrupted, looking again after wait(more) (by
  // default a fifth of a second, none while more waits); wait returns
  // false to end following.
  void Follow(const std::string& log, const std::function<bool(bool more)>& wait = {});
  // A live station: packets into the station log, which is followed.
  void Live();
  // Whether the station log is one of each UTC day: no --log, or --log
  // naming a folder.
  [[nodiscard]] bool DailyStationLog() const {
    FileStatus folder;
    return !m_options.station_log ||
           (platform::StatusOfPath(*m_options.station_log, true, folder) == 0 && folder.kind == PathKind::kFolder);
  }
  LoadSettings BaseSettings();
  // The run's settings with its report target: --report, or standard output.
  LoadSettings ReportSettings();
  // The settings of a read of the archive: a report only where --report names one.
  LoadSettings ReadSettings();
  // Opens the archive of --archive; false (said) when it cannot be.
  bool OpenTheArchive();
  // The frames of the range asked for, as a report and CSV (and followed
  // with --follow): written to a private log that is loaded as any log.
  void ReadArchive();
  // What a run that added to the archive says: how many frames went in.
  void SummarizeArchive();
  // The line that says it, for logs and live sessions alike.
  void SummarizeAdded(const ArchiveAdded& added, std::uint64_t already_there);
  // Feeds the station log (and, first, the station's logs that lag) into
  // the archive when a try is due; says when it fails and when it works
  // again. last: the session ends, so the reason of a failure is a problem.
  void FeedArchive(JournalFeed& feed, const StationLog& station, bool last);
  // Opens the outbox and starts sending on; false (said) when it cannot.
  bool StartForwarding();
  // Queues a frame just kept for the servers, if it is one to send on.
  void Forward(const LiveStation::Appended& frame);
  // Says what the sending on had to tell since the last call.
  void TellForwarding();
  // Whether frames are sent on; its counts for the status line ("; ..."),
  // its end (a post under way cut short), and its line of the summary.
  [[nodiscard]] bool Forwarding() const;
  [[nodiscard]] std::string ForwardingCounts() const;
  void StopForwarding();
  void SummarizeForwarding();
  // Sends on the frames of the logs (--forward-replays LOG): registers the
  // sink that queues them; false (said) when the outbox cannot be used.
  bool ForwardLogs();
  // Waits until the servers took what the logs queued (or every server
  // fails, or the command is stopped), and says how it went.
  void FinishForwardingLogs();
  // Says a limit violation's onset, change or clear on standard error.
  void SayLimit(const LimitNotice& notice);
  // The name of a log in messages: the archive for its private log.
  [[nodiscard]] const std::string& Shown(const std::string& log) const {
    return !m_archive_log.empty() && log == m_archive_log ? m_archive_shown : log;
  }
  // Standard input or a named pipe: read as lines arrive; following it is
  // reading it to its end.
  [[nodiscard]] bool IsStream(const std::string& log) const;
  bool WriteCsvOut(const Pass& state);
  // The CSV of a log streamed to --csv (a file, or standard output) after
  // its load: put in place, or said why not, as WriteCsvOut says it.
  void FinishStreamedCsv(StreamedCsv& csv, AtomicFile& file, int out_error, bool complete);
  // The rows of a followed log, to standard output or the CSV file this
  // command wrote; false (said) when they could not be written.
  bool WriteFollowedRows(std::string_view rows);
  // Tries again the rows that a full disk kept out of a live session's CSV
  // file; false (said) when they can no longer be added to it.
  bool WriteWaitingRows();
  // Says why rows could not be added to the CSV file.
  void RowsRefused(const Appended& appended);
  // Whether the CSV is one for the whole run, every log's rows under its
  // one header, numbered on: a feed on standard output, and a live
  // session's CSV file across its days.
  [[nodiscard]] bool OneCsvForTheRun() const { return m_options.csv_path == "-" || m_options.Live(); }
  [[nodiscard]] bool ReportToStandardOutput() const { return m_options.report_path == "-"; }
  std::ostream& SummaryStream() {
    return m_options.csv_path == "-" || m_options.json_path == "-" || ReportToStandardOutput() ? m_err : m_out;
  }
  [[nodiscard]] bool LogColumn() const { return m_options.merge; }
  // The CSV's selection: every frame and channel, and the limit columns.
  [[nodiscard]] CsvSelection CsvLimits() const {
    CsvSelection selection;
    if (m_limits) selection.limits = &*m_limits;
    return selection;
  }
  [[nodiscard]] bool WritesReport(const std::string& log) const {
    return m_options.settings.write_report && (log != "-" || m_options.report_path);
  }

  const Options& m_options;
  std::ostream& m_out;
  std::ostream& m_err;
  int m_stdin_fd;
  int m_stdout_fd;
  const TlmWorld& m_world;
  bool m_failed = false;
  OutputPlan m_plan;
  std::vector<std::string> m_report_claimants;  // per log: the log that has its report name first, or empty
  FileId m_csv_id;  // the CSV file this command wrote
  // Whether the CSV still takes rows (a failed write ends it for the run).
  bool m_csv_open = false;
  // The CSV rows of streamed and followed logs.
  CsvRowWriter m_rows{[this](std::string_view piece) { return m_csv_open = WriteFollowedRows(piece); }, LogColumn()};
  // The run's sinks, registered once: the loads of logs that stream their
  // rows, and followed logs, take them.
  FrameSinks m_sinks;
  bool m_stdin_closed = false;
  bool m_output_closed = false;  // standard output's reader went away
  // A live session's CSV rows that the disk did not take yet.
  std::string m_waiting_rows;
  std::string m_rows_problem;  // why, while they wait
  // The archive of --archive, and what adds a load's frames to it.
  std::unique_ptr<Archive> m_archive;
  std::string m_archive_shown;  // as messages name it
  std::optional<ArchiveSink> m_archive_sink;
  // The sinks of a load whose rows are not streamed: the archive's alone.
  FrameSinks m_archive_sinks;
  // The private log a read of the archive is written to, while there is one.
  std::string m_archive_log;
  ArchiveLines m_archive_lines;
  // A live session's feed of the archive: when to try again after a failure.
  RetryPause m_feed_pause;
  std::time_t m_next_feed = 0;
  // --json: the feed, and the file it is written to (none for standard output).
  std::optional<JsonFeed> m_json;
  AtomicFile m_json_file;
  bool m_json_failed = false;
  // Opens the JSON feed's file, or readies standard output; false (said) when it cannot.
  bool StartJson();
  // Hands lines of the feed to standard output or its file.
  bool WriteJson(std::string_view lines);
  // Puts the JSON file in place, or says why not.
  void FinishJson();
#ifdef NEVO_WITH_ARCHIVE
  // Sending on to SiDS servers (--forward), and the sink that queues the
  // frames of logs.
  std::unique_ptr<Forwarder> m_forwarder;
  std::optional<ForwardSink> m_forward_sink;
#endif
  bool m_queue_failed = false;  // a frame could not be queued: said once
  std::string m_feed_problem;  // why the archive lags, while it does
  // The limits of --limits, and the sink that says each violation.
  std::optional<Limits> m_limits;
  std::optional<LimitSink> m_limit_sink;
};

// The most bytes of rows that wait for a live session's CSV file: more
// than the frames that wait for the station log.
constexpr std::size_t kMaxWaitingRows = 32 << 20;

bool TlmRun::OutputClosedByReader(int error) {
  if (error == EPIPE && !m_output_closed) {
    m_output_closed = true;
    RequestTlmStop();
  }
  return m_output_closed;
}

void TlmRun::PlanOutputs() {
  for (const std::string& log : m_options.logs) {
    if (log != "-") {
      m_plan.Protect(log, "a log of this command (" + log + ")");
      continue;
    }
    // Looked at before anything is opened, which could take its number.
    FileStatus info;
    if (const int error = platform::StatusOfOpenFile(m_stdin_fd, info); error != 0) {
      m_stdin_closed = error == EBADF;
    } else if (info.kind == PathKind::kRegular) {
      m_plan.Protect(info.id, "the log read from standard input");
    }
  }
  for (std::size_t i = 0; i < m_options.logs.size(); ++i) {
    const std::string& log = m_options.logs[i];
    m_report_claimants.push_back(
        WritesReport(log) && !ReportToStandardOutput() ? m_plan.ClaimReport(m_options.report_path.value_or(ReportPathFor(log)), log, i) : "");
  }
}

bool TlmRun::CsvTargetIsFree() {
  if (!m_options.csv_path || *m_options.csv_path == "-") return true;
  const std::string& csv = *m_options.csv_path;
  const OutputPlan::CsvVerdict target = m_plan.CsvTarget(csv);
  if (target.verdict == OutputPlan::Verdict::kFree || (target.verdict == OutputPlan::Verdict::kAsk && m_options.force)) {
    return true;
  }
  Problem("", csv + ": the CSV file is not written: " + target.why + ".");
  return false;
}

LoadSettings TlmRun::SettingsFor(std::size_t index) {
  const std::string& log = m_options.logs[index];
  LoadSettings settings = ReportSettings();
  if (!m_report_claimants[index].empty()) {
    const std::string report = m_options.report_path.value_or(ReportPathFor(log));
    Problem(log, "No report was written: " + report + " is the report of " + m_report_claimants[index] +
                     ", written by this command.");
    settings.write_report = false;
  }
  return settings;
}

void TlmRun::Summarize(const std::string& log, std::uint64_t frames, std::uint64_t sensor, std::uint64_t analog,
                       const std::string& report, std::uint64_t reloads) {
  if (m_output_closed) return;
  errno = 0;
  SummaryStream() << Shown(log) << ": " << frames << " frames (" << sensor << " sensor, " << analog << " analog)";
  if (log == m_archive_log && !log.empty()) {
    SummaryStream() << ", " << m_archive_lines.also_heard << " also heard by others";
  }
  SummaryStream() << " -> " << (report.empty() ? "no report" : report);
  if (reloads != 0) SummaryStream() << " (the log was loaded anew " << reloads << (reloads == 1 ? " time)" : " times)");
  SummaryStream() << "\n";
  if (!SummaryStream()) OutputClosedByReader(errno);
}

void TlmRun::TellProblems(const std::string& log, const Problems& problems) {
  for (const nevo::Problem& problem : problems.All()) {
    if (!problem.IsWarning()) Problem(log, problem.text);
  }
  for (const nevo::Problem& problem : problems.All()) {
    if (problem.IsWarning()) Warning(log, problem.text);
  }
}

void TlmRun::Tell(const std::string& log, const LoadOutcome& outcome) {
  if (outcome.complete) {
    Summarize(log, outcome.frames, outcome.sensor_frames, outcome.analog_frames,
              outcome.report_written ? outcome.report_path : std::string());
  }
  TellProblems(log, outcome.problems);
  if (outcome.report_written && !ReportToStandardOutput()) m_plan.Protect(outcome.report_id, "the report of " + log);
}

void TlmRun::LoadOne(std::size_t index) {
  const std::string& log = m_options.logs[index];
  if (log == "-" && m_stdin_closed) {
    Problem(log, "Cannot read the log: standard input is closed.");
    return;
  }
  LoadSettings settings = SettingsFor(index);
  Pass state;
  InitChannels(state.Channels);
  // Standard input and pipes stream: with the CSV on standard output each
  // line's row goes out as soon as the line is decoded.
  FileStatus info;
  const bool stream = log == "-" ? platform::StatusOfOpenFile(m_stdin_fd, info) == 0 && info.kind != PathKind::kRegular
                                 : platform::StatusOfPath(log, true, info) == 0 && info.kind == PathKind::kPipe;
  const bool feed = stream && m_options.csv_path == "-";
  settings.sinks = m_archive_sinks;
  // Each frame goes to the report, the CSV and the archive as it is
  // decoded, and is let go of: a log of any size takes the memory of the
  // blocks on their way.
  settings.keep_frames = false;
  if (feed) {
    const std::string header = CsvHeader(state.Channels, LogColumn(), CsvLimits());
    if (!WriteFollowedRows(header)) return;
    m_rows.NumberFrom(1);
    settings.sinks = m_sinks;
  }
  // Otherwise the CSV goes out as the frames come, to a file put in place
  // only after a complete load; a CSV of part of a log would pass for all
  // of it. A failure is said after the log's own lines, as it comes.
  AtomicFile file;
  int out_error = 0;
  std::optional<StreamedCsv> csv;
  if (m_options.csv_path && !feed) {
    const bool to_file = *m_options.csv_path != "-";
    const bool opened = !to_file || file.Open(*m_options.csv_path, CsvReplaceRules(m_plan.Protected(), m_options.force));
    csv.emplace(CsvHeader(state.Channels, LogColumn(), CsvLimits()), [this, &file, &out_error, to_file, opened](std::string_view piece) {
      if (to_file) return opened && file.Write(piece);
      errno = 0;
      m_out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      if (!m_out) out_error = errno;
      return static_cast<bool>(m_out);
    });
    if (m_limits) csv->UseLimits(&*m_limits);
    if (opened) settings.sinks.Register(&csv->Rows());
  }
  const LoadOutcome outcome =
      log == "-" ? LoadTelemetryDescriptor(state, m_stdin_fd, settings) : LoadTelemetryFile(state, log, settings);
  Tell(log, outcome);
  if (csv) FinishStreamedCsv(*csv, file, out_error, outcome.complete);
}

void TlmRun::FinishStreamedCsv(StreamedCsv& csv, AtomicFile& file, int out_error, bool complete) {
  const std::string& path = *m_options.csv_path;
  if (path != "-") {
    if (!complete) {
      file.Discard();
      return;
    }
    const bool stopped = g_stop_requested;
    if (stopped || !csv.Flush() || !file.Commit()) {
      Problem("", path + ": the CSV file is not written: " + (stopped ? "the writing was interrupted" : file.Error()) + ".");
      file.Discard();
      return;
    }
    m_csv_id = file.CommittedId();
    return;
  }
  if (!complete) {
    if (csv.PiecesOut()) {
      Problem("", std::string("the CSV on standard output is cut short: ") +
                      (g_stop_requested ? "the command was interrupted." : "the log was not read to its end."));
    }
    return;
  }
  if (csv.Flush()) {
    errno = 0;
    if (!m_out.flush()) out_error = errno;
  }
  if (!m_out && !OutputClosedByReader(out_error)) {
    Problem("", std::string("cannot write the CSV to standard output: ") + std::strerror(out_error ? out_error : EIO) + ".");
  }
}

void TlmRun::LoadMerged() {
  std::vector<bool> reports;
  LoadSettings settings;
  for (std::size_t i = 0; i < m_options.logs.size(); ++i) {
    settings = SettingsFor(i);
    reports.push_back(settings.write_report);
  }
  settings.write_report = m_options.settings.write_report;
  settings.sinks = m_archive_sinks;
  Pass state;
  InitChannels(state.Channels);
  // Logs each in time order are merged as they are decoded, the CSV's rows
  // going to their file as they come, in the memory of the blocks on their
  // way. What is written is what the merge in memory writes, byte for byte:
  // so nothing may go to standard output on the way. A report or CSV there
  // comes after the logs' messages; a JSON feed there comes after the
  // limits' messages, and when its reader goes away the command stops,
  // which would cut the logs' loads short.
  const bool may_stream = !ReportToStandardOutput() && m_options.csv_path != "-" && m_options.json_path != "-" &&
                          !m_world.merge_in_memory;
  AtomicFile file;
  int out_error = 0;
  std::optional<StreamedCsv> csv;
  std::optional<MergeOutcome> streamed;
  if (may_stream) {
    LoadSettings stream_settings = settings;
    if (m_options.csv_path) {
      const bool opened = file.Open(*m_options.csv_path, CsvReplaceRules(m_plan.Protected(), m_options.force));
      csv.emplace(CsvHeader(state.Channels, LogColumn(), CsvLimits()),
                  [&file, opened](std::string_view piece) { return opened && file.Write(piece); }, LogColumn());
      if (m_limits) csv->UseLimits(&*m_limits);
      if (opened) stream_settings.sinks.Register(&csv->Rows());
    }
    streamed = StreamTelemetryFiles(state, m_options.logs, stream_settings, reports);
    if (!streamed && csv) {
      file.Discard();
      csv.reset();
    }
  }
  if (m_world.merge_streamed != nullptr) *m_world.merge_streamed = streamed.has_value();
  const MergeOutcome merge = streamed ? std::move(*streamed) : LoadTelemetryFiles(state, m_options.logs, settings, reports);
  if (!merge.logs.empty() && merge.logs.front().problems.Has(ProblemKind::kTooManyLogs)) {
    TellProblems("", merge.logs.front().problems);
    return;
  }
  for (std::size_t i = 0; i < merge.logs.size(); ++i) Tell(m_options.logs[i], merge.logs[i]);
  const bool complete = merge.frames_replaced && merge.logs.size() == m_options.logs.size() &&
                        std::all_of(merge.logs.begin(), merge.logs.end(), [](const LoadOutcome& log) {
                          return log.complete || !log.frames_replaced;
                        });
  if (!complete) {
    if (csv) FinishStreamedCsv(*csv, file, out_error, false);
    return;
  }
  SummaryStream() << "merged: " << state.FrameCount().value_or(0) << " frames ("
                  << state.SensorFrameCount().value_or(0) << " sensor, " << state.AnalogFrameCount()
                  << " analog) from " << state.LogFileNames.size()
                  << (state.LogFileNames.size() == 1 ? " log" : " logs") << ", "
                  << (merge.by_reception_time ? "in order of reception time" : "log by log") << ", "
                  << state.DuplicateFrameCount << (state.DuplicateFrameCount == 1 ? " duplicate" : " duplicates")
                  << " left out\n";
  if (csv) {
    FinishStreamedCsv(*csv, file, out_error, true);
  } else if (m_options.csv_path) {
    WriteCsvOut(state);
  }
}

bool TlmRun::WriteCsvOut(const Pass& state) {
  const std::string& path = *m_options.csv_path;
  if (path == "-") {
    bool stopped = false;
    int error = 0;
    const bool written = WriteCsv(
        state,
        [&](std::string_view piece) {
          stopped = g_stop_requested;
          errno = 0;
          if (!stopped) m_out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
          error = errno;
          return !stopped && static_cast<bool>(m_out);
        },
        LogColumn(), CsvLimits());
    if (written) {
      errno = 0;
      if (!m_out.flush()) error = errno;
    }
    if (stopped) {
      Problem("", "the CSV on standard output is cut short: the command was interrupted.");
      return false;
    }
    if (!m_out && !OutputClosedByReader(error)) {
      Problem("", std::string("cannot write the CSV to standard output: ") + std::strerror(error ? error : EIO) + ".");
    }
    return static_cast<bool>(m_out);
  }
  const CsvFileRules rules{m_options.force, m_plan.Protected(), LogColumn(), [] { return !g_stop_requested; },
                           CsvLimits()};
  if (const std::optional<nevo::Problem> problem = WriteCsvFile(state, path, rules, &m_csv_id)) {
    Problem("", path + ": the CSV file is not written: " + problem->text + ".");
    return false;
  }
  return true;
}

bool TlmRun::WriteFollowedRows(std::string_view rows) {
  if (m_options.csv_path == "-") {
    // A live feed: every row goes out at once.
    errno = 0;
    m_out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    if (!m_out.flush()) {
      if (OutputClosedByReader(errno)) return false;
      Problem("", std::string("cannot write the CSV to standard output: ") + std::strerror(errno ? errno : EIO) + ".");
      return false;
    }
    return true;
  }
  if (m_options.Live()) {
    // A full disk does not end a live session's CSV: its rows wait.
    if (m_waiting_rows.size() + rows.size() > kMaxWaitingRows) {
      Problem("", *m_options.csv_path + ": " + m_rows_problem + "; no more rows are added.");
      m_waiting_rows.clear();
      return false;
    }
    m_waiting_rows.append(rows);
    return WriteWaitingRows();
  }
  // Rows go to the CSV file this command wrote, and to nothing else.
  const Appended appended = AppendToSameFile(*m_options.csv_path, m_csv_id, rows);
  if (!appended.Done()) RowsRefused(appended);
  return appended.Done();
}

void TlmRun::RowsRefused(const Appended& appended) {
  using Outcome = Appended::Outcome;
  Problem("", *m_options.csv_path + ": " +
                  (appended.outcome == Outcome::kNotTheSameFile
                       ? "it is no longer the file this command wrote; no more rows are added"
                   : appended.outcome == Outcome::kMadeReadOnly ? "it was made read-only; no more rows are added"
                                                                 : std::strerror(appended.error)) +
                  ".");
}

bool TlmRun::WriteWaitingRows() {
  if (m_waiting_rows.empty()) return true;
  const Appended appended = AppendToSameFile(*m_options.csv_path, m_csv_id, m_waiting_rows);
  if (appended.Done()) {
    if (!m_rows_problem.empty()) Warning(*m_options.csv_path, "the CSV file takes rows again; those that waited are in it.");
    m_rows_problem.clear();
    m_waiting_rows.clear();
    return true;
  }
  if (appended.outcome != Appended::Outcome::kFailed) {
    RowsRefused(appended);
    m_waiting_rows.clear();
    return false;
  }
  if (m_rows_problem.empty()) {
    Warning(*m_options.csv_path, std::string("the CSV file cannot be added to (") + std::strerror(appended.error) +
                                     "); its rows wait in memory and are written once it takes them.");
  }
  m_rows_problem = std::strerror(appended.error);
  return true;
}

void TlmRun::Follow(const std::string& log, const std::function<bool(bool more)>& wait) {
  LoadSettings settings = !m_options.logs.empty() ? SettingsFor(0) : m_options.ArchiveRead() ? ReadSettings() : BaseSettings();
  settings.complete_lines_only = true;
  settings.station_day = m_options.Live() && DailyStationLog();
  settings.sinks = m_csv_open ? m_sinks : m_archive_sinks;
  // What a load of the log from its start tells, at first and again when
  // the log shrank or was rewritten; false when following cannot go on.
  const auto loaded = [&](const LoadOutcome& outcome) {
    // A log that is still empty is waited for.
    if (!outcome.Empty()) {
      TellProblems(log, outcome.problems);
    } else {
      for (const nevo::Problem& problem : outcome.problems.All()) {
        if (problem.IsWarning()) Warning(log, problem.text);
      }
    }
    return outcome.frames_replaced && outcome.complete;
  };
  Pass state;
  InitChannels(state.Channels);
  const LoadOutcome first = LogFollower::LoadFirst(state, log, settings);
  if (!loaded(first)) return;
  LogFollower follower(state, log, settings, first);
  // A live station loses nothing to a full disk: the report's blocks wait.
  if (m_options.Live()) follower.KeepUnwrittenBlocks();
  bool reporting = follower.Reporting();
  std::uint64_t reloads = 0;
  bool more = false;
  const auto pause = [](bool more) {
    if (!more) {
      platform::Pause(200);  // a signal ends it early
    }
    return !g_stop_requested;
  };
  // Once following is to end (a stop, or the end of a station log's day),
  // the log is looked at until nothing more is there: every frame it holds
  // by then is in the report and the CSV.
  bool ending = false;
  for (;;) {
    ending = ending || g_stop_requested || !(wait ? wait(more) : pause(more));
    const LogFollower::Step step = follower.Poll();
    more = step.more;
    if (step.change == LogFollower::Change::kRestart) {
      for (const nevo::Problem& problem : step.problems.All()) Warning(log, problem.text + " It is loaded anew.");
      ++reloads;
      if (!loaded(follower.Restart(settings))) return;
      reporting = follower.Reporting();
      more = false;
    } else {
      TellProblems(log, step.problems);
      reporting = reporting && follower.Reporting();
      if (step.change == LogFollower::Change::kStopped) break;
    }
    if (ending && !more) break;
  }
  Problems last;
  follower.WriteWaitingBlocks(last);
  TellProblems(log, last);
  reporting = reporting && follower.Reporting();
  Summarize(log, state.FrameCount().value_or(0), state.SensorFrameCount().value_or(0), state.AnalogFrameCount(),
            reporting ? follower.ReportPath() : std::string(), reloads);
}

LoadSettings TlmRun::BaseSettings() {
  LoadSettings settings = m_options.settings;
  settings.pipes_allowed = true;
  settings.plan = &m_plan;
  settings.progress = [](const LoadProgress&) { return !g_stop_requested.load(); };
  return settings;
}

void TlmRun::Live() {
  LiveSettings live;
  live.source = &m_options.LiveSource();
  AddressProblem problem;  // none: the options were checked
  live.address = *ParseSourceAddress(*live.source, m_options.LiveAddress(), m_options.baud, problem);
  live.sources = m_options.sources;
  live.login = m_options.login;
  live.network_idle_seconds = m_world.network_idle_seconds;
  StationLog station = DailyStationLog() ? StationLog::Daily(m_options.station_log.value_or(std::string()))
                                         : StationLog::Fixed(*m_options.station_log);
  // One receiver per folder of station logs: a second one would write every frame twice.
  ReceiverLock lock;
  if (const std::optional<nevo::Problem> problem = lock.Take(station.Folder())) {
    Problem(problem->file, problem->text + ".");
    return;
  }
  const std::function<std::time_t()>& now = m_world.clock;
  LiveStation session(
      live, station, [this](const std::string& text) { m_err << Priority(6) << "nevo-tlm: " << text << "\n"; }, now);
  // The archive is fed from the station log, which stays the journal.
  std::optional<JournalFeed> feed;
  if (m_archive) {
    feed.emplace(*m_archive, m_options.station.value_or(""),
                 live.source->CarriesEveryStation() ? ReceptionOrigin::kNetwork : ReceptionOrigin::kModem,
                 LeadingNumber(m_options.settings.correction_text));
  }
  if (!m_options.forward.empty() && !StartForwarding()) return;
  if (feed || Forwarding()) {
    session.OnAppended([&](const LiveStation::Appended& frame) {
      if (feed) feed->NoteSender(frame.when, frame.line, frame.source, frame.path);
      if (Forwarding()) Forward(frame);
    });
  }
  // The service's status line: how reception goes, once a second when it changed.
  ServiceStatus status(m_world.notify_socket);
  const auto say_status = [&] {
    if (m_world.notify_socket.empty()) return;
    const std::uint64_t kept = session.Receiver().Kept();
    std::string line = (session.Connected() ? "Receiving from " : "Waiting for ") + session.Peer() + ": " +
                       std::to_string(kept) + (kept == 1 ? " frame" : " frames");
    if (feed) line += "; " + std::to_string(feed->Added().receptions) + " added to the archive";
    line += ForwardingCounts();
    status.Say(line);
  };
  bool first_day = true;
  while (!g_stop_requested) {
    if (const std::optional<nevo::Problem> problem = station.Open(now())) {
      if (first_day) {
        Problem(problem->file, "the station log cannot be written: " + problem->text + ".");
        break;
      }
      // A new day's log that cannot be made yet (a full disk): reception
      // goes on, the frames wait, and the log is tried again.
      session.Wait(1000);
      continue;
    }
    first_day = false;
    // Today's log; a new day ends its following and starts the next log's.
    const std::string path = station.Path();
    m_plan.Protect(path, "the station log (" + path + ")");
    // Held open from now on, the log's frames reach the archive even when
    // it is renamed or removed before the first of them is fed.
    if (feed) feed->Hold(path);
    Follow(path, [&](bool more) {
      if (g_stop_requested) {
        session.WriteNow();
        return false;
      }
      if (more) return true;
      session.Wait(1000);
      if (!WriteWaitingRows()) m_csv_open = false;
      if (feed) FeedArchive(*feed, station, false);
      TellForwarding();
      say_status();
      return !g_stop_requested && station.PathFor(now()) == path;
    });
  }
  session.WriteNow();
  if (feed) FeedArchive(*feed, station, true);
  // A post under way is cut short: its frame waits in the outbox for the next start.
  StopForwarding();
  TellForwarding();
  say_status();
  if (!m_waiting_rows.empty() && WriteWaitingRows() && !m_waiting_rows.empty()) {
    Problem("", *m_options.csv_path + ": the CSV file lacks the rows of the last frames: " + m_rows_problem + ".");
  }
  if (session.Unwritten() != 0 || session.Lost() != 0) {
    Problem(station.Path(), std::to_string(session.Unwritten() + session.Lost()) +
                                " frames heard could not be written to the station log: " +
                                (session.WriteProblem().empty() ? "too many waited" : session.WriteProblem()) + ".");
  }
  const PacketReceiver& receiver = session.Receiver();
  SummaryStream() << "received: " << receiver.Kept() << (receiver.Kept() == 1 ? " frame" : " frames") << " from "
                  << session.Peer() << ", " << receiver.IgnoredText() << "\n";
  if (feed) SummarizeAdded(feed->Added(), feed->AlreadyThere());
  SummarizeForwarding();
}

bool TlmRun::StartJson() {
  m_json.emplace([this](std::string_view lines) { return WriteJson(lines); }, m_options.station.value_or(""));
  if (*m_options.json_path == "-") return true;
  const std::string& path = *m_options.json_path;
  ReplaceRules rules;
  rules.protect = &m_plan.Protected();
  // A file of another kind is replaced only when asked: a feed begins with an object.
  rules.existing = [force = m_options.force](const std::string& target, const PathInfo& info, std::string& why) {
    if (force || info.size == 0) return true;
    // A regular file (the rule is asked of no other kind): its first bytes.
    constexpr std::string_view kStart = "{\"frame\":";
    std::string start(kStart.size(), '\0');
    std::ifstream file(target, std::ios::binary);
    if (file.read(start.data(), static_cast<std::streamsize>(start.size())) && start == kStart) return true;
    why = "it is not a JSON feed of this program; --force replaces it";
    return false;
  };
  if (!m_json_file.Open(path, rules)) {
    Problem("", path + ": the JSON feed is not written: " + m_json_file.Error() + ".");
    return false;
  }
  return true;
}

bool TlmRun::WriteJson(std::string_view lines) {
  if (m_json_failed) return false;
  if (*m_options.json_path != "-") {
    if (m_json_file.Write(lines)) return true;
    m_json_failed = true;
    return false;
  }
  // A live feed: every line goes out at once.
  errno = 0;
  m_out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  if (m_out.flush()) return true;
  m_json_failed = true;
  if (!OutputClosedByReader(errno)) {
    Problem("", std::string("cannot write the JSON feed to standard output: ") + std::strerror(errno ? errno : EIO) + ".");
  }
  return false;
}

void TlmRun::FinishJson() {
  if (!m_json || *m_options.json_path == "-") return;
  const std::string& path = *m_options.json_path;
  if (m_json_failed || g_stop_requested) {
    const std::string why = m_json_failed ? m_json_file.Error() : "the command was interrupted";
    m_json_file.Discard();
    Problem("", path + ": the JSON feed is not written: " + why + ".");
    return;
  }
  if (!m_json_file.Commit()) Problem("", path + ": the JSON feed is not written: " + m_json_file.Error() + ".");
}

#ifdef NEVO_WITH_ARCHIVE
bool TlmRun::Forwarding() const { return m_forwarder != nullptr; }

std::string TlmRun::ForwardingCounts() const { return m_forwarder ? "; " + m_forwarder->CountsText() : std::string(); }

void TlmRun::StopForwarding() {
  if (m_forwarder) m_forwarder->Stop();
}

void TlmRun::SummarizeForwarding() {
  if (!m_forwarder) return;
  std::string targets;
  for (const std::string& url : m_options.forward) targets += (targets.empty() ? "" : ", ") + ShownUrl(url);
  SummaryStream() << "forward: " << m_forwarder->CountsText() << " -> " << targets << "\n";
}

bool TlmRun::StartForwarding() {
  const bool own_file = m_options.archive && !m_options.archive->empty() && !IsServerArchive(*m_options.archive);
  const std::string path = own_file ? *m_options.archive : DefaultArchivePath();
  if (path.empty()) {
    Problem("", "--forward keeps its outbox in the station's archive file: neither XDG_DATA_HOME nor HOME is set.");
    return false;
  }
  ForwardSettings settings;
  settings.targets = m_options.forward;
  settings.station.call = *m_options.station;
  settings.station.norad_id = *m_options.norad_id;
  settings.station.version = kVersion;
  if (m_options.latitude && m_options.longitude) {
    settings.station.latitude = *m_options.latitude;
    settings.station.longitude = *m_options.longitude;
  } else if (const auto place = LocatorPlace(*m_options.locator)) {
    settings.station.latitude = place->first;
    settings.station.longitude = place->second;
  }
  ChannelTable channels;
  InitChannels(channels);
  nevo::Problem problem{};
  const std::function<std::time_t()> clock = m_world.clock;
  m_forwarder = Forwarder::Open(
      path, channels, settings, [clock] { return ReceptionMilliseconds(clock()); }, problem);
  if (!m_forwarder) {
    Problem(path, "the outbox of frames to send on cannot be used: " + Ended(problem.text));
    return false;
  }
  m_plan.Protect(path, "the outbox (" + path + ")");
  m_forwarder->Start();
  return true;
}

void TlmRun::Forward(const LiveStation::Appended& frame) {
  std::string rebuilt;
  std::string_view ax25 = frame.frame;
  if (ax25.empty()) {
    // From the network: sent on by the stations that heard it, unless asked.
    if (!m_options.forward_replays) return;
    rebuilt = Ax25FromMonitor(frame.source, frame.path, frame.line);
    if (rebuilt.empty()) return;
    ax25 = rebuilt;
  }
  if (const std::optional<nevo::Problem> problem = m_forwarder->Queue(frame.heard_ms, ax25)) {
    if (!m_queue_failed) {
      Warning(m_forwarder->Where(), "frames cannot be queued to be sent on (" + problem->text +
                                        "); the station log keeps them.");
    }
    m_queue_failed = true;
    return;
  }
  m_queue_failed = false;
}

void TlmRun::TellForwarding() {
  if (!m_forwarder) return;
  for (const Forwarder::Note& note : m_forwarder->TakeNotes()) {
    if (note.warning) {
      Warning("", note.text);
    } else {
      m_err << Priority(5) << "nevo-tlm: " << note.text << "\n";
    }
  }
}

bool TlmRun::ForwardLogs() {
  if (!StartForwarding()) return false;
  m_forward_sink.emplace(*m_forwarder);
  m_sinks.Register(&*m_forward_sink);
  m_archive_sinks.Register(&*m_forward_sink);
  return true;
}

void TlmRun::FinishForwardingLogs() {
  if (!m_forward_sink) return;
  const ForwardSink& sink = *m_forward_sink;
  if (sink.Failure()) {
    Problem(m_forwarder->Where(), "frames cannot be queued to be sent on: " + Ended(sink.Failure()->text));
  }
  if (sink.Unsendable() != 0) {
    Warning("", std::to_string(sink.Unsendable()) + (sink.Unsendable() == 1 ? " frame was" : " frames were") +
                    " not sent on: only a line that names its moment and its sender (CALL>DEST:) can be sent as heard.");
  }
  while (m_forwarder->Waiting() != 0 && !m_forwarder->AllFailing() && !g_stop_requested) {
    TellForwarding();
    platform::Pause(100);
  }
  m_forwarder->Stop();
  TellForwarding();
  if (m_forwarder->Waiting() != 0) {
    Warning(m_forwarder->Where(), std::to_string(m_forwarder->Waiting()) +
                                      " frames wait in the outbox; the next run that sends on to the same servers sends them.");
  }
  SummarizeForwarding();
}
#else
// A build without forwarding (the Windows build) refuses --forward as a
// usage error: there is never anything to send on.
bool TlmRun::ForwardLogs() { return false; }
void TlmRun::FinishForwardingLogs() {}
bool TlmRun::Forwarding() const { return false; }
std::string TlmRun::ForwardingCounts() const { return {}; }
void TlmRun::StopForwarding() {}
void TlmRun::SummarizeForwarding() {}
bool TlmRun::StartForwarding() { return false; }
void TlmRun::Forward(const LiveStation::Appended&) {}
void TlmRun::TellForwarding() {}
#endif

bool TlmRun::OpenTheArchive() {
  const std::string target = m_options.archive->empty() ? DefaultArchivePath() : *m_options.archive;
  m_archive_shown = ShownArchiveTarget(target);
  ChannelTable channels;
  InitChannels(channels);
  nevo::Problem problem{};
  m_archive = OpenArchive(target, channels, problem);
  if (!m_archive) {
    Problem(m_archive_shown, "the archive cannot be used: " + Ended(problem.text));
    return false;
  }
  if (!IsServerArchive(target)) m_plan.Protect(target, "the archive (" + target + ")");
  return true;
}

LoadSettings TlmRun::ReportSettings() {
  LoadSettings settings = BaseSettings();
  if (ReportToStandardOutput()) {
    settings.report_path = "standard output";
    settings.report_fd = m_stdout_fd;
  } else if (m_options.report_path) {
    settings.report_path = *m_options.report_path;
  }
  settings.report_over_any_file = m_options.force;
  return settings;
}

LoadSettings TlmRun::ReadSettings() {
  LoadSettings settings = ReportSettings();
  settings.write_report = m_options.settings.write_report && m_options.report_path.has_value();
  return settings;
}

void TlmRun::ReadArchive() {
  const auto now = static_cast<std::int64_t>(m_world.clock());
  ArchiveRange range;
  if (m_options.from) range.from = ParseRangeBound(*m_options.from, false, now);
  if (m_options.to) range.to = ParseRangeBound(*m_options.to, true, now);
  range.sources = m_options.sources;
  if (m_options.station) range.stations = {*m_options.station};
  // A private folder for the log the range is written to: loaded, or
  // followed as the archive grows, as any log is, so that report and CSV
  // are those of a station log holding the same lines.
  std::string folder = platform::TemporaryFolder() + "/nevo-tlm-XXXXXX";
  if (!platform::MakeUniqueFolder(folder)) {
    Problem(m_archive_shown, std::string("cannot make a folder for the frames read: ") + std::strerror(errno) + ".");
    return;
  }
  m_archive_log = folder + "/archive.txt";
  const int fd = platform::OpenFile(m_archive_log, platform::kOpenWrite | platform::kOpenCreate |
                                                     platform::kOpenExclusive | platform::kOpenPrivate);
  std::optional<nevo::Problem> problem;
  if (fd < 0) {
    problem = nevo::Problem{ProblemKind::kArchiveNotRead, std::strerror(errno), 0, m_archive_log, 0};
  } else {
    problem = WriteArchiveLines(*m_archive, range, fd, m_archive_lines);
    platform::CloseFile(fd);
  }
  if (problem) {
    Problem(m_archive_log, "the archive cannot be read: " + Ended(problem->text));
  } else if (m_archive_lines.last_id == 0 && !m_options.follow) {
    Problem(m_archive_log, "no frame of the archive was first heard in this range; nothing is written.");
  } else if (m_options.follow) {
    // A range without an end takes the frames added from now on.
    const bool open_end = !range.to;
    Follow(m_archive_log, [&](bool more) {
      if (more) return true;
      platform::Pause(1000);  // a signal ends it early
      if (g_stop_requested) return false;
      if (!open_end || !m_archive->Changed()) return true;
      ArchiveRange added = range;
      added.after_id = m_archive_lines.last_id;
      const int log = platform::OpenFile(m_archive_log, platform::kOpenWrite | platform::kOpenAppend);
      std::optional<nevo::Problem> failed =
          log < 0 ? nevo::Problem{ProblemKind::kArchiveNotRead, std::strerror(errno), 0, m_archive_log, 0}
                  : WriteArchiveLines(*m_archive, added, log, m_archive_lines);
      if (log >= 0) platform::CloseFile(log);
      if (failed) Warning(m_archive_log, "the archive cannot be read (" + failed->text + "); it is tried again.");
      return true;
    });
  } else {
    LoadSettings settings = ReadSettings();
    Pass state;
    InitChannels(state.Channels);
    const LoadOutcome outcome = LoadTelemetryFile(state, m_archive_log, settings);
    Tell(m_archive_log, outcome);
    if (m_options.csv_path && outcome.complete) WriteCsvOut(state);
  }
  platform::RemoveFile(m_archive_log);
  platform::RemoveFolder(folder);
}

void TlmRun::SummarizeAdded(const ArchiveAdded& added, std::uint64_t already_there) {
  SummaryStream() << "archive: " << added.receptions << (added.receptions == 1 ? " frame" : " frames")
                  << " added, " << added.receptions - added.frames << " also heard by others, " << already_there
                  << " there already -> " << m_archive_shown << "\n";
}

void TlmRun::SummarizeArchive() {
  if (!m_archive_sink || m_output_closed) return;
  const ArchiveSink& sink = *m_archive_sink;
  if (sink.Failure()) {
    Problem(m_archive_shown, "the frames could not all be added to the archive: " + sink.Failure()->text +
                                 "; none of the last batch was added.");
  }
  SummarizeAdded(sink.Added(), sink.AlreadyThere());
  if (sink.WithoutTime() != 0) {
    Warning(m_archive_shown, std::to_string(sink.WithoutTime()) +
                                 (sink.WithoutTime() == 1 ? " frame has" : " frames have") +
                                 " no reception time and could not be added to the archive.");
  }
}

void TlmRun::FeedArchive(JournalFeed& feed, const StationLog& station, bool last) {
  const std::time_t now = m_world.clock();
  if (!last && !m_feed_problem.empty() && now < m_next_feed) return;
  // After a failure, the earlier days' logs may lag too.
  std::optional<nevo::Problem> problem =
      feed.CatchUp([&](const std::string& path) { return station.Writes(path); });
  if (!problem && !station.Path().empty()) problem = feed.Feed(station.Path());
  if (!problem) {
    if (!m_feed_problem.empty()) {
      Warning(m_archive_shown, "the archive takes frames again; it has caught up with the station log.");
    }
    m_feed_problem.clear();
    m_feed_pause.Reset();
    return;
  }
  if (last) {
    Problem(m_archive_shown, "the archive lacks the last frames of the station log (" + problem->text +
                                 "); they are added when the station next runs with this archive.");
    return;
  }
  if (m_feed_problem.empty()) {
    Warning(m_archive_shown, "the archive cannot be added to (" + problem->text +
                                 "); the station log keeps every frame, and the archive catches up once it can.");
  }
  m_feed_problem = problem->text;
  m_next_feed = now + m_feed_pause.Next();
}

bool TlmRun::IsStream(const std::string& log) const {
  FileStatus info;
  return log == "-" || (platform::StatusOfPath(log, true, info) == 0 && info.kind == PathKind::kPipe);
}

int TlmRun::Run() {
  PlanOutputs();
  if (!CsvTargetIsFree()) return 1;
  m_csv_open = m_options.csv_path.has_value();
  m_rows.WriteWholeLoads([this](const Pass& state) { return m_csv_open = WriteCsvOut(state); }, OneCsvForTheRun());
  if (m_limits) {
    m_rows.UseLimits(&*m_limits);
    m_limit_sink.emplace(*m_limits, [this](const LimitNotice& notice) { SayLimit(notice); });
    m_sinks.Register(&*m_limit_sink);
    m_archive_sinks.Register(&*m_limit_sink);
  }
  if (m_csv_open) m_sinks.Register(&m_rows);
  if (m_options.json_path) {
    if (!StartJson()) return 1;
    m_sinks.Register(&*m_json);
    m_archive_sinks.Register(&*m_json);
  }
  if (m_options.archive && !OpenTheArchive()) return 1;
  if (m_archive && !m_options.Live() && !m_options.ArchiveRead()) {
    // Frames without a time cannot be placed in the archive's time.
    m_archive_sink.emplace(*m_archive, m_options.station.value_or(""));
    m_sinks.Register(&*m_archive_sink);
    m_archive_sinks.Register(&*m_archive_sink);
  }
  if (!m_options.forward.empty() && !m_options.Live() && !ForwardLogs()) return 1;
  if (m_options.ArchiveRead()) {
    ReadArchive();
  } else if (m_options.Live()) {
    Live();
  } else if (m_options.follow && !IsStream(m_options.logs.front())) {
    Follow(m_options.logs.front());
  } else if (m_options.merge) {
    LoadMerged();
  } else {
    for (std::size_t i = 0; i < m_options.logs.size() && !m_output_closed; ++i) {
      if (g_stop_requested) {
        Problem(m_options.logs[i], "Not loaded: the command was interrupted.");
        continue;
      }
      LoadOne(i);
    }
  }
  errno = 0;
  if (!m_output_closed && !m_out.flush() && !OutputClosedByReader(errno)) {
    m_err << "nevo-tlm: cannot write to standard output: " << std::strerror(errno ? errno : EIO) << ".\n";
    m_failed = true;
  }
  m_sinks.End(g_stop_requested ? RunEnd::kStopped : m_failed || m_output_closed ? RunEnd::kFailed : RunEnd::kDone);
  FinishJson();
  FinishForwardingLogs();
  SummarizeArchive();
  if (m_limit_sink && !m_output_closed) {
    const LimitSink& limits = *m_limit_sink;
    SummaryStream() << "limits: " << limits.Onsets() << (limits.Onsets() == 1 ? " violation" : " violations") << ", "
                    << limits.RedOnsets() << " red, " << limits.Clears() << " cleared\n";
  }
  if (m_output_closed) return kBrokenPipeStatus;
  if (m_failed) return 1;
  return m_options.alarm_status && m_limit_sink && m_limit_sink->RedSeen() ? kRedLimitStatus : 0;
}

void TlmRun::SayLimit(const LimitNotice& notice) {
  ChannelTable channels;
  InitChannels(channels);
  // A red limit passed is an alert worth a look; the rest are notices.
  m_err << Priority(IsRed(notice.event.state) ? 2 : notice.event.state == LimitState::kWithin ? 5 : 4) << "nevo-tlm: "
        << Shown(std::string(notice.log)) << ": frame " << notice.frame;
  if (notice.received) m_err << " " << FormatReceptionTime(*notice.received, TimeDetail::kSeconds) << " UTC";
  m_err << ": " << LimitEventText(channels, *m_limits, notice.event) << "\n";
}

}  // namespace

void RequestTlmStop() { g_stop_requested = true; }

bool StandardErrorIsJournal() {
  const char* stream = std::getenv("JOURNAL_STREAM");
  FileStatus info;
  if (stream == nullptr || platform::StatusOfOpenFile(2, info) != 0) return false;
  const std::string expected = std::to_string(info.id.device) + ":" + std::to_string(info.id.inode);
  return expected == stream;
}

int RunTlmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int stdin_fd,
                  int stdout_fd, const TlmWorld& world) {
  g_stop_requested = false;
  const ParsedCommandLine command_line = ParseTlmOptions(args);
  const std::optional<Options>& options = command_line.options;
  if (!options) return UsageError(err, command_line.problem, world.priority_prefixes);
  if (options->help || options->version) {
    if (options->help) {
      out << TlmUsage();
    } else {
      out << "nevo-tlm (" << kPackageName << ") " << kVersion << "\n" << kVersionNotice;
    }
    errno = 0;
    if (!out.flush()) {
      err << "nevo-tlm: cannot write to standard output: " << std::strerror(errno ? errno : EIO) << ".\n";
      return 1;
    }
    return 0;
  }
  std::optional<Limits> limits;
  if (options->limits_path) {
    // A limits file that cannot be used is a mistake in the command.
    nevo::Problem problem;
    limits = ReadLimitsFile(*options->limits_path, problem);
    if (!limits) {
      return UsageError(err,
                        *options->limits_path + (problem.line != 0 ? ", line " + std::to_string(problem.line) : "") +
                            ": " + problem.text,
                        world.priority_prefixes);
    }
  }
  return TlmRun(*options, out, err, stdin_fd, stdout_fd, world, std::move(limits)).Run();
}

}  // namespace nevo
