// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tlm_command.h"

#include <getopt.h>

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

constexpr const char* kUsage =
    "Usage: nevo-tlm [OPTION]... LOG...\n"
    "Decodes Nevo telemetry logs and writes a .tlm report beside each one.\n"
    "\n"
    "      --no-prefix          decode every line from its first character; by\n"
    "                           default the start of a line up to its first colon\n"
    "                           is a time-stamp prefix and is cut off\n"
    "      --no-report          write no report\n"
    "      --report=FILE        write the report to FILE (one log only)\n"
    "      --correction=TEXT    correction added to every analog reading (default 400)\n"
    "      --csv=FILE           also write every frame of the log as CSV to FILE\n"
    "                           (- for standard output; one log only)\n"
    "      --force              let --csv replace a file that is not a CSV export\n"
    "      --follow             after decoding LOG, keep decoding the lines added to\n"
    "                           it, adding to its report (and CSV) as they come,\n"
    "                           until interrupted (Ctrl+C)\n"
    "      --merge              decode the logs as one sequence of frames: in order\n"
    "                           of reception time where every prefix has one,\n"
    "                           frames heard by two stations once; --csv then\n"
    "                           writes them all, with a log column\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "A LOG of - is read from standard input; it gets a report only with --report.\n"
    "The report of logs/pass.txt is logs/pass.tlm. For each log one line\n"
    "LOG: N frames (S sensor, A analog) -> REPORT is printed.\n"
    "Exit status: 0 when nothing went wrong, 1 when a problem was reported,\n"
    "2 for a usage error. Warnings keep the status 0.\n";

struct Options {
  LoadSettings settings;
  std::vector<std::string> logs;
  std::optional<std::string> csv_path;
  std::optional<std::string> report_path;
  bool force = false;
  bool follow = false;
  bool merge = false;
  bool help = false;
  bool version = false;
};

// What is wrong with the option that getopt_long refused (code '?' or ':').
std::string OptionProblem(int code, const option* options, const std::string& arg) {
  if (optopt > 0 && optopt < 256) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  const std::string name = arg.substr(0, arg.find('='));
  std::vector<std::string> matches;
  for (const option* o = options; o->name != nullptr; ++o) {
    const std::string full = std::string("--") + o->name;
    if (full == name) {
      matches = {o->name};
      break;
    }
    if (name.size() > 2 && full.rfind(name, 0) == 0) matches.push_back(o->name);
  }
  if (code == ':') return "option '" + name + "' needs a value";
  if (matches.size() > 1) return "ambiguous option '" + name + "'";
  if (matches.size() == 1 && arg.find('=') != std::string::npos) return "option '--" + matches[0] + "' takes no value";
  return "unknown option '" + name + "'";
}

