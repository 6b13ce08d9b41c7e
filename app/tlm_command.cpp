// SPDX-License-Identifier: GPL-3.0-or-later
#include "tlm_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <ostream>

#include "channel_table.h"
#include "csv_export.h"
#include "log_decoder.h"
#include "version.h"

namespace nevo {

namespace {

constexpr const char* kUsage =
    "Usage: nevo-tlm [--no-prefix] [--no-report] [--correction TEXT] [--csv FILE] LOG...\n"
    "Decodes Nevo telemetry logs and writes a .tlm report beside each one.\n"
    "\n"
    "  --no-prefix         decode every line from its first character; by default\n"
    "                      the start of a line up to its first colon is a time-stamp\n"
    "                      prefix and is cut off\n"
    "  --no-report         write no report\n"
    "  --correction TEXT   correction added to every analog reading (default 400)\n"
    "  --csv FILE          also write every frame of the log as CSV to FILE\n"
    "                      (- for standard output; one log only)\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "The report of logs/pass.txt is logs/pass.tlm. For each log one line\n"
    "LOG: N frames (S sensor, A analog) -> REPORT is printed.\n"
    "Exit status: 0 when every log loaded with its report, 1 otherwise, 2 for a usage error.\n";

int UsageError(std::ostream& err, const std::string& problem) {
  err << "nevo-tlm: " << problem << "\nTry 'nevo-tlm --help' for more information.\n";
  return 2;
}

bool WriteCsvTo(const Module1& state, const std::string& path, std::ostream& out, std::ostream& err) {
  if (path == "-") {
    WriteCsv(state, out);
    out.flush();
    return static_cast<bool>(out);
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) WriteCsv(state, file);
  file.close();
  if (!file) {
    err << "nevo-tlm: " << path << ": cannot write the CSV file: " << std::strerror(errno) << "\n";
    return false;
  }
  return true;
}

}  // namespace

int RunTlmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  LoadSettings settings;
  std::vector<std::string> logs;
  std::optional<std::string> csv_path;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
      logs.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return 0;
    } else if (arg == "--version") {
      out << "nevo-tlm " << kVersion << "\n";
      return 0;
    } else if (arg == "--no-prefix") {
      settings.prefix_mode = false;
    } else if (arg == "--no-report") {
      settings.write_report = false;
    } else if (arg == "--correction") {
      if (i + 1 == args.size()) return UsageError(err, "--correction needs a value");
      settings.correction_text = args[++i];
    } else if (arg == "--csv") {
      if (i + 1 == args.size()) return UsageError(err, "--csv needs a file");
      csv_path = args[++i];
    } else if (arg.rfind("--correction=", 0) == 0) {
      settings.correction_text = arg.substr(13);
    } else {
      return UsageError(err, "unknown option '" + arg + "'");
    }
  }
  if (logs.empty()) return UsageError(err, "no log given");
  if (csv_path && logs.size() != 1) return UsageError(err, "--csv takes one log");
  // With the CSV on standard output, the summary goes to standard error.
  std::ostream& summary = csv_path == "-" ? err : out;

  int status = 0;
  for (const std::string& log : logs) {
    Module1 state;
    InitChannels(state.Channels);
    const LoadOutcome outcome = LoadTelemetryFile(state, log, settings);
    if (outcome.frames_replaced) {
      summary << log << ": " << state.FrameCount.value_or(0) << " frames ("
          << state.SensorFrameCount.value_or(0) << " sensor, " << state.AnalogFrameCount
          << " analog) -> " << (outcome.report_written ? state.ReportPath : "no report") << "\n";
    }
    if (!outcome.ok()) {
      std::string reason = outcome.message;
      std::replace(reason.begin(), reason.end(), '\n', ' ');
      err << "nevo-tlm: " << log << ": " << reason << "\n";
    }
    const bool report_missing = settings.write_report && !outcome.report_written;
    if (!outcome.frames_replaced || report_missing) status = 1;
    if (csv_path && outcome.frames_replaced && !WriteCsvTo(state, *csv_path, out, err)) status = 1;
  }
  out.flush();
  return status;
}

}  // namespace nevo
