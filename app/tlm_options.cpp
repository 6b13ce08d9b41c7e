// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tlm_options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "app/station_config.h"
#include "telemetry/archive/archive_target.h"
#include "telemetry/archive/range_bound.h"
#ifdef NEVO_WITH_ARCHIVE
#include "telemetry/forward/http_post.h"
#endif
#include "telemetry/live/ax25_packet.h"
#include "telemetry/live/modem_link.h"
#include "telemetry/live/packet_source.h"
#include "telemetry/platform/file_status.h"
#include "telemetry/platform/serial_line.h"

namespace nevo {

namespace {
// --aprs-is names a server of the network; --kiss a modem's host, or its
// serial line by the device's path.
const PacketSource& SourceFor(bool network, std::string_view address) {
  // An --aprs-is address is always a network server, whatever it looks like; a --kiss address is a
  // serial line only when it starts with '/', so a bare "ttyUSB0" still lands on TCP here unless
  // ParseArguments has already rewritten it to "/dev/ttyUSB0".
  if (network) return NetworkSource();
  // An empty address falls through to KissTcpSource, which is what LiveSource gets when neither
  // --kiss nor --aprs-is was given.
  return !address.empty() && address.front() == '/' ? KissSerialSource() : KissTcpSource();
}
}  // namespace

const PacketSource& Options::LiveSource() const {
  // When both --aprs-is and --kiss are set, --aprs-is decides the source; LogsProblem rejects that
  // pairing only after --baud and --forward have already asked LiveSource.
  return SourceFor(aprs_is.has_value(), aprs_is.value_or(kiss.value_or("")));
}

namespace {

// The help text returned by TlmUsage; the options it describes are the ones kLong in
// ParseArguments accepts.
constexpr std::string_view kUsage =
    "Usage: nevo-tlm [OPTION]... LOG...\n"
    "Decodes Nevo telemetry logs and writes a .tlm report beside each one.\n"
    "\n"
    "      --no-prefix          decode every line from its first character; by\n"
    "                           default a line's prefix is cut off: up to its first\n"
    "                           colon, or a time and a packet header through the\n"
    "                           header's colon\n"
    "      --no-report          write no report\n"
    "      --report=FILE        write the report to FILE (- for standard output;\n"
    "                           one log only)\n"
    "      --correction=NUMBER  added to every analog reading, such as 12.5 or -3\n"
    "                           (default 400)\n"
    "      --csv=FILE           also write every frame of the log as CSV to FILE\n"
    "                           (- for standard output; one log only)\n"
    "      --force              let --csv replace a file that is not a CSV export\n"
    "      --follow             after decoding LOG, keep decoding the lines added to\n"
    "                           it, adding to its report (and CSV) as they come,\n"
    "                           until interrupted (Ctrl+C)\n"
    "      --threads=N          decode a large log on N threads (default: one per\n"
    "                           processor core)\n"
    "      --merge              decode the logs as one sequence of frames: in order\n"
    "                           of reception time where every prefix has one,\n"
    "                           frames heard by two stations once; --csv then\n"
    "                           writes them all, with a log column\n"
    "      --kiss=HOST[:PORT]   receive live from a radio modem's KISS port over TCP\n"
    "                           (port 8001 by default), or\n"
    "      --kiss=DEVICE        over a serial line (with --baud=N, 9600 by default;\n"
    "                           ttyUSB0 stands for /dev/ttyUSB0)\n"
    "      --aprs-is=HOST[:PORT]  receive live from a server of the APRS network\n"
    "                           (port 14580 by default; needs --source)\n"
    "      --source=CALL[-SSID] keep the packets of this station only (again for\n"
    "                           more); without it, every packet shaped like a frame\n"
    "      --login=CALL         the call the network login gives (default N0CALL)\n"
    "      --log=FILE           the station log live frames are added to (default\n"
    "                           nevo-YYYYMMDD.txt here, a new one each UTC day;\n"
    "                           a FOLDER gets such daily logs inside it)\n"
    "      --archive[=TARGET]   also add the frames of the logs (or of a live\n"
    "                           session) to the archive TARGET: a file (default\n"
    "                           ~/.local/share/nevo-telemetry-decoder/\n"
    "                           archive.sqlite) or a postgresql:// URI; without\n"
    "                           LOG, read the archive (needs --csv or --report)\n"
    "      --station=CALL       the receiving station, kept with each frame added;\n"
    "                           when reading, only frames CALL heard\n"
    "      --from=TIME\n"
    "      --to=TIME            read the frames first heard in this range, TIME\n"
    "                           as 2008-05-13, 2008-05-13T12:00[:30] (UTC) or\n"
    "                           -7d, -24h, -30m; --to takes in its whole day or\n"
    "                           minute; --source keeps frames of that sender\n"
    "      --limits=FILE        the channels' limits (TOML): each violation's onset\n"
    "                           and clear is said on standard error as it is\n"
    "                           decoded, and --csv gets a limit column for each\n"
    "                           channel with limits\n"
    "      --alarm-status       exit with status 3 when a red limit was passed\n"
    "      --config=FILE        take options from a station's configuration (TOML,\n"
    "                           the long options' names as keys, such as\n"
    "                           kiss = \"127.0.0.1:8001\"); the command line wins\n"
    "      --latitude=DEGREES\n"
    "      --longitude=DEGREES\n"
    "      --locator=LOCATOR    the receiving station's place (or its Maidenhead\n"
    "                           locator, such as JN49ar)\n"
    "      --norad-id=NUMBER    the satellite's catalogue number\n"
    "      --forward=URL        send each frame the modem hears on to a SiDS server\n"
    "                           at URL (again for more; needs --station, the place\n"
    "                           and --norad-id); frames wait in the outbox of the\n"
    "                           archive file (--archive, or the default one) until\n"
    "                           the server takes them\n"
    "      --forward-replays    forward frames from the APRS network too\n"
    "      --json=FILE          also write each frame as one JSON object per line\n"
    "                           (- for standard output, flushed per frame)\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "A LOG of - is read from standard input; it gets a report only with --report.\n"
    "A live session adds each frame to its station log as it arrives, with the\n"
    "reception time as prefix, and writes the log's report (and CSV) as --follow\n"
    "does, until interrupted.\n"
    "Frames heard within a minute with the same text are one frame of the archive,\n"
    "heard by each station that heard it; a log added again adds nothing.\n"
    "/dev/stdout is taken as -; with the report or the CSV on standard output the\n"
    "summary lines go to standard error.\n"
    "The report of logs/pass.txt is logs/pass.tlm. For each log one line\n"
    "LOG: N frames (S sensor, A analog) -> REPORT is printed.\n"
    "Exit status: 0 when nothing went wrong, 1 when a problem was reported,\n"
    "2 for a usage error (a limits file that cannot be used is one), 3 with\n"
    "--alarm-status when a red limit was passed and nothing else went wrong.\n"
    "Warnings keep the status 0.\n";

// What is wrong with the option that getopt_long refused (code '?' or ':').
std::string OptionProblem(int code, const option* options, const std::string& arg) {
  // An optopt in the character range means getopt refused a short option (such as -x); long-only
  // options carry codes from 256 upward, so their refusals skip this line.
  if (optopt > 0 && optopt < 256) return std::string("unknown option '-") + static_cast<char>(optopt) + "'";
  // The option as typed, without any value: "--rep=x" gives "--rep", which may be an abbreviation
  // rather than a full name.
  const std::string name = arg.substr(0, arg.find('='));
  std::vector<std::string> matches;
  // Walks kLong up to its null-named terminator, collecting every option the typed name could
  // stand for.
  for (const option* o = options; o->name != nullptr; ++o) {
    const std::string full = std::string("--") + o->name;
    if (full == name) {
      // An exact name wins over prefixes, so "--forward" is one option even though
      // "--forward-replays" also starts with it.
      matches = {o->name};
      break;
    }
    // Prefix matches count only when something follows the dashes: "--fo" matches force, follow,
    // forward and forward-replays, and so is ambiguous.
    if (name.size() > 2 && full.rfind(name, 0) == 0) matches.push_back(o->name);
  }
  // A missing value is reported under the name as typed, whether or not it was abbreviated.
  if (code == ':') return "option '" + name + "' needs a value";
  if (matches.size() > 1) return "ambiguous option '" + name + "'";
  // A single match given with '=' is a no-value option that was handed one, such as "--force=yes".
  if (matches.size() == 1 && arg.find('=') != std::string::npos) return "option '--" + matches[0] + "' takes no value";
  return "unknown option '" + name + "'";
}

// A --threads value that is not a count of threads.
constexpr unsigned kBadThreads = ~0U;

// Only one to four plain digits get as far as std::stoi, so the conversion can neither throw nor
// overflow; "0008" gives 8.
unsigned ThreadCount(const std::string& text) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return kBadThreads;
  const int count = std::stoi(text);
  // Zero and counts above 1024 return kBadThreads, which ValuesProblem later turns into the user's
  // message.
  return count >= 1 && count <= 1024 ? static_cast<unsigned>(count) : kBadThreads;
}

// The names of standard output are one target, "-": the report and the CSV
// go out on the descriptor rather than through a file opened at the name.
std::string StandardOutputAsDash(const std::string& path) {
  // Only these two exact spellings are folded to "-"; other paths to the same descriptor are left
  // as files.
  return path == "/dev/stdout" || path == "/dev/fd/1" ? "-" : path;
}

// The correction the user most likely meant by text, which is not wholly a
// number: a decimal comma or letters O for zeros; empty when there is none.
std::string LikelyCorrection(std::string text) {
  // Both substitutions are applied together, so "4O,5" becomes "40.5"; the result is offered only
  // when IsWhollyNumber accepts it.
  for (char& c : text) {
    if (c == ',') c = '.';
    if (c == 'O' || c == 'o') c = '0';
  }
  return IsWhollyNumber(text) ? text : std::string();
}

// What is wrong with the options' values: an empty file name, a correction
// that is not wholly a number, two outputs on standard output. Empty when
// nothing is.
std::string ValuesProblem(const Options& options) {
  // The checks run in a fixed order and only the first problem found is returned, so a later
  // mistake shows only once this one is mended.
  if (options.report_path && options.report_path->empty()) return "option '--report' needs a file name";
  if (options.csv_path && options.csv_path->empty()) return "option '--csv' needs a file name";
  const std::string& correction = options.settings.correction_text;
  // A correction that fails IsWhollyNumber is refused, with a guess from LikelyCorrection appended
  // when one exists: "12,5" suggests "12.5".
  if (!IsWhollyNumber(correction)) {
    const std::string likely = LikelyCorrection(correction);
    return "--correction '" + correction + "' is not a number" +
           (likely.empty() ? std::string() : "; did you mean '" + likely + "'?");
  }
  if (options.station_log && options.station_log->empty()) return "option '--log' needs a file name";
#ifndef NEVO_WITH_ARCHIVE
  // The Windows build has neither SQLite nor libpq nor libcurl.
  if (options.archive) return "--archive: the archive is not in this build";
  // Without the archive build, --archive and --forward are refused here, before any of the checks
  // below would look at them.
  if (!options.forward.empty()) return "--forward: sending frames on is not in this build";
#endif
  // An empty --archive value means the option was given without a TARGET, so the default path must
  // be known here.
  if (options.archive && options.archive->empty() && DefaultArchivePath().empty()) {
    return "--archive needs a TARGET: neither XDG_DATA_HOME nor HOME is set";
  }
  if (options.station && !IsStationCall(*options.station)) {
    return "--station '" + *options.station + "' is no station call (CALL or CALL-SSID)";
  }
  // Each bound is only tested for being parseable; its result is thrown away and the bounds are
  // read again where the archive is queried.
  for (const auto& [bound, name] : {std::pair{&options.from, "--from"}, std::pair{&options.to, "--to"}}) {
    if (*bound && !ParseRangeBound(**bound, false, 0)) {
      return std::string(name) + " '" + **bound + "' is no time (2008-05-13, 2008-05-13T12:00:30 or -7d)";
    }
  }
  // --kiss is checked before --aprs-is, so with both malformed the --kiss message is the one
  // shown.
  for (const bool network : {false, true}) {
    const std::optional<std::string>& link = network ? options.aprs_is : options.kiss;
    AddressProblem problem;
    // The address is checked against the same source that SourceFor will later pick, together with
    // the --baud value.
    if (link && !ParseSourceAddress(SourceFor(network, *link), *link, options.baud, problem)) {
      return std::string(network ? "--aprs-is" : "--kiss") + ": " +
             (problem.fault == AddressFault::kMalformed ? problem.detail : "'" + *link + "' names no host");
    }
  }
  // A negative speed is the -1 that ParseArguments stores for a --baud value that is not a
  // positive serial speed.
  if (options.baud < 0) return "--baud takes a serial line's speed, such as 9600 or 115200";
  if (options.locator && !IsLocator(*options.locator)) {
    return "--locator '" + *options.locator + "' is no Maidenhead locator (such as JN49 or JN49ar)";
  }
  // kBadThreads is the marker ThreadCount returns for any value it cannot accept.
  if (options.settings.threads == kBadThreads) return "--threads takes a number of threads from 1 to 1024";
  for (const std::string& source : options.sources) {
    if (!IsStationCall(source)) return "--source '" + source + "' is no station call (CALL or CALL-SSID)";
  }
  if (!IsStationCall(options.login)) return "--login '" + options.login + "' is no station call";
#ifdef NEVO_WITH_ARCHIVE
  for (const std::string& url : options.forward) {
    if (!IsWebAddress(url)) return "--forward '" + ShownUrl(url) + "' is no http:// or https:// address";
  }
#endif
  // Comparing an optional with "-" is false when the option is absent, so these checks concern
  // only outputs actually sent to standard output.
  if (options.report_path == "-" && options.csv_path == "-") {
    return "--report - and --csv - cannot both write to standard output";
  }
  if (options.json_path && options.json_path->empty()) return "option '--json' needs a file name";
  // When --json - clashes with both outputs, the message names --csv.
  if (options.json_path == "-" && (options.report_path == "-" || options.csv_path == "-")) {
    return std::string("--json - and ") + (options.csv_path == "-" ? "--csv -" : "--report -") +
           " cannot both write to standard output";
  }
  return {};
}

// A latitude or longitude in degrees, at most limit either way.
std::optional<double> Coordinate(const std::string& text, double limit) {
  // IsWhollyNumber guards against text with trailing rubbish, and LeadingNumber then reads the
  // value.
  if (!IsWhollyNumber(text)) return std::nullopt;
  const double degrees = LeadingNumber(text);
  // Infinities and NaN are refused along with out-of-range values: with a limit of 90, "91" gives
  // nullopt.
  if (!std::isfinite(degrees) || degrees < -limit || degrees > limit) return std::nullopt;
  return degrees;
}

// A serial line named without its folder (ttyUSB0, ttyACM1, COM3): the
// device in /dev when it is there; a host name otherwise.
bool LooksLikeDevice(const std::string& name) {
  // The prefix tests are case-sensitive: "ttyUSB0" and "COM3" pass, "comx" does not.
  return name.rfind("tty", 0) == 0 || name.rfind("COM", 0) == 0 || name.rfind("cu.", 0) == 0;
}

// Parses args the GNU way: --opt=value or --opt value, unambiguous
// abbreviations, options after logs, -- ending the options.
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::string& problem) {
  // Long-only codes start at 256 so they can never be confused with a short option's character or
  // with the '?' and ':' refusals; each group of options starts from its own base.
  enum { kNoPrefix = 256, kNoReport, kReport, kCorrection, kCsv, kForce, kFollow, kMerge };
  enum { kKiss = 300, kAprsIs, kBaud, kSource, kLogin, kLog, kThreads };
  enum { kArchive = 400, kStation, kFrom, kTo, kLimits, kAlarmStatus };
  enum { kConfig = 500, kLatitude, kLongitude, kLocator, kNoradId, kForward, kForwardReplays, kJson };
  // Every entry has a null flag pointer, so getopt_long returns the entry's code itself, which the
  // switch below dispatches on; the all-null entry ends the table.
  static const option kLong[] = {
      {"kiss", required_argument, nullptr, kKiss},      {"aprs-is", required_argument, nullptr, kAprsIs},
      {"baud", required_argument, nullptr, kBaud},      {"source", required_argument, nullptr, kSource},
      {"login", required_argument, nullptr, kLogin},    {"log", required_argument, nullptr, kLog},
      {"no-prefix", no_argument, nullptr, kNoPrefix},   {"no-report", no_argument, nullptr, kNoReport},
      {"report", required_argument, nullptr, kReport},  {"correction", required_argument, nullptr, kCorrection},
      {"csv", required_argument, nullptr, kCsv},        {"force", no_argument, nullptr, kForce},
      {"follow", no_argument, nullptr, kFollow},        {"merge", no_argument, nullptr, kMerge},
      {"threads", required_argument, nullptr, kThreads},
      {"archive", optional_argument, nullptr, kArchive}, {"station", required_argument, nullptr, kStation},
      {"from", required_argument, nullptr, kFrom},        {"to", required_argument, nullptr, kTo},
      {"limits", required_argument, nullptr, kLimits},    {"alarm-status", no_argument, nullptr, kAlarmStatus},
      {"config", required_argument, nullptr, kConfig},    {"latitude", required_argument, nullptr, kLatitude},
      {"longitude", required_argument, nullptr, kLongitude}, {"locator", required_argument, nullptr, kLocator},
      {"norad-id", required_argument, nullptr, kNoradId},  {"forward", required_argument, nullptr, kForward},
      {"forward-replays", no_argument, nullptr, kForwardReplays},
      {"json", required_argument, nullptr, kJson},
      {"help", no_argument, nullptr, 'h'},              {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long wants writable char* and may reorder argv, so it works over private copies that
  // must stay alive for the whole loop.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  // The program name fills argv[0], which getopt skips; it is static so its pointer remains valid
  // after the function returns.
  static char program[] = "nevo-tlm";
  argv.push_back(program);
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  Options options;
  // getopt keeps its place in globals: 0 starts afresh; its own messages are
  // replaced by ours.
  optind = 0;
  opterr = 0;
  // argc leaves out the trailing null pointer pushed above.
  const int argc = static_cast<int>(argv.size()) - 1;
  for (;;) {
    // The leading ':' makes a missing value come back as ':' rather than '?', which OptionProblem
    // uses to pick its message.
    const int code = getopt_long(argc, argv.data(), ":hV", kLong, nullptr);
    if (code == -1) break;
    switch (code) {
      case kNoPrefix: options.settings.prefix_mode = false; break;
      case kNoReport: options.settings.write_report = false; break;
      case kReport: options.report_path = StandardOutputAsDash(optarg); break;
      case kCorrection: options.settings.correction_text = optarg; break;
      case kCsv: options.csv_path = StandardOutputAsDash(optarg); break;
      case kForce: options.force = true; break;
      case kFollow: options.follow = true; break;
      case kMerge: options.merge = true; break;
      case kKiss: options.kiss = optarg; break;
      case kAprsIs: options.aprs_is = optarg; break;
      case kBaud:
        // std::atoi gives 0 for text that is not a number, so any rejected speed becomes -1;
        // baud_given is set either way so LogsProblem can still check where --baud belongs.
        options.baud = std::atoi(optarg) > 0 && IsSerialSpeed(std::atoi(optarg)) ? std::atoi(optarg) : -1;
        options.baud_given = true;
        break;
      case kSource: options.sources.emplace_back(optarg); break;
      case kLogin: options.login = optarg; break;
      case kLog: options.station_log = optarg; break;
      case kThreads: options.settings.threads = ThreadCount(optarg); break;
      // An optional argument is seen only in the "--archive=TARGET" form; a bare --archive leaves
      // optarg null, recorded as an empty target meaning the default file, and a following word
      // becomes a LOG.
      case kArchive: options.archive = optarg != nullptr ? optarg : ""; break;
      case kStation: options.station = optarg; break;
      case kFrom: options.from = optarg; break;
      case kTo: options.to = optarg; break;
      case kLimits: options.limits_path = optarg; break;
      case kAlarmStatus: options.alarm_status = true; break;
      case kConfig: options.config_path = optarg; break;
      case kLatitude:
      case kLongitude: {
        const bool latitude = code == kLatitude;
        std::optional<double>& degrees = latitude ? options.latitude : options.longitude;
        // Latitudes are limited to 90 degrees either way and longitudes to 180, and a bad value
        // ends parsing at once with its own message.
        degrees = Coordinate(optarg, latitude ? 90 : 180);
        if (!degrees) {
          problem = latitude ? std::string("--latitude '") + optarg +
                                   "' is no latitude (degrees from -90 to 90, north positive)"
                             : std::string("--longitude '") + optarg +
                                   "' is no longitude (degrees from -180 to 180, east positive)";
          return std::nullopt;
        }
        break;
      }
      case kLocator: options.locator = optarg; break;
      case kNoradId: {
        const std::string text = optarg;
        // At most nine digits keeps std::stol within range; any run of zeros, such as "000", is
        // refused as number 0.
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos || std::stol(text) == 0) {
          problem = "--norad-id '" + text + "' is no satellite number";
          return std::nullopt;
        }
        options.norad_id = std::stol(text);
        break;
      }
      case kForward: options.forward.emplace_back(optarg); break;
      case kForwardReplays: options.forward_replays = true; break;
      case kJson: options.json_path = StandardOutputAsDash(optarg); break;
      case 'h': options.help = true; break;
      case 'V': options.version = true; break;
      default:
        // argv[optind - 1] is normally the argument getopt refused; an out-of-range optind hands
        // OptionProblem an empty string instead.
        problem = OptionProblem(code, kLong, optind > 0 && optind <= argc ? argv[static_cast<std::size_t>(optind - 1)] : "");
        return std::nullopt;
    }
  }
  // After GNU getopt's reordering, every argument that was not an option sits from optind onward,
  // in its original order, and becomes a log.
  for (int i = optind; i < argc; ++i) options.logs.emplace_back(argv[static_cast<std::size_t>(i)]);
  // A bare name that IsSerialLineName does not already accept, with neither '/' nor ':' and a
  // device-like prefix, is looked up in /dev: "ttyUSB0" becomes "/dev/ttyUSB0", while "host:8001"
  // stays a TCP address.
  if (options.kiss && !platform::IsSerialLineName(*options.kiss) && options.kiss->find('/') == std::string::npos &&
      options.kiss->find(':') == std::string::npos && LooksLikeDevice(*options.kiss)) {
    const std::string device = "/dev/" + *options.kiss;
    FileStatus there;
    if (platform::StatusOfPath(device, true, there) != 0) {
      problem = "--kiss '" + *options.kiss + "': there is no serial line " + device;
      return std::nullopt;
    }
    // With the leading '/', SourceFor now picks the serial source for this address.
    options.kiss = device;
  }
  // Value checks run only after every option has been read, so they can compare options with one
  // another.
  problem = ValuesProblem(options);
  if (!problem.empty()) return std::nullopt;
  return options;
}

// What makes the logs unfit for the options, in the order the checks are
// made; empty when they fit.
std::string LogsProblem(const Options& options) {
  // --baud is allowed only alongside a --kiss address that resolves to a serial line; a TCP --kiss
  // or --aprs-is alone is refused.
  if (options.baud_given && !(options.kiss && options.LiveSource().SerialLine())) {
    return "--baud goes with --kiss on a serial line (--kiss=/dev/ttyUSB0)";
  }
  if (options.alarm_status && !options.limits_path) return "--alarm-status goes with --limits";
  // A --json file is written as a finished whole, so it cannot go with output that never ends;
  // standard output is allowed because it is flushed frame by frame.
  if (options.json_path && *options.json_path != "-" && (options.follow || options.Live())) {
    return "--json=FILE writes a finished file; a followed log's or a live station's frames go out as they come "
           "with --json=-";
  }
  // A range is meaningful only when the archive is read rather than written.
  if ((options.from || options.to) && !options.ArchiveRead()) {
    return options.archive ? "--from and --to read the archive: they take no LOG" : "--from and --to go with --archive";
  }
  // Reading the archive returns from this branch, so the forwarding, live and log checks below
  // never apply to it.
  if (options.ArchiveRead()) {
    if (!options.csv_path && !options.report_path) return "reading the archive needs --csv or --report";
    if (options.merge) return "the archive's frames are merged already; --merge does not go with reading it";
    if (options.station_log) return "--log goes with --kiss or --aprs-is";
    if (options.follow && options.report_path == "-" && options.settings.write_report) {
      return "--follow adds to a report file; --report - does not go with it";
    }
    return {};
  }
  // Outside archive writing and live sessions, --station is accepted only with --json.
  if (options.station && !options.archive && !options.Live() && !options.json_path) {
    return "--station goes with --archive or --json";
  }
  if (options.forward_replays && options.forward.empty()) return "--forward-replays goes with --forward";
  if (!options.forward.empty()) {
    // Without a live source, forwarding needs both logs and --forward-replays.
    if (!options.Live() && (options.logs.empty() || !options.forward_replays)) {
      return "--forward sends on what a live station hears (--kiss or --aprs-is); a log's frames only with "
             "--forward-replays, since whoever heard them sent them on already";
    }
    if (!options.station) return "--forward needs the station's call (--station), which the servers credit";
    if (!(options.latitude && options.longitude) && !options.locator) {
      return "--forward needs the station's place: --latitude and --longitude, or --locator";
    }
    if (!options.norad_id) return "--forward needs the satellite's catalogue number (--norad-id)";
    // A source that carries every station only repeats frames that were already sent on, so
    // forwarding from it needs --forward-replays.
    if (options.LiveSource().CarriesEveryStation() && !options.forward_replays) {
      return "--forward with --aprs-is would send nothing: the network's frames were sent on by the stations that "
             "heard them; --forward-replays sends them again";
    }
  }
  // The live branch returns here as well, so the checks that follow apply only to decoding log
  // files.
  if (options.Live()) {
    if (options.kiss && options.aprs_is) return "--kiss and --aprs-is do not go together";
    if (!options.logs.empty()) return "a live session takes no LOG; --log names its station log";
    if (options.follow || options.merge) return "a live session follows its station log already";
    if (options.report_path) return "a live session writes its station log's report beside it";
    // The network source needs at least one --source; LiveOption names the option used in the
    // message.
    if (options.LiveSource().CarriesEveryStation() && options.sources.empty()) {
      return std::string(options.LiveOption()) + " needs --source: the network carries every station";
    }
    return {};
  }
  if (!options.sources.empty() || options.station_log) return "--source and --log go with --kiss or --aprs-is";
  if (options.logs.empty()) return "no log given";
  if (options.follow && options.merge) return "--follow and --merge do not go together";
  if (options.follow && options.logs.size() != 1) {
    return "--follow takes one log file";
  }
  // --merge reads each log as a file, so standard input ("-") cannot be one of them.
  if (options.merge && std::count(options.logs.begin(), options.logs.end(), "-") > 0) {
    return "--merge takes log files";
  }
  // Several logs can share one CSV only when --merge turns them into a single sequence of frames.
  if (options.csv_path && options.logs.size() != 1 && !options.merge) {
    return "--csv takes one log, or several with --merge";
  }
  if (options.report_path && options.logs.size() != 1) return "--report takes one log";
  // Without write_report (--no-report), --follow may still be given with --report -, since no
  // report is written.
  if (options.follow && options.report_path == "-" && options.settings.write_report) {
    return "--follow adds to a report file; --report - does not go with it";
  }
  if (std::count(options.logs.begin(), options.logs.end(), "-") > 1) {
    return "standard input can be read once";
  }
  return {};
}

}  // namespace

