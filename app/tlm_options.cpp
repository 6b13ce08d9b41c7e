// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tlm_options.h"

#include <getopt.h>

#include <algorithm>

namespace nevo {

namespace {

constexpr std::string_view kUsage =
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

// What makes the logs unfit for the options, in the order the checks are
// made; empty when they fit.
std::string LogsProblem(const Options& options) {
  if (options.logs.empty()) return "no log given";
  if (options.follow && options.merge) return "--follow and --merge do not go together";
  if (options.follow && (options.logs.size() != 1 || options.logs.front() == "-")) {
    return "--follow takes one log file";
  }
  if (options.merge && std::count(options.logs.begin(), options.logs.end(), "-") > 0) {
    return "--merge takes log files";
  }
  if (options.csv_path && options.logs.size() != 1 && !options.merge) {
    return "--csv takes one log, or several with --merge";
  }
  if (options.report_path && options.logs.size() != 1) return "--report takes one log";
  if (std::count(options.logs.begin(), options.logs.end(), "-") > 1) {
    return "standard input can be read once";
  }
  return {};
}

}  // namespace

ParsedCommandLine ParseTlmOptions(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  parsed.options = ParseArguments(args, parsed.problem);
  if (!parsed.options || parsed.options->help || parsed.options->version) return parsed;
  parsed.problem = LogsProblem(*parsed.options);
  if (!parsed.problem.empty()) parsed.options.reset();
  return parsed;
}

std::string_view TlmUsage() { return kUsage; }

}  // namespace nevo
