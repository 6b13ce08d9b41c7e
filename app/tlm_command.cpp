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
#include "telemetry/log_decoder.h"
#include "telemetry/log_follower.h"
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

// The run of one command: its messages, the files it must protect and the
// reports it has claimed.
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
  void ProtectLogs();
  bool CsvTargetIsFree();
  // The settings of one log; false for write_report when its report name
  // is another log's report of this command, which is said.
  LoadSettings SettingsFor(const std::string& log);
  void Tell(const std::string& log, const LoadOutcome& outcome, bool say_empty = true);
  void Summarize(const std::string& log, std::uint64_t frames, std::uint64_t sensor, std::uint64_t analog,
                 const std::string& report);
  void LoadOne(const std::string& log);
  void LoadMerged();
  void Follow(const std::string& log);
  bool WriteCsvOut(const Pass& state);
  std::ostream& SummaryStream() { return m_options.csv_path == "-" ? m_err : m_out; }
  [[nodiscard]] bool LogColumn() const { return m_options.merge; }

  const Options& m_options;
  std::ostream& m_out;
  std::ostream& m_err;
  int m_stdin_fd;
  bool m_failed = false;
  std::vector<ProtectedFile> m_protect;
  std::map<std::string, std::string> m_claimed_reports;  // place key -> the log whose report it is
  FileId m_csv_id;  // the CSV file this command wrote
};

void TlmRun::ProtectLogs() {
  for (const std::string& log : m_options.logs) {
    FileId id;
    if (log != "-" && IdentifyFile(log, id)) m_protect.push_back({id, "a log of this command (" + log + ")"});
  }
}

bool TlmRun::CsvTargetIsFree() {
  if (!m_options.csv_path || *m_options.csv_path == "-") return true;
  const std::string& csv = *m_options.csv_path;
  std::string why;
  for (const std::string& log : m_options.logs) {
    if (log != "-" && m_options.settings.write_report &&
        PlaceKey(csv) == PlaceKey(m_options.report_path.value_or(ReportPathFor(log)))) {
      why = "it is the report of " + log + ", which this command writes";
    }
  }
  CsvFileRules rules{m_options.force, m_protect};
  if (why.empty() && CsvTargetAllowed(csv, rules, why)) return true;
  Problem("", csv + ": the CSV file is not written: " + why + ".");
  return false;
}

LoadSettings TlmRun::SettingsFor(const std::string& log) {
  LoadSettings settings = m_options.settings;
  settings.protected_files = m_protect;
  settings.progress = [](const LoadProgress&) { return !g_stop_requested.load(); };
  if (m_options.report_path) settings.report_path = *m_options.report_path;
  if (settings.write_report && (log != "-" || m_options.report_path)) {
    const std::string report = m_options.report_path.value_or(ReportPathFor(log));
    const auto [claimed, fresh] = m_claimed_reports.emplace(PlaceKey(report), log);
    if (!fresh) {
      Problem(log, "No report was written: " + report + " is the report of " + claimed->second +
                       ", written by this command.");
      settings.write_report = false;
    }
  }
  return settings;
}

void TlmRun::Summarize(const std::string& log, std::uint64_t frames, std::uint64_t sensor, std::uint64_t analog,
                       const std::string& report) {
  SummaryStream() << log << ": " << frames << " frames (" << sensor << " sensor, " << analog << " analog) -> "
                  << (report.empty() ? "no report" : report) << "\n";
}

void TlmRun::Tell(const std::string& log, const LoadOutcome& outcome, bool say_empty) {
  if (outcome.complete) {
    Summarize(log, outcome.frames, outcome.sensor_frames, outcome.analog_frames,
              outcome.report_written ? outcome.report_path : std::string());
  }
  std::istringstream sentences(outcome.message);
  for (std::string sentence; std::getline(sentences, sentence);) {
    if (say_empty || !outcome.empty || sentence != "The log holds no frames.") Problem(log, sentence);
  }
  if (!outcome.warning.empty()) Warning(log, outcome.warning);
  if (outcome.report_written) m_protect.push_back({outcome.report_id, "the report of " + log});
}

