// SPDX-License-Identifier: GPL-3.0-or-later
// nevo-tlm --merge of logs in time order, merged as they are decoded,
// against the same merge ordered in memory: every output the same, byte for
// byte; and logs out of order merged in memory.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/tlm_command.h"
#include "telemetry/reception_time.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr std::int64_t kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC

// A sensor frame of its own for each n.
std::string Frame(int n) {
  // The frame is copied from the sample sensor line so that only its first 8 characters change
  // between calls.
  std::string frame(test::kSensorLine);
  // Writes 8 digits for any n below 90000000 (n = 7 gives "10000007"), so frames with different n
  // carry different text, while the same n always yields the same text, as the duplicate cases
  // need.
  return frame.replace(0, 8, std::to_string(10000000 + n));
}

// A line heard s seconds after noon.
std::string At(int s, const std::string& frame) { return ReceptionPrefix(kNoon + s) + frame + "\r\n"; }

// The archive's rows, in the order they went in.
std::string ArchiveRows(const std::string& path) {
  // On a failed open SQLite may still hand back a handle, so it is closed before returning.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    // A run without --archive leaves no archive, so both runs give this same string and compare
    // equal.
    return "no archive";
  }
  std::string rows;
  // Receptions are ordered by their columns rather than by id, so the two runs' rows match even
  // when they were inserted in another order.
  for (const char* query : {"SELECT * FROM frames ORDER BY id", "SELECT * FROM logs ORDER BY id",
                            "SELECT * FROM stations ORDER BY id",
                            "SELECT * FROM receptions ORDER BY frame_id, station_id, heard"}) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const unsigned char* text = sqlite3_column_text(statement, c);
        // A NULL column prints as "NULL"; every cell, the last included, ends in "|".
        rows += (text != nullptr ? reinterpret_cast<const char*>(text) : "NULL") + std::string("|");
      }
      rows += "\n";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

// Everything a run wrote: its streams, status, files and archive.
struct Written {
  int status = 0;
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;
  std::string archive;
  // The defaulted comparison checks all five fields, so a difference in any stream, file or the
  // archive makes two runs unequal.
  bool operator==(const Written&) const = default;
};

// Runs nevo-tlm in dir, then takes what it wrote (all but the files kept) away.
Written RunIn(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& kept,
              bool in_memory, bool& streamed) {
  // Each run gets a fresh world whose streamed flag is written through the given reference, so the
  // caller can see which merge path was taken.
  TlmWorld world;
  world.merge_in_memory = in_memory;
  world.merge_streamed = &streamed;
  std::ostringstream out;
  std::ostringstream err;
  Written written;
  // Standard input is descriptor 0 and standard output descriptor 1, as in a real process.
  written.status = RunTlmCommand(args, out, err, 0, 1, world);
  written.out = out.str();
  written.err = err.str();
  // The archive is read before the folder is emptied below.
  written.archive = ArchiveRows(dir / "archive.sqlite");
  std::vector<std::filesystem::path> made;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    // Inputs (the logs and limits.toml) stay, so the second run reads the very same files.
    if (std::find(kept.begin(), kept.end(), name) != kept.end()) continue;
    // The archive file and any names starting with it are left out of files, since the archive is
    // compared by its rows, but they are still removed.
    if (name.rfind("archive.sqlite", 0) != 0) written.files[name] = ReadFile(entry.path().string());
    made.push_back(entry.path());
  }
  // Paths are collected first and removed afterwards, so the folder does not change while it is
  // being iterated.
  for (const std::filesystem::path& path : made) std::filesystem::remove(path);
  return written;
}

