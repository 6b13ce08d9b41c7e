// SPDX-License-Identifier: GPL-3.0-or-later
#include "tlm_command.h"

#include <algorithm>
#include <ostream>

#include "channel_table.h"
#include "log_decoder.h"
#include "version.h"

namespace nevo {

namespace {

constexpr const char* kUsage =
    "Usage: nevo-tlm [--no-prefix] [--no-report] [--correction TEXT] LOG...\n"
    "Decodes Nevo telemetry logs and writes a .tlm report beside each one.\n"
    "\n"
    "  --no-prefix         decode every line from its first character; by default\n"
    "                      the start of a line up to its first colon is a time-stamp\n"
    "                      prefix and is cut off\n"
    "  --no-report         write no report\n"
    "  --correction TEXT   correction added to every analog reading (default 400)\n"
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

}  // namespace

int RunTlmCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  LoadSettings settings;
  std::vector<std::string> logs;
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
    } else if (arg.rfind("--correction=", 0) == 0) {
      settings.correction_text = arg.substr(13);
    } else {
      return UsageError(err, "unknown option '" + arg + "'");
    }
  }
  if (logs.empty()) return UsageError(err, "no log given");

  int status = 0;
  for (const std::string& log : logs) {
    Module1 state;
    InitChannels(state.Channels);
    const LoadOutcome outcome = LoadTelemetryFile(state, log, settings);
    if (outcome.frames_replaced) {
      out << log << ": " << state.FrameCount.value_or(0) << " frames ("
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
  }
  out.flush();
  return status;
}

}  // namespace nevo
