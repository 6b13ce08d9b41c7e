// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tlm_command.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/tlm_options.h"
#include "telemetry/channel_table.h"
#include "telemetry/csv_export.h"
#include "telemetry/csv_row_writer.h"
#include "telemetry/log_decoder.h"
#include "telemetry/log_follower.h"
#include "telemetry/output_plan.h"
#include "telemetry/safe_file.h"
#include "telemetry/value_text.h"
#include "telemetry/version.h"

namespace nevo {

namespace {

std::atomic<bool> g_stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set from a signal handler");

int UsageError(std::ostream& err, const std::string& problem) {
  err << "nevo-tlm: " << problem << "\nTry 'nevo-tlm --help' for more information.\n";
  return 2;
}

// The run of one command: its messages and the files it may write.
class TlmRun {
 public:
  TlmRun(const Options& options, std::ostream& out, std::ostream& err, int stdin_fd)
      : m_options(options), m_out(out), m_err(err), m_stdin_fd(stdin_fd) {}

  int Run();

 private:
  void Problem(const std::string& log, const std::string& text) {
    m_err << "nevo-tlm: " << (log.empty() ? "" : log + ": ") << text << "\n";
    m_failed = true;
  }
  void Warning(const std::string& log, const std::string& text) {
    m_err << "nevo-tlm: " << (log.empty() ? "" : log + ": ") << "warning: " << text << "\n";
  }
  // The logs are never written, and each report name is claimed by the
  // first log that has it.
  void PlanOutputs();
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
  void Follow(const std::string& log);
  bool WriteCsvOut(const Pass& state);
  // The rows of a followed log, to standard output or the CSV file this
  // command wrote; false (said) when they could not be written.
  bool WriteFollowedRows(std::string_view rows);
  std::ostream& SummaryStream() { return m_options.csv_path == "-" ? m_err : m_out; }
  [[nodiscard]] bool LogColumn() const { return m_options.merge; }
  [[nodiscard]] bool WritesReport(const std::string& log) const {
    return m_options.settings.write_report && (log != "-" || m_options.report_path);
  }

