// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of nevo-tlm, read and checked apart from running it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/live/live_settings.h"
#include "telemetry/live/packet_source.h"
#include "telemetry/load/log_decoder.h"
#include "telemetry/value_text.h"  // IsWhollyNumber

namespace nevo {

// What a command line asks for.
struct Options {
  LoadSettings settings;  // only prefix_mode, write_report, correction_text and threads come from the line
  std::vector<std::string> logs;
  std::optional<std::string> csv_path;
  std::optional<std::string> report_path;
  bool force = false;
  bool follow = false;
  bool merge = false;
  bool help = false;
  bool version = false;
  // A live station: packets from a radio modem (KISS over TCP or a serial
  // line) or the APRS network, into a station log.
  std::optional<std::string> kiss;     // HOST[:PORT] or a device
  std::optional<std::string> aprs_is;  // HOST[:PORT]
  int baud = 9600;
  bool baud_given = false;
  std::vector<std::string> sources;  // CALL[-SSID]
  std::string login = std::string(kDefaultLogin);
  std::optional<std::string> station_log;  // no value: nevo-YYYYMMDD.txt here, a new one each UTC day
  // The archive: TARGET of --archive, empty for the default file.
  std::optional<std::string> archive;
  std::optional<std::string> station;  // the receiving station's call
  // The range read from the archive, as written (read against the clock
  // when the command runs).
  std::optional<std::string> from;
  std::optional<std::string> to;
  // --limits=FILE: each violation said as it is decoded; read by the run.
  std::optional<std::string> limits_path;
  bool alarm_status = false;  // exit 3 when a red violation was seen
  // The station's place and the satellite it listens to, from --latitude,
  // --longitude, --locator and --norad-id (or a configuration file).
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::string> locator;
  std::optional<long> norad_id;
  // --forward=URL: SiDS servers each frame heard over the modem is sent
  // to; with --forward-replays, the network's frames too.
  std::vector<std::string> forward;
  // --json=FILE|-: one JSON object per frame per line.
  std::optional<std::string> json_path;
  bool forward_replays = false;
  std::optional<std::string> config_path;  // --config: options from a file, the command line winning
  [[nodiscard]] bool Live() const { return kiss || aprs_is; }
  // Reading the archive: --archive without LOG and without a live source.
  [[nodiscard]] bool ArchiveRead() const { return archive && logs.empty() && !Live(); }
  // Where a live session's packets come from: --kiss names a host or a
  // device, --aprs-is a server of the network.
  [[nodiscard]] const PacketSource& LiveSource() const;
  // The option that names it, and the address it gives.
  [[nodiscard]] std::string_view LiveOption() const { return aprs_is ? "--aprs-is" : "--kiss"; }
  [[nodiscard]] const std::string& LiveAddress() const { return aprs_is ? *aprs_is : *kiss; }
};

// A command line read: its options, or the usage error it is.
struct ParsedCommandLine {
  std::optional<Options> options;  // no value exactly when problem says what is wrong
  std::string problem;             // "no log given", "unknown option '--x'", ...
};

// Reads args (without the program name) the GNU way: --opt=value or --opt
// value, unambiguous abbreviations, options after logs, -- ending the
// options. An option that cannot be read is a problem even beside --help;
// with --help or --version the logs are not checked, otherwise they must
// suit the options (one log file for --follow, no standard input for
// --merge, ...). Not thread-safe: getopt_long keeps its place in globals.
[[nodiscard]] ParsedCommandLine ParseTlmOptions(const std::vector<std::string>& args);

// The text --help prints.
[[nodiscard]] std::string_view TlmUsage();

}  // namespace nevo
