// SPDX-License-Identifier: GPL-3.0-or-later
// A log decoded on several threads gives what one thread gives: the same
// frames, counts, warnings, report, CSV rows and place to go on from. The
// blocks are made tiny so that lines of every kind cross their borders.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"
#include "telemetry/outputs/csv_row_writer.h"
#include "telemetry/load/log_decoder.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every kind of line, with each kind of line end in turn.
std::string EveryKindOfLine(const std::string& last_line_end) {
  const std::string sensor(test::kSensorLine);
  const std::vector<std::string> lines = {
      "20080718120000: " + sensor,
      "20080718120030: " + std::string(test::kAnalogLine),
      std::string(test::kShortSensorLine),                      // 55 digits, repaired
      std::string(test::kShortSensorLine.substr(0, 54)),        // 54 digits, repaired
      "  " + sensor + "\t",                                     // blanks around
      "",                                                       // empty
      "not a frame: but an analog word",                        // charts as analog
      std::string("nul\0inside", 10),                           // a NUL byte
      std::string(3000, '7'),                                   // longer than many blocks
      "20080718120100:" + sensor.substr(0, 40),                 // too short
      sensor + sensor,                                          // too long
  };
  const char* const ends[] = {"\n", "\r\n", "\r"};
  std::string log;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < lines.size(); ++i) log += lines[i] + ends[(i + round) % 3];
  }
  return log + sensor + last_line_end;
}

struct Decoded {
  Pass pass;
  LoadOutcome outcome;
  std::string report;
  std::string csv;
};

// How the frames are used: kept, let go of once the report and the CSV
// have them, or only counted (no report, no sink), when none is stored.
enum class Use { kKept, kLetGo, kCounted };

void Decode(Decoded& decoded, const std::string& path, unsigned threads, std::size_t block_bytes,
            Use use = Use::kKept, std::size_t read_bytes = 128 << 10) {
  InitChannels(decoded.pass.Channels);
  CsvRowWriter rows([&decoded](std::string_view text) { return decoded.csv.append(text), true; }, false);
  LoadSettings settings;
  settings.threads = threads;
  settings.block_bytes = block_bytes;
  settings.read_bytes = read_bytes;
  settings.parallel_from_bytes = 0;
  settings.keep_frames = use == Use::kKept;
  if (use != Use::kCounted) settings.sinks = {&rows};
  settings.write_report = use != Use::kCounted;
  std::filesystem::remove(ReportPathFor(path));
  decoded.outcome = LoadTelemetryFile(decoded.pass, path, settings);
  if (use != Use::kCounted) decoded.report = ReadFile(ReportPathFor(path));
}

void ExpectSameFrames(const FrameStore& one, const FrameStore& many) {
  ASSERT_EQ(one.size(), many.size());
  EXPECT_EQ(one.AnalogCount(), many.AnalogCount());
  EXPECT_EQ(one.ChartAnalogCount(), many.ChartAnalogCount());
  for (std::size_t n = 1; n <= one.size(); ++n) {
    const FrameRecord a = one[n];
    const FrameRecord b = many[n];
    EXPECT_EQ(a.Prefix, b.Prefix) << "frame " << n;
    EXPECT_EQ(a.FrameText, b.FrameText) << "frame " << n;
    EXPECT_EQ(std::memcmp(a.Values.data(), b.Values.data(), sizeof a.Values), 0) << "frame " << n;
    EXPECT_EQ(a.TimeStamp, b.TimeStamp) << "frame " << n;
    EXPECT_EQ(a.Analog, b.Analog) << "frame " << n;
    EXPECT_EQ(a.ChartsAsAnalog, b.ChartsAsAnalog) << "frame " << n;
    EXPECT_EQ(one.Repair(n), many.Repair(n)) << "frame " << n;
    EXPECT_EQ(one.LogIndex(n), many.LogIndex(n)) << "frame " << n;
  }
}

TEST(ParallelDecode, GivesWhatOneThreadGives) {
  TempDir dir;
  for (const std::string last_end : {"", "\n", "\r", "\r\n"}) {
    const std::string path = dir / "pass.txt";
    WriteFile(path, EveryKindOfLine(last_end));
    Decoded one;
    Decode(one, path, 1, 4 << 20);
    ASSERT_GT(one.pass.Frames.size(), 30U);
    // Reads of a few bytes put every kind of line, and the CR and LF of a
    // CR LF, across the end of a read.
    for (const auto& [block_bytes, read_bytes] : {std::pair<std::size_t, std::size_t>{1, 1 << 17}, {2, 3}, {7, 1},
                                                  {61, 5}, {1000, 1 << 17}, {1000, 2}, {3333, 7}}) {
      for (const unsigned threads : {1U, 2U, 3U}) {
        for (const Use use : {Use::kKept, Use::kLetGo, Use::kCounted}) {
          if (threads == 1 && use == Use::kKept) continue;  // the yardstick
          SCOPED_TRACE("last line end \"" + last_end + "\", blocks of " + std::to_string(block_bytes) + ", reads of " +
                       std::to_string(read_bytes) + ", " +
                       std::to_string(threads) + " threads" +
                       (use == Use::kLetGo ? ", frames let go of" : use == Use::kCounted ? ", only counted" : ""));
          Decoded many;
          Decode(many, path, threads, block_bytes, use, read_bytes);
          if (use == Use::kKept) {
            ExpectSameFrames(one.pass.Frames, many.pass.Frames);
            EXPECT_EQ(one.pass.CurrentLine, many.pass.CurrentLine);
          } else {
            EXPECT_EQ(many.pass.Frames.size(), one.pass.Frames.size());
          }
          EXPECT_EQ(one.outcome.frames, many.outcome.frames);
          EXPECT_EQ(one.outcome.sensor_frames, many.outcome.sensor_frames);
          EXPECT_EQ(one.outcome.analog_frames, many.outcome.analog_frames);
          EXPECT_EQ(one.outcome.Message(), many.outcome.Message());
          EXPECT_EQ(one.outcome.Warning(), many.outcome.Warning());
          EXPECT_EQ(one.outcome.resume.offset, many.outcome.resume.offset);
          EXPECT_EQ(one.outcome.resume.pending_cr, many.outcome.resume.pending_cr);
          EXPECT_EQ(one.outcome.resume.last_line_open, many.outcome.resume.last_line_open);
          if (use == Use::kCounted) continue;
          EXPECT_TRUE(many.outcome.report_written);
          EXPECT_EQ(one.report, many.report);
          EXPECT_EQ(one.csv, many.csv);
        }
      }
    }
  }
}