  const Options& m_options;
  std::ostream& m_out;
  std::ostream& m_err;
  int m_stdin_fd;
  bool m_failed = false;
  OutputPlan m_plan;
  std::vector<std::string> m_report_claimants;  // per log: the log that has its report name first, or empty
  FileId m_csv_id;  // the CSV file this command wrote
};

void TlmRun::PlanOutputs() {
  for (const std::string& log : m_options.logs) {
    if (log != "-") m_plan.Protect(log, "a log of this command (" + log + ")");
  }
  for (std::size_t i = 0; i < m_options.logs.size(); ++i) {
    const std::string& log = m_options.logs[i];
    m_report_claimants.push_back(
        WritesReport(log) ? m_plan.ClaimReport(m_options.report_path.value_or(ReportPathFor(log)), log, i) : "");
  }
}

bool TlmRun::CsvTargetIsFree() {
  if (!m_options.csv_path || *m_options.csv_path == "-") return true;
  const std::string& csv = *m_options.csv_path;
  std::string why;
  if (m_plan.CsvTargetAllowed(csv, m_options.force, why)) return true;
  Problem("", csv + ": the CSV file is not written: " + why + ".");
  return false;
}

LoadSettings TlmRun::SettingsFor(std::size_t index) {
  const std::string& log = m_options.logs[index];
  LoadSettings settings = m_options.settings;
  settings.plan = &m_plan;
  settings.progress = [](const LoadProgress&) { return !g_stop_requested.load(); };
  if (m_options.report_path) settings.report_path = *m_options.report_path;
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
  SummaryStream() << log << ": " << frames << " frames (" << sensor << " sensor, " << analog << " analog) -> "
                  << (report.empty() ? "no report" : report);
  if (reloads != 0) SummaryStream() << " (the log was loaded anew " << reloads << (reloads == 1 ? " time)" : " times)");
  SummaryStream() << "\n";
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
  if (outcome.report_written) m_plan.Protect(outcome.report_id, "the report of " + log);
}

void TlmRun::LoadOne(std::size_t index) {
  const std::string& log = m_options.logs[index];
  const LoadSettings settings = SettingsFor(index);
  Pass state;
  InitChannels(state.Channels);
  const LoadOutcome outcome =
      log == "-" ? LoadTelemetryDescriptor(state, m_stdin_fd, settings) : LoadTelemetryFile(state, log, settings);
  Tell(log, outcome);
  // A CSV of part of a log would pass for all of it.
  if (m_options.csv_path && outcome.complete) WriteCsvOut(state);
}

void TlmRun::LoadMerged() {
  std::vector<bool> reports;
  LoadSettings settings;
  for (std::size_t i = 0; i < m_options.logs.size(); ++i) {
    settings = SettingsFor(i);
    reports.push_back(settings.write_report);
  }
  settings.write_report = m_options.settings.write_report;
  Pass state;
  InitChannels(state.Channels);
  const MergeOutcome merge = LoadTelemetryFiles(state, m_options.logs, settings, reports);
  for (std::size_t i = 0; i < merge.logs.size(); ++i) Tell(m_options.logs[i], merge.logs[i]);
  const bool complete = merge.frames_replaced && merge.logs.size() == m_options.logs.size() &&
                        std::all_of(merge.logs.begin(), merge.logs.end(), [](const LoadOutcome& log) {
                          return log.complete || !log.frames_replaced;
                        });
  if (!complete) return;
  SummaryStream() << "merged: " << state.FrameCount().value_or(0) << " frames ("
                  << state.SensorFrameCount().value_or(0) << " sensor, " << state.AnalogFrameCount()
                  << " analog) from " << state.LogFileNames.size()
                  << (state.LogFileNames.size() == 1 ? " log" : " logs") << ", "
                  << (merge.by_reception_time ? "in order of reception time" : "log by log") << ", "
                  << state.DuplicateFrameCount << (state.DuplicateFrameCount == 1 ? " duplicate" : " duplicates")
                  << " left out\n";
  if (m_options.csv_path) WriteCsvOut(state);
}

bool TlmRun::WriteCsvOut(const Pass& state) {
  const std::string& path = *m_options.csv_path;
  if (path == "-") {
    const bool written = WriteCsv(
        state,
        [this](std::string_view piece) {
          m_out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
          return static_cast<bool>(m_out);
        },
        LogColumn());
    if (!written || !m_out.flush()) {
      Problem("", std::string("cannot write the CSV to standard output: ") + std::strerror(errno ? errno : EIO) + ".");
      return false;
    }
    return true;
  }
  std::string error;
  if (!WriteCsvFile(state, path, CsvFileRules{m_options.force, m_plan.Protected(), LogColumn()}, error, &m_csv_id)) {
    Problem("", path + ": the CSV file is not written: " + error + ".");
    return false;
  }
  return true;
}

bool TlmRun::WriteFollowedRows(std::string_view rows) {
  if (m_options.csv_path == "-") {
    // A live feed: every row goes out at once.
    m_out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
    if (!m_out.flush()) {
      Problem("", std::string("cannot write the CSV to standard output: ") + std::strerror(errno ? errno : EIO) + ".");
      return false;
    }
    return true;
  }
  // Rows go to the CSV file this command wrote, and to nothing else.
  const int error = AppendToSameFile(*m_options.csv_path, m_csv_id, rows);
  if (error != 0) {
    Problem("", *m_options.csv_path + ": " +
                    (error == kNotTheSameFile ? "it is no longer the file this command wrote; no more rows are added"
                                              : std::strerror(error)) +
                    ".");
    return false;
  }
  return true;
}

void TlmRun::Follow(const std::string& log) {
  LoadSettings settings = SettingsFor(0);
  settings.complete_lines_only = true;
  bool csv_open = m_options.csv_path.has_value();
  const bool csv_feed = m_options.csv_path == "-";
  std::uint64_t feed_rows = 0;  // rows the live feed on standard output has had
  CsvRowWriter rows(
      [this, &csv_open, &feed_rows](std::string_view piece) {
        csv_open = WriteFollowedRows(piece);
        feed_rows += csv_open;
        return csv_open;
      },
      LogColumn());
  // What a load of the log from its start tells, at first and again when
  // the log shrank or was rewritten; false when following cannot go on.
  const auto loaded = [&](const Pass& state, const LoadOutcome& outcome, bool again) {
    // A log that is still empty is waited for.
    if (!outcome.Empty()) {
      TellProblems(log, outcome.problems);
    } else {
      for (const nevo::Problem& problem : outcome.problems.All()) {
        if (problem.IsWarning()) Warning(log, problem.text);
      }
    }
    if (!outcome.frames_replaced || !outcome.complete) return false;
    if (!csv_open) return true;
    if (!csv_feed || !again) {
      // A file is the log's frames as they are now, written whole.
      csv_open = WriteCsvOut(state);
      feed_rows = csv_feed ? state.Frames.size() : 0;
      rows.NumberFrom(1);
      return true;
    }
    // The feed has one header for its life: the frames of the log loaded
    // anew go on from the last row it had.
    rows.NumberFrom(feed_rows + 1);
    for (std::size_t n = 1; n <= state.Frames.size() && csv_open; ++n) rows.Add(state, n, state.Frames.IsAnalog(n));
    rows.NumberFrom(feed_rows + 1 - state.Frames.size());
    return true;
  };
  Pass state;
  InitChannels(state.Channels);
  const LoadOutcome first = LoadTelemetryFile(state, log, settings);
  if (!loaded(state, first, false)) return;
  LogFollower follower(state, log, settings, first);
  if (csv_open) follower.AddSink(&rows);
  bool reporting = follower.Reporting();
  std::uint64_t reloads = 0;
  bool more = false;
  while (!g_stop_requested) {
    if (!more) {
      const timespec pause{0, 200 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);  // a signal ends it early
      if (g_stop_requested) break;
    }
    const LogFollower::Step step = follower.Poll();
    more = step.more;
    if (step.change == LogFollower::Change::kRestart) {
      for (const nevo::Problem& problem : step.problems.All()) Warning(log, problem.text + " It is loaded anew.");
      ++reloads;
      if (!loaded(state, follower.Restart(settings), true)) return;
      if (!csv_open) follower.RemoveSink(&rows);
      reporting = follower.Reporting();
      continue;
    }
    TellProblems(log, step.problems);
    reporting = reporting && follower.Reporting();
    if (step.change == LogFollower::Change::kStopped) break;
  }
  Summarize(log, state.FrameCount().value_or(0), state.SensorFrameCount().value_or(0), state.AnalogFrameCount(),
            reporting ? follower.ReportPath() : std::string(), reloads);
}

int TlmRun::Run() {
  if (const std::string warning = CorrectionTextWarning(m_options.settings.correction_text); !warning.empty()) {
    Warning("", "--correction " + warning);
  }
  PlanOutputs();
  if (!CsvTargetIsFree()) return 1;
  if (m_options.follow) {
    Follow(m_options.logs.front());
  } else if (m_options.merge) {
    LoadMerged();
  } else {
    for (std::size_t i = 0; i < m_options.logs.size(); ++i) {
      if (g_stop_requested) {
        Problem(m_options.logs[i], "Not loaded: the command was interrupted.");
        continue;
      }
      LoadOne(i);
    }
  }
  errno = 0;
  if (!m_out.flush()) {
    m_err << "nevo-tlm: cannot write to standard output: " << std::strerror(errno ? errno : EIO) << ".\n";
    m_failed = true;
  }
  return m_failed ? 1 : 0;
}

}  // namespace

void RequestTlmStop() { g_stop_requested = true; }

int RunTlmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int stdin_fd) {
  g_stop_requested = false;
  const ParsedCommandLine command_line = ParseTlmOptions(args);
  const std::optional<Options>& options = command_line.options;
  if (!options) return UsageError(err, command_line.problem);
  if (options->help || options->version) {
    if (options->help) {
      out << TlmUsage();
    } else {
      out << "nevo-tlm " << kVersion << "\n";
    }
    errno = 0;
    if (!out.flush()) {
      err << "nevo-tlm: cannot write to standard output: " << std::strerror(errno ? errno : EIO) << ".\n";
      return 1;
    }
    return 0;
  }
  return TlmRun(*options, out, err, stdin_fd).Run();
}

}  // namespace nevo
