// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/tlm_options.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/station_config.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

// A command line as read, in one text: its problem, or its logs in brackets
// and every option that differs from its default. Both at once would show.
std::string Describe(const ParsedCommandLine& parsed) {
  // The text starts with the problem when there is one, and gets nothing else when parsing gave no
  // options.
  std::string text = parsed.problem.empty() ? "" : "problem: " + parsed.problem;
  // With no options the result is the problem alone, such as "problem: no log given".
  if (!parsed.options) return text;
  const Options& o = *parsed.options;
  // "logs:" is written even when no log was given, so a lone "-h" reads "logs: help".
  text += "logs:";
  for (const std::string& log : o.logs) text += " [" + log + "]";
  if (!o.settings.prefix_mode) text += " no-prefix";
  if (!o.settings.write_report) text += " no-report";
  // The correction is compared as text with its default "400". An explicit "--correction=400"
  // therefore leaves no trace, and " 7 " shows with its spaces, as the cases expect.
  if (o.settings.correction_text != "400") text += " correction=[" + o.settings.correction_text + "]";
  // Paths are printed as stored. The cases show standard output stored as "-" whichever name was
  // given, so "/dev/stdout" and "/dev/fd/1" both read "report=[-]".
  if (o.report_path) text += " report=[" + *o.report_path + "]";
  if (o.csv_path) text += " csv=[" + *o.csv_path + "]";
  // The flags always follow in this fixed order, so expected texts list them in this order
  // whatever order the command line used, as in "--follow --no-report --report=-".
  if (o.force) text += " force";
  if (o.follow) text += " follow";
  if (o.merge) text += " merge";
  if (o.help) text += " help";
  if (o.version) text += " version";
  return text;
}