// Frames let go of as they are written: a log many times longer than the
// frames held gives the report and rows of a load that keeps them, on one
// thread and on several.
TEST(ParallelDecode, LettingFramesGoGivesWhatKeepingThemGives) {
  TempDir dir;
  const std::string path = dir / "pass.txt";
  std::string log;
  for (int i = 0; i < 40; ++i) log += EveryKindOfLine("\n");
  WriteFile(path, log);
  Decoded kept;
  Decode(kept, path, 1, 4 << 20);
  ASSERT_GT(kept.pass.Frames.size(), 1000U);
  for (const unsigned threads : {1U, 2U}) {
    for (const std::size_t block_bytes : {std::size_t{1000}, std::size_t{64} << 10}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " + std::to_string(block_bytes));
      Decoded streamed;
      Decode(streamed, path, threads, block_bytes, Use::kLetGo);
      EXPECT_EQ(streamed.outcome.frames, kept.outcome.frames);
      EXPECT_EQ(streamed.outcome.analog_frames, kept.outcome.analog_frames);
      EXPECT_EQ(streamed.outcome.Warning(), kept.outcome.Warning());
      EXPECT_EQ(streamed.report, kept.report);
      EXPECT_EQ(streamed.csv, kept.csv);
      EXPECT_LT(streamed.pass.Frames.Held(), 1000U);
    }
  }
}

// Each log of a merge is decoded on the threads in turn: frames keep their
// log, and the threads go on filling the blocks they began, so memory does
// not grow with the number of logs.
TEST(ParallelDecode, MergedLogsKeepTheirIndexAndShareBlocks) {
  TempDir dir;
  std::vector<std::string> logs;
  for (int i = 0; i < 12; ++i) {
    logs.push_back(dir / ("log" + std::to_string(i) + ".txt"));
    WriteFile(logs.back(), EveryKindOfLine(i % 2 == 0 ? "\n" : ""));
  }
  LoadSettings settings;
  settings.write_report = false;
  settings.parallel_from_bytes = 0;
  Pass one;
  settings.threads = 1;
  ASSERT_TRUE(LoadTelemetryFiles(one, logs, settings).ok());
  Pass many;
  settings.threads = 3;
  settings.block_bytes = 5;
  ASSERT_TRUE(LoadTelemetryFiles(many, logs, settings).ok());
  ExpectSameFrames(one.Frames, many.Frames);
  // Three threads may each have begun a block of each kind.
  EXPECT_LE(many.Frames.ReservedBytes(), one.Frames.ReservedBytes() + 3 * 3 * (std::size_t{4} << 20));
}

// Cancelling between blocks keeps whole blocks' frames and says how many.
TEST(ParallelDecode, ACancelKeepsTheLinesJoined) {
  TempDir dir;
  const std::string path = dir / "pass.txt";
  WriteFile(path, EveryKindOfLine("\n"));
  Pass pass;
  LoadSettings settings;
  settings.threads = 2;
  settings.block_bytes = 100;
  settings.parallel_from_bytes = 0;
  int blocks = 0;
  settings.progress = [&blocks](const LoadProgress&) { return ++blocks < 4; };
  const LoadOutcome outcome = LoadTelemetryFile(pass, path, settings);
  EXPECT_TRUE(outcome.Cancelled());
  EXPECT_EQ(outcome.frames, pass.Frames.size());
  EXPECT_EQ(outcome.Message(), "Load cancelled after line " + std::to_string(pass.Frames.size()) +
                                   "; no report was written.");
  EXPECT_FALSE(std::filesystem::exists(dir / "pass.tlm"));
}

// Memory running out on a thread ends the load as on one thread: nothing
// kept, no report, and the threads are gone.
TEST(ParallelDecode, MemoryRunningOutOnAThreadKeepsNothing) {
  TempDir dir;
  const std::string path = dir / "pass.txt";
  std::string log;
  while (log.size() < (std::size_t{6} << 20)) log += "20080718120000: " + std::string(test::kSensorLine) + "\r\n";
  WriteFile(path, log);
  Pass pass;
  LoadSettings settings;
  settings.threads = 2;
  settings.block_bytes = 64 << 10;
  settings.parallel_from_bytes = 0;
  settings.memory_limit = std::size_t{12} << 20;
  const LoadOutcome outcome = LoadTelemetryFile(pass, path, settings);
  EXPECT_TRUE(outcome.problems.Has(ProblemKind::kOutOfMemory)) << outcome.Message();
  EXPECT_EQ(pass.Frames.size(), 0U);
  EXPECT_FALSE(outcome.report_written);
  EXPECT_FALSE(std::filesystem::exists(dir / "pass.tlm"));
}

}  // namespace
}  // namespace nevo