// The arguments are parsed once to find --config, then parsed again with the file's arguments
// placed before them, because later values overwrite earlier ones.
ParsedCommandLine ParseTlmOptions(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  parsed.options = ParseArguments(args, parsed.problem);
  // --help and --version bypass the configuration file and all the checks on logs.
  if (parsed.options && parsed.options->config_path && !parsed.options->help && !parsed.options->version) {
    // The file's options come first, so that the command line's win; a
    // list the command line gives replaces the file's.
    std::optional<std::vector<std::string>> from_file = ConfigArguments(*parsed.options->config_path, parsed.problem);
    // ConfigArguments fills in the problem itself when the file cannot be used.
    if (!from_file) {
      parsed.options.reset();
      return parsed;
    }
    // --source and --forward add to a list instead of replacing it, so the file's entries are
    // dropped whenever the command line gives its own; otherwise both sets would be kept.
    if (!parsed.options->sources.empty()) {
      std::erase_if(*from_file, [](const std::string& arg) { return arg.rfind("--source=", 0) == 0; });
    }
    if (!parsed.options->forward.empty()) {
      std::erase_if(*from_file, [](const std::string& arg) { return arg.rfind("--forward=", 0) == 0; });
    }
    std::vector<std::string> all = *from_file;
    all.insert(all.end(), args.begin(), args.end());
    // The second parse replaces both the options and the problem, so a mistake in the file is
    // reported just as one on the command line would be.
    parsed.options = ParseArguments(all, parsed.problem);
  }
  if (!parsed.options || parsed.options->help || parsed.options->version) return parsed;
  // Only options that passed every value check reach the checks on logs; any problem clears the
  // options, so callers test the optional alone.
  parsed.problem = LogsProblem(*parsed.options);
  if (!parsed.problem.empty()) parsed.options.reset();
  return parsed;
}

// The view refers to a compile-time constant, so it stays valid for the whole run.
std::string_view TlmUsage() { return kUsage; }

}  // namespace nevo