// Each case is an argument list without the program name, and the Describe text it must give. The
// groups run from plain reading, through option errors and value errors, to the checks of logs
// against options.
TEST(TlmOptions, ReadAndChecked) {
  // Cases within a group test precedence. For example "--follow --merge" with no log must report
  // "no log given" before the conflict between the two options.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a"}, "logs: [a]"},
      {{"-"}, "logs: [-]"},
      {{"--no-prefix", "--no-report", "--force", "--correction", "12.5", "a"},
       "logs: [a] no-prefix no-report correction=[12.5] force"},
      // Abbreviations, values after = (which may hold = or be empty) or as the next argument.
      {{"--no-p", "--no-r", "--corr", "7", "--forc", "--rep", "r.tlm", "a"},
       "logs: [a] no-prefix no-report correction=[7] report=[r.tlm] force"},
      {{"--report=r.tlm", "--correction= 7 ", "--csv=x=y.csv", "a"}, "logs: [a] correction=[ 7 ] report=[r.tlm] csv=[x=y.csv]"},
      // Standard output by any of its names.
      {{"--report", "/dev/stdout", "a"}, "logs: [a] report=[-]"},
      {{"--report=/dev/fd/1", "--csv=x.csv", "a"}, "logs: [a] report=[-] csv=[x.csv]"},
      {{"--csv", "/dev/stdout", "a"}, "logs: [a] csv=[-]"},
      {{"--csv=/dev/fd/1", "--report=r.tlm", "a"}, "logs: [a] report=[r.tlm] csv=[-]"},
      {{"--follow", "--no-report", "--report=-", "a"}, "logs: [a] no-report report=[-] follow"},
      {{"--correction", "-5", "--csv", "-", "a"}, "logs: [a] correction=[-5] csv=[-]"},
      {{"--correction=1", "--correction=2", "a"}, "logs: [a] correction=[2]"},
      // Options after the logs, and -- ending the options.
      {{"a", "--me", "b", "--no-report"}, "logs: [a] [b] no-report merge"},
      {{"--no-report", "--", "--merge", "-"}, "logs: [--merge] [-] no-report"},
      {{"--merge", "--csv=all.csv", "a", "b"}, "logs: [a] [b] csv=[all.csv] merge"},
      {{"--follow", "--csv", "-", "a"}, "logs: [a] csv=[-] follow"},
      {{"--report=r.tlm", "-"}, "logs: [-] report=[r.tlm]"},
      // --help and --version skip the checks of the logs, but not of the options.
      {{"-h"}, "logs: help"},
      {{"--help", "--follow", "--merge", "-", "-"}, "logs: [-] [-] follow merge help"},
      {{"-V"}, "logs: version"},
      {{"--vers", "a"}, "logs: [a] version"},
      {{"-hV"}, "logs: help version"},
      {{"-h", "--bogus"}, "problem: unknown option '--bogus'"},
      {{"-hx"}, "problem: unknown option '-x'"},
      // Options that cannot be read.
      {{"--bogus", "a"}, "problem: unknown option '--bogus'"},
      {{"--bogus=1", "a"}, "problem: unknown option '--bogus'"},
      {{"-x", "a"}, "problem: unknown option '-x'"},
      {{"--no-", "a"}, "problem: ambiguous option '--no-'"},
      {{"--f", "a"}, "problem: ambiguous option '--f'"},
      {{"a", "--correction"}, "problem: option '--correction' needs a value"},
      {{"a", "--cs"}, "problem: option '--cs' needs a value"},
      {{"--no-report=1", "a"}, "problem: option '--no-report' takes no value"},
      {{"--forc=yes", "a"}, "problem: option '--force' takes no value"},
      // Values that cannot be meant, even beside --help.
      {{"--csv=", "a"}, "problem: option '--csv' needs a file name"},
      {{"--csv", "", "a"}, "problem: option '--csv' needs a file name"},
      {{"--report=", "a"}, "problem: option '--report' needs a file name"},
      {{"-h", "--rep="}, "problem: option '--report' needs a file name"},
      {{"--correction=", "a"}, "problem: --correction '' is not a number"},
      {{"--correction", "  ", "a"}, "problem: --correction '  ' is not a number"},
      {{"--correction", " 7V", "a"}, "problem: --correction ' 7V' is not a number"},
      {{"--correction=4OO", "a"}, "problem: --correction '4OO' is not a number; did you mean '400'?"},
      {{"--correction=12,5", "a"}, "problem: --correction '12,5' is not a number; did you mean '12.5'?"},
      {{"--correction=-0,5", "-h"}, "problem: --correction '-0,5' is not a number; did you mean '-0.5'?"},
      {{"--correction=1,2,3", "a"}, "problem: --correction '1,2,3' is not a number"},
      {{"--report=-", "--csv=-", "a"}, "problem: --report - and --csv - cannot both write to standard output"},
      {{"--report=/dev/stdout", "--csv=/dev/fd/1", "a"},
       "problem: --report - and --csv - cannot both write to standard output"},
      // Logs that do not suit the options, checked in this order.
      {{}, "problem: no log given"},
      {{"--follow", "--merge"}, "problem: no log given"},
      {{"--follow", "--merge", "a"}, "problem: --follow and --merge do not go together"},
      {{"--follow", "a", "b"}, "problem: --follow takes one log file"},
      {{"--follow", "-"}, "logs: [-] follow"},
      // A live station takes no logs; its options go together.
      {{"--kiss", "localhost", "a"}, "problem: a live session takes no LOG; --log names its station log"},
      {{"--kiss", "localhost", "--aprs-is", "h"}, "problem: --kiss and --aprs-is do not go together"},
      {{"--aprs-is", "rotate.example"}, "problem: --aprs-is needs --source: the network carries every station"},
      {{"--kiss", "h:1", "--follow"}, "problem: a live session follows its station log already"},
      {{"--kiss", "h:1", "--report", "r"}, "problem: a live session writes its station log's report beside it"},
      {{"--source", "N0CALL", "a"}, "problem: --source and --log go with --kiss or --aprs-is"},
      {{"--kiss", "h:0"}, "problem: --kiss: '0' is no port number"},
      {{"--kiss", "h:x"}, "problem: --kiss: 'x' is no port number"},
      {{"--kiss", ":8001"}, "problem: --kiss: ':8001' names no host"},
      {{"--aprs-is", "/dev/ttyS0", "--source", "N0CALL"}, "problem: --aprs-is: '/dev/ttyS0' names no host"},
      {{"--kiss", "/dev/ttyS0", "--baud", "1234"}, "problem: --baud takes a serial line's speed, such as 9600 or 115200"},
      {{"--kiss", "h", "--source", "NEVO1-16"}, "problem: --source 'NEVO1-16' is no station call (CALL or CALL-SSID)"},
      {{"--kiss", "h", "--source", "TOOLONG1"}, "problem: --source 'TOOLONG1' is no station call (CALL or CALL-SSID)"},
      {{"--kiss", "h", "--log="}, "problem: option '--log' needs a file name"},
      {{"--merge", "a", "-"}, "problem: --merge takes log files"},
      {{"--merge", "-", "-"}, "problem: --merge takes log files"},
      {{"--csv", "-", "a", "b"}, "problem: --csv takes one log, or several with --merge"},
      {{"--csv=x", "--report=r", "a", "b"}, "problem: --csv takes one log, or several with --merge"},
      {{"--report=r", "a", "b"}, "problem: --report takes one log"},
      {{"--report=r", "-", "-"}, "problem: --report takes one log"},
      {{"--follow", "--report=/dev/stdout", "a"}, "problem: --follow adds to a report file; --report - does not go with it"},
      {{"-", "a", "-"}, "problem: standard input can be read once"},
  };
  // The failure message repeats the arguments in brackets, so empty and blank ones stay visible:
  // "--csv", "" prints as " [--csv] []".
  for (const auto& [args, expected] : cases) {
    std::string line;
    for (const std::string& arg : args) line += " [" + arg + "]";
    // "nevo-tlm" only heads the failure message; it is not passed to the parser.
    EXPECT_EQ(Describe(ParseTlmOptions(args)), expected) << "nevo-tlm" << line;
  }
}