// Parses args the GNU way: --opt=value or --opt value, unambiguous
// abbreviations, options after logs, -- ending the options.
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& problem) {
  enum { kNoPrefix = 256, kNoReport, kReport, kCorrection, kCsv, kForce, kFollow, kMerge };
  static const option kLong[] = {
      {"no-prefix", no_argument, nullptr, kNoPrefix},   {"no-report", no_argument, nullptr, kNoReport},
      {"report", required_argument, nullptr, kReport},  {"correction", required_argument, nullptr, kCorrection},
      {"csv", required_argument, nullptr, kCsv},        {"force", no_argument, nullptr, kForce},
      {"follow", no_argument, nullptr, kFollow},        {"merge", no_argument, nullptr, kMerge},
      {"help", no_argument, nullptr, 'h'},              {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  static char program[] = "nevo-tlm";
  argv.push_back(program);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Options options;
  // getopt keeps its place in globals: 0 starts afresh; its own messages are
  // replaced by ours.
  optind = 0;
  opterr = 0;
  const int argc = static_cast<int>(argv.size()) - 1;
  for (;;) {
    const int code = getopt_long(argc, argv.data(), ":hV", kLong, nullptr);
    if (code == -1) break;
    switch (code) {
      case kNoPrefix: options.settings.prefix_mode = false; break;
      case kNoReport: options.settings.write_report = false; break;
      case kReport: options.report_path = optarg; break;
      case kCorrection: options.settings.correction_text = optarg; break;
      case kCsv: options.csv_path = optarg; break;
      case kForce: options.force = true; break;
      case kFollow: options.follow = true; break;
      case kMerge: options.merge = true; break;
      case 'h': options.help = true; break;
      case 'V': options.version = true; break;
      default:
        problem = OptionProblem(code, kLong, optind > 0 && optind <= argc ? argv[static_cast<std::size_t>(optind - 1)] : "");
        return std::nullopt;
    }
  }
  for (int i = optind; i < argc; ++i) options.logs.emplace_back(argv[static_cast<std::size_t>(i)]);
  return options;
}

int UsageError(std::ostream& err, const std::string& problem) {
  err << "nevo-tlm: " << problem << "\nTry 'nevo-tlm --help' for more information.\n";
  return 2;
}

// Whether the whole text is a number as the correction box reads it.
bool IsWhollyNumber(const std::string& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  std::size_t i = start;
  if (text[i] == '+' || text[i] == '-') ++i;
  bool digits = false;
  bool point = false;
  for (; i < text.size() && text[i] != ' '; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits && text.find_first_not_of(' ', i) == std::string::npos;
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
  void Summarize(const std::string& log, std::uint64_t frames, std::uint64_t sensor, std::uint64_t analog,
                 const std::string& report);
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
                       const std::string& report) {
  SummaryStream() << log << ": " << frames << " frames (" << sensor << " sensor, " << analog << " analog) -> "
                  << (report.empty() ? "no report" : report) << "\n";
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
  // What a load of the log from its start tells, at first and again when
  // the log shrank or was replaced; false when following cannot go on.
  const auto loaded = [&](const Pass& state, const LoadOutcome& outcome) {
    // A log that is still empty is waited for.
    if (!outcome.Empty()) {
      TellProblems(log, outcome.problems);
    } else {
      for (const nevo::Problem& problem : outcome.problems.All()) {
        if (problem.IsWarning()) Warning(log, problem.text);
      }
    }
    if (!outcome.frames_replaced || !outcome.complete) return false;
    if (csv_open) csv_open = WriteCsvOut(state);
    return true;
  };
  Pass state;
  InitChannels(state.Channels);
  const LoadOutcome first = LoadTelemetryFile(state, log, settings);
  if (!loaded(state, first)) return;
  LogFollower follower(state, log, settings, first);
  CsvRowWriter rows(
      [this, &csv_open](std::string_view piece) { return csv_open = WriteFollowedRows(piece); }, LogColumn());
  if (csv_open) follower.AddSink(&rows);
  bool reporting = follower.Reporting();
  while (!g_stop_requested) {
    const timespec pause{0, 200 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);  // a signal ends it early
    if (g_stop_requested) break;
    const LogFollower::Step step = follower.Poll();
    if (step.change == LogFollower::Change::kRestart) {
      for (const nevo::Problem& problem : step.problems.All()) Warning(log, problem.text + " It is loaded anew.");
      if (!loaded(state, follower.Restart(settings))) return;
      if (!csv_open) follower.RemoveSink(&rows);
      reporting = follower.Reporting();
      continue;
    }
    TellProblems(log, step.problems);
    reporting = reporting && follower.Reporting();
  }
  Summarize(log, state.FrameCount().value_or(0), state.SensorFrameCount().value_or(0), state.AnalogFrameCount(),
            reporting ? follower.ReportPath() : std::string());
}

int TlmRun::Run() {
  if (!IsWhollyNumber(m_options.settings.correction_text)) {
    Warning("", "--correction '" + m_options.settings.correction_text + "' is not a number; its leading number " +
                    FormatShortest(LeadingNumber(m_options.settings.correction_text)) + " is used");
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
  std::string problem;
  const std::optional<Options> options = ParseArguments(args, problem);
  if (!options) return UsageError(err, problem);
  if (options->help || options->version) {
    if (options->help) {
      out << kUsage;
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
  if (options->logs.empty()) return UsageError(err, "no log given");
  if (options->follow && options->merge) return UsageError(err, "--follow and --merge do not go together");
  if (options->follow && (options->logs.size() != 1 || options->logs.front() == "-")) {
    return UsageError(err, "--follow takes one log file");
  }
  if (options->merge && std::count(options->logs.begin(), options->logs.end(), "-") > 0) {
    return UsageError(err, "--merge takes log files");
  }
  if (options->csv_path && options->logs.size() != 1 && !options->merge) {
    return UsageError(err, "--csv takes one log, or several with --merge");
  }
  if (options->report_path && options->logs.size() != 1) return UsageError(err, "--report takes one log");
  if (std::count(options->logs.begin(), options->logs.end(), "-") > 1) {
    return UsageError(err, "standard input can be read once");
  }
  return TlmRun(*options, out, err, stdin_fd).Run();
}

}  // namespace nevo