void TlmRun::LoadOne(const std::string& log) {
  const LoadSettings settings = SettingsFor(log);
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
  for (const std::string& log : m_options.logs) {
    settings = SettingsFor(log);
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
  SummaryStream() << "merged: " << state.FrameCount().value_or(0) << " frames (" << state.SensorFrameCount().value_or(0)
                  << " sensor, " << state.AnalogFrameCount() << " analog) from " << state.LogFileNames.size()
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
  if (!WriteCsvFile(state, path, CsvFileRules{m_options.force, m_protect, LogColumn()}, error, &m_csv_id)) {
    Problem("", path + ": the CSV file is not written: " + error + ".");
    return false;
  }
  return true;
}

void TlmRun::Follow(const std::string& log) {
  LoadSettings settings = SettingsFor(log);
  settings.complete_lines_only = true;
  bool csv_open = m_options.csv_path.has_value();
  const bool csv_to_stdout = m_options.csv_path == "-";
  std::string rows;
  // The log and what goes with it, from the start: at first, and again
  // when the log shrank or was replaced.
  const auto load = [&](Pass& state) -> std::optional<LoadOutcome> {
    state.Frames.Clear();
    InitChannels(state.Channels);
    LoadOutcome outcome = LoadTelemetryFile(state, log, settings);
    std::istringstream sentences(outcome.message);
    for (std::string sentence; std::getline(sentences, sentence);) {
      // A log that is still empty is waited for.
      if (!outcome.empty) Problem(log, sentence);
    }
    if (!outcome.warning.empty()) Warning(log, outcome.warning);
    if (!outcome.frames_replaced || !outcome.complete) return std::nullopt;
    if (csv_open) csv_open = WriteCsvOut(state);
    return outcome;
  };
  Pass state;
  std::optional<LoadOutcome> loaded = load(state);
  if (!loaded) return;
  auto follower = std::make_unique<LogFollower>(state, log, settings, *loaded);
  const auto hook = [&](std::size_t n) {
    if (!csv_open) return;
    rows.clear();
    AppendCsvRow(rows, state, n, LogColumn());
    if (csv_to_stdout) {
      // A live feed: every row goes out at once.
      m_out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
      if (!m_out.flush()) {
        Problem("", std::string("cannot write the CSV to standard output: ") + std::strerror(errno ? errno : EIO) + ".");
        csv_open = false;
      }
    } else {
      // Rows go to the CSV file this command wrote, and to nothing else.
      const int error = AppendToSameFile(*m_options.csv_path, m_csv_id, rows);
      if (error != 0) {
        Problem("", *m_options.csv_path + ": " +
                        (error == kNotTheSameFile ? "it is no longer the file this command wrote; no more rows are added"
                                                  : std::strerror(error)) +
                        ".");
        csv_open = false;
      }
    }
  };
  follower->SetFrameHook(hook);
  bool reporting = follower->Reporting();
  while (!g_stop_requested) {
    const timespec pause{0, 200 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);  // a signal ends it early
    if (g_stop_requested) break;
    const LogFollower::Step step = follower->Poll();
    if (step.change == LogFollower::Change::kRestart) {
      Warning(log, step.message + " It is loaded anew.");
      loaded = load(state);
      if (!loaded) return;
      follower = std::make_unique<LogFollower>(state, log, settings, *loaded);
      follower->SetFrameHook(hook);
      reporting = follower->Reporting();
      continue;
    }
    if (!step.message.empty()) Problem(log, step.message);
    reporting = reporting && follower->Reporting();
  }
  Summarize(log, state.FrameCount().value_or(0), state.SensorFrameCount().value_or(0), state.AnalogFrameCount(),
            reporting ? loaded->report_path : std::string());
}

int TlmRun::Run() {
  if (!IsWhollyNumber(m_options.settings.correction_text)) {
    Warning("", "--correction '" + m_options.settings.correction_text + "' is not a number; its leading number " +
                    FormatShortest(LeadingNumber(m_options.settings.correction_text)) + " is used");
  }
  ProtectLogs();
  if (!CsvTargetIsFree()) return 1;
  if (m_options.follow) {
    Follow(m_options.logs.front());
  } else if (m_options.merge) {
    LoadMerged();
  } else {
    for (const std::string& log : m_options.logs) {
      if (g_stop_requested) {
        Problem(log, "Not loaded: the command was interrupted.");
        continue;
      }
      LoadOne(log);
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