// Per these cases, a number is an optional sign, then digits with at most one point and at least
// one digit. Only spaces may surround it: "  12.5  " passes but "\t1" fails. Exponents, hex,
// commas and a space after the sign are all refused.
TEST(TlmOptions, WhollyANumber) {
  const std::pair<std::string, bool> cases[] = {
      {"400", true},   {"  12.5  ", true}, {"-7", true},    {"+7", true},    {"7.", true},
      {".5", true},    {"", false},        {"   ", false}, {".", false},    {"-", false},
      {"+-1", false},  {"1.2.3", false},   {" 7V", false}, {"4OO", false},  {"1 2", false},
      {"1e3", false},  {"0x10", false},    {"\t1", false}, {"1,5", false},  {"- 1", false},
  };
  // The text is quoted in the message so leading and trailing spaces show.
  for (const auto& [text, wholly] : cases) EXPECT_EQ(IsWhollyNumber(text), wholly) << "'" << text << "'";
}

}  // namespace
}  // namespace nevo

namespace nevo {
namespace {

// A station's configuration: its keys stand for options given before the
// command line's, and what it cannot mean is a problem naming its line.
TEST(TlmOptions, AStationsConfiguration) {
  // Every config() call truncates and rewrites the same station.conf and returns the same path. A
  // path stays valid only until the next call writes new text into it.
  const test::TempDir dir;
  const auto config = [&](const std::string& text) {
    const std::string path = dir / "station.conf";
    // The ofstream is a temporary, so it is flushed and closed at the end of this statement,
    // before the path is returned and read.
    std::ofstream(path, std::ios::trunc) << text;
    return path;
  };
  // Quoted texts, numbers, a list, a boolean and a "#" comment line all appear here. The file
  // gives kiss, which stands for a live session, so the command line needs no log.
  const std::string good = config(
      "# a station\n"
      "station = \"N0CALL-10\"\nlatitude = 49.73\nlongitude = 8.96\nlocator = \"JN49ar\"\nnorad-id = 99999\n"
      "kiss = \"127.0.0.1:8001\"\nsource = [\"NEVO-1\", \"NEVO-2\"]\nlog = \"/var/lib/nevo-tlm\"\ncorrection = 12.5\n"
      "no-report = true\n");
  // The file is read first and the command line after, so --correction=7 overrides the file's
  // 12.5.
  ParsedCommandLine parsed = ParseTlmOptions({"--config", good, "--correction=7"});
  ASSERT_TRUE(parsed.options) << parsed.problem;
  const Options& o = *parsed.options;
  EXPECT_EQ(o.station, "N0CALL-10");
  EXPECT_EQ(o.latitude, 49.73);
  EXPECT_EQ(o.longitude, 8.96);
  EXPECT_EQ(o.locator, "JN49ar");
  EXPECT_EQ(o.norad_id, 99999);
  EXPECT_EQ(o.kiss, "127.0.0.1:8001");
  EXPECT_EQ(o.sources, (std::vector<std::string>{"NEVO-1", "NEVO-2"}));
  EXPECT_EQ(o.station_log, "/var/lib/nevo-tlm");
  // "no-report = true" in the file clears write_report just as the option would.
  EXPECT_FALSE(o.settings.write_report);
  EXPECT_EQ(o.settings.correction_text, "7") << "the command line wins";
  // A list on the command line replaces the file's.
  parsed = ParseTlmOptions({"--config=" + good, "--source=OTHER"});
  ASSERT_TRUE(parsed.options) << parsed.problem;
  // Sources from the command line replace the file's two instead of being added to them.
  EXPECT_EQ(parsed.options->sources, std::vector<std::string>{"OTHER"});
  // This overwrites station.conf, so `good` from here on names this text. That is why every use of
  // `good` comes before this line.
  const std::string forwarding = config(
      "station = \"N0CALL-10\"\nlocator = \"JN49ar\"\nnorad-id = 99999\nkiss = \"h\"\n"
      "forward = [\"https://a.example.org/\", \"https://b.example.org/\"]\n");
  // The file gives the station call, a locator for the place, a NORAD id and kiss. Together these
  // meet each requirement of --forward checked in `wrong` below.
  parsed = ParseTlmOptions({"--config=" + forwarding});
  ASSERT_TRUE(parsed.options) << parsed.problem;
  EXPECT_EQ(parsed.options->forward.size(), 2u);
  // As with sources, one --forward on the command line replaces the file's two addresses.
  parsed = ParseTlmOptions({"--config=" + forwarding, "--forward=https://c.example.org/"});
  ASSERT_TRUE(parsed.options) << parsed.problem;
  EXPECT_EQ(parsed.options->forward, std::vector<std::string>{"https://c.example.org/"});

  const std::pair<std::string, std::string> bad[] = {
      {"kiss = \"h\"\nforwards = [\"x\"]\n", "line 2: unknown key 'forwards'"},
      {"forward = 3\n", "line 1: 'forward' takes a text or a list of texts"},
      {"\nlatitude = \"north\"\n", "line 2: 'latitude' takes a number"},
      {"norad-id = 1.5\n", "line 1: 'norad-id' takes a whole number"},
      {"source = [\"A\", 3]\n", "line 1: 'source' takes a text or a list of texts"},
      {"no-report = \"yes\"\n", "line 1: 'no-report' takes true or false"},
      {"locator = \"XX99\"\n", "line 1: 'locator' 'XX99' is no Maidenhead locator (such as JN49 or JN49ar)"},
  };
  // The log "a" is given, so only the file can cause the problem.
  for (const auto& [text, problem] : bad) {
    const std::string path = config(text);
    // The problem must name the file, so each case compares against this path plus ", " and its
    // own message.
    parsed = ParseTlmOptions({"--config", path, "a"});
    EXPECT_FALSE(parsed.options) << text;
    EXPECT_EQ(parsed.problem, path + ", " + problem);
  }
  // An unclosed list: only the start of the message is fixed here, the path and ", line ".
  parsed = ParseTlmOptions({"--config", config("kiss = \"h\"\nstation = [\n"), "a"});
  // rfind from position 0 matches only at the start, so this is a starts-with test.
  EXPECT_EQ(parsed.problem.rfind(dir / "station.conf" + ", line ", 0), 0u) << parsed.problem;
  parsed = ParseTlmOptions({"--config", dir / "none.conf", "a"});
  // A file that cannot be opened gives the path, ": cannot be read: " and the system's error text,
  // with no line number.
  EXPECT_EQ(parsed.problem, dir / "none.conf" + ": cannot be read: No such file or directory");

  // Options that make no sense together, and places that are none.
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"--baud=9600", "a"}, "--baud goes with --kiss on a serial line (--kiss=/dev/ttyUSB0)"},
      {{"--kiss=h", "--baud=9600"}, "--baud goes with --kiss on a serial line (--kiss=/dev/ttyUSB0)"},
      {{"--kiss=ttyNEVO9"}, "--kiss 'ttyNEVO9': there is no serial line /dev/ttyNEVO9"},
      {{"--latitude=91", "a"}, "--latitude '91' is no latitude (degrees from -90 to 90, north positive)"},
      {{"--longitude=east", "a"}, "--longitude 'east' is no longitude (degrees from -180 to 180, east positive)"},
      {{"--locator=JN4", "a"}, "--locator 'JN4' is no Maidenhead locator (such as JN49 or JN49ar)"},
      {{"--norad-id=0", "a"}, "--norad-id '0' is no satellite number"},
      {{"--forward=https://db.example.org/", "a"},
       "--forward sends on what a live station hears (--kiss or --aprs-is); a log's frames only with "
       "--forward-replays, since whoever heard them sent them on already"},
      {{"--kiss=h", "--forward=ftp://me:pw@db.example.org/"}, "--forward 'ftp://db.example.org/' is no http:// or https:// address"},
      {{"--kiss=h", "--forward=https://db.example.org/"},
       "--forward needs the station's call (--station), which the servers credit"},
      {{"--kiss=h", "--forward=https://db.example.org/", "--station=N0CALL", "--latitude=49"},
       "--forward needs the station's place: --latitude and --longitude, or --locator"},
      {{"--kiss=h", "--forward=https://db.example.org/", "--station=N0CALL", "--locator=JN49"},
       "--forward needs the satellite's catalogue number (--norad-id)"},
      {{"--aprs-is=h", "--source=NEVO-1", "--forward=https://db.example.org/", "--station=N0CALL", "--locator=JN49",
        "--norad-id=99999"},
       "--forward with --aprs-is would send nothing: the network's frames were sent on by the stations that heard "
       "them; --forward-replays sends them again"},
      {{"--forward-replays", "a"}, "--forward-replays goes with --forward"},
  };
  // The problem is read directly, without Describe's "problem: " prefix. A user and password in a
  // --forward address are dropped from the message, as in the ftp case.
  for (const auto& [args, problem] : wrong) EXPECT_EQ(ParseTlmOptions(args).problem, problem);
  // Locators are matched regardless of case and may have eight characters. "JN49ay" fails because
  // Maidenhead subsquare letters run only from a to x.
  EXPECT_TRUE(IsLocator("jn49AR12"));
  EXPECT_FALSE(IsLocator("JN49ay"));
}

}  // namespace
}  // namespace nevo