TEST(MergeAsTheyStream, WritesWhatTheMergeInMemoryWrites) {
  const std::string analog(test::kAnalogLine);
  const std::string short_55(test::kShortSensorLine);
  const std::string short_54 = Frame(7).erase(20, 2);
  const std::string monitor = "2008-05-13 12:00:03 UTC: NEVO-1>APRS,qAR,DL0ABC:";
  // Puts 4 other characters at offset 15 of the analog line, the same offset AnalogWithBattery
  // uses.
  const auto battery = [&](const char* hex) { return std::string(analog).replace(15, 4, hex); };
  struct Case {
    const char* what;
    std::vector<std::string> logs;  // a.txt, b.txt, ... in this order
    std::vector<std::string> options;
    // Whether the streamed run is expected to merge as it decodes; it is false where a log has a
    // prefix that is no time, goes back in time, or has no prefix.
    bool streams;
  };
  const Case cases[] = {
      {"interleaved times",
       {At(0, Frame(1)) + At(2, Frame(2)) + At(4, analog), At(1, Frame(3)) + At(3, Frame(4)) + At(5, Frame(5)),
        At(2, Frame(6)) + At(9, Frame(8))},
       {"--csv=all.csv"},
       true},
      {"interleaved times, no CSV", {At(0, Frame(1)) + At(2, analog), At(1, Frame(3)) + At(3, Frame(4))}, {}, true},
      {"equal times keep the logs' order",
       {At(0, Frame(1)) + At(0, Frame(2)) + At(1, analog), At(0, Frame(3)) + At(1, Frame(4)), At(0, Frame(5))},
       {"--csv=all.csv"},
       true},
      {"duplicates across logs, into the archive",
       {At(0, Frame(1)) + At(1, Frame(2)) + monitor + Frame(3) + "\r\n",
        At(0, Frame(1)) + At(1, Frame(2)) + At(1, Frame(4)) + monitor + Frame(3) + "\r\n", At(1, Frame(2))},
       {"--csv=all.csv", "--archive=archive.sqlite", "--station=N0CALL"},
       true},
      {"duplicates within one log are kept until another log has them",
       {At(0, Frame(1)) + At(0, Frame(1)) + At(1, Frame(2)), At(0, Frame(1)) + At(0, Frame(9)) + At(1, Frame(2)),
        At(0, Frame(1)) + At(1, Frame(2)) + At(1, Frame(2))},
       {"--csv=all.csv", "--json=feed.json"},
       true},
      {"limits said of the merged frames",
       {At(0, analog) + At(2, battery("7000")) + At(4, battery("0100")),
        At(1, battery("7000")) + At(3, analog) + At(5, battery("0100"))},
       {"--csv=all.csv", "--limits=limits.toml", "--alarm-status"},
       true},
      {"an empty log", {At(0, Frame(1)) + At(2, Frame(2)), "", At(1, Frame(3))}, {"--csv=all.csv"}, true},
      {"one log", {At(0, Frame(1)) + At(1, Frame(1))}, {"--csv=all.csv"}, true},
      {"a torn last line",
       {At(0, Frame(1)) + ReceptionPrefix(kNoon + 3) + Frame(2).substr(0, 20), At(1, Frame(3)) + At(3, Frame(4))},
       {"--csv=all.csv"},
       true},
      {"repaired sensor lines",
       {At(0, short_55) + At(1, short_54) + At(2, Frame(1)), At(0, short_55) + At(1, Frame(7)) + At(2, short_54)},
       {"--csv=all.csv", "--archive=archive.sqlite"},
       true},
      {"a prefix that is no time",
       {At(0, Frame(1)) + "x:" + Frame(2) + "\r\n" + At(2, Frame(3)), At(1, Frame(1)) + At(2, Frame(3))},
       {"--csv=all.csv"},
       false},
      {"a log that goes back in time in its last line",
       {At(0, Frame(1)) + At(5, Frame(2)) + At(4, Frame(3)), At(4, Frame(3)) + At(5, Frame(4))},
       {"--csv=all.csv", "--archive=archive.sqlite"},
       false},
      {"no prefixes", {Frame(1) + "\r\n", Frame(1) + "\r\n"}, {"--no-prefix", "--csv=all.csv"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // names starts with limits.toml and then gains each log's name, so it serves as the kept list
    // for RunIn.
    std::vector<std::string> names = {"limits.toml"};  // the files read, kept from run to run
    // Written for every case, though only the limits case reads it.
    WriteFile(dir / names.front(), "[\"Battery Input\"]\nred_high = 100\nyellow_low = 9\npersistence = 2\n");
    std::vector<std::string> args = {"--merge"};
    for (const std::string& option : c.options) {
      const std::size_t equals = option.find('=');
      // An option counts as a file when a '.' follows its '=': "--csv=all.csv" becomes
      // "--csv=<dir>/all.csv", while "--station=N0CALL" stays as given.
      const bool file = equals != std::string::npos && option.find('.', equals) != std::string::npos;
      args.push_back(file ? option.substr(0, equals + 1) + dir / option.substr(equals + 1) : option);
    }
    for (const std::string& log : c.logs) {
      // The minus one skips limits.toml, so the first log is a.txt, the second b.txt, and so on.
      names.push_back(std::string(1, static_cast<char>('a' + names.size() - 1)) + ".txt");
      WriteFile(dir / names.back(), log);
      args.push_back(dir / names.back());
    }
    // Starting from true lets the next check show that the in-memory run actually set the flag to
    // false.
    bool streamed = true;
    const Written in_memory = RunIn(dir, args, names, true, streamed);
    EXPECT_FALSE(streamed);
    const Written as_streamed = RunIn(dir, args, names, false, streamed);
    // The same flag is reused; the in-memory run has just left it false.
    EXPECT_EQ(streamed, c.streams);
    EXPECT_EQ(as_streamed.status, in_memory.status);
    EXPECT_EQ(as_streamed.out, in_memory.out);
    EXPECT_EQ(as_streamed.err, in_memory.err);
    EXPECT_EQ(as_streamed.files, in_memory.files);
    EXPECT_EQ(as_streamed.archive, in_memory.archive);
    // Every log gets its own report, so at least one file per log is left behind.
    EXPECT_GE(in_memory.files.size(), c.logs.size()) << "a report per log";
    // The limits' case has violations to say, and a red one.
    EXPECT_EQ(in_memory.status == 3, !c.options.empty() && c.options.back() == "--alarm-status") << in_memory.err;
  }
}

}  // namespace
}  // namespace nevo
