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
#include "telemetry/log_decoder.h"
#include "telemetry/log_follower.h"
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
