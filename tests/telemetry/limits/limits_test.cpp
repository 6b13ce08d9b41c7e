// SPDX-License-Identifier: GPL-3.0-or-later
// The limits file and the watch that follows the channels through a run.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <fstream>

#include "telemetry/limits/limit_watch.h"
#include "telemetry/limits/limits_file.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

constexpr int kBattery = 14;  // "Battery Input", V
constexpr int kTemp1 = 6;     // "Temp Sensor 1", degrees Celsius

// Tables are keyed by each channel's name as the CSV heads it, with no unit. A key left out stays
// unset, and a table with no keys at all gives its channel no limits.
TEST(LimitsFile, ReadsChannelsByTheirCsvNames) {
  Problem problem;
  const std::optional<Limits> limits = ParseLimits(R"toml(# a station's limits
["Battery Input"]
red_low = 3.3
yellow_high = 5
red_high = 5.5
persistence = 2

["Sun Sensor 1 (+Z)"]
red_high = 4000

["Current"]
)toml",
                                                   "limits.toml", problem);
  ASSERT_TRUE(limits) << problem.text;
  const ChannelLimits& battery = *(*limits)[kBattery];
  EXPECT_EQ(battery.red_low, 3.3);
  EXPECT_FALSE(battery.yellow_low);
  EXPECT_EQ(battery.yellow_high, 5.0);
  EXPECT_EQ(battery.red_high, 5.5);
  EXPECT_EQ(battery.persistence, 2u);
  // Channel 0 takes its limits from the "Sun Sensor 1 (+Z)" table, which sets no persistence, so
  // persistence falls back to 1 frame.
  EXPECT_EQ((*limits)[0]->persistence, 1u);
  EXPECT_FALSE((*limits)[19]) << "a table without limits leaves its channel without";
  // What the window saves reads back the same.
  const std::optional<Limits> again = ParseLimits(LimitsText(*limits), "saved", problem);
  ASSERT_TRUE(again) << problem.text;
  // Comparing the two texts makes saving a fixed point: a second save writes exactly what the
  // first did, and 3.3 keeps its value through the trip.
  EXPECT_EQ(LimitsText(*again), LimitsText(*limits));
  EXPECT_EQ((*again)[kBattery]->red_low, 3.3);
}

TEST(LimitsFile, RefusesWhatItCannotTake) {
  struct Case {
    const char* text;
    std::uint64_t line;
    const char* why;
  };
  // "inf" is refused like the quoted "5.5". Persistence fails both at 0 and at 1.5, since it must
  // be a whole number from 1 to 100000.
  const Case cases[] = {
      {"[\"Battery Inpt\"]\nred_high = 5\n", 1, "no channel is named \"Battery Inpt\"."},
      {"[\"Battery Input [V]\"]\n", 1, "no channel is named \"Battery Input [V]\"."},
      {"\n[\"Battery Input\"]\nred_hi = 5\n", 3,
       "\"red_hi\" is no key of a channel's limits (red_low, yellow_low, yellow_high, red_high, persistence)."},
      {"[\"Battery Input\"]\nred_high = \"5.5\"\n", 2, "red_high of \"Battery Input\" is not a number."},
      {"[\"Battery Input\"]\nred_high = inf\n", 2, "red_high of \"Battery Input\" is not a number."},
      {"[\"Battery Input\"]\npersistence = 0\n", 2,
       "persistence of \"Battery Input\" is not a whole number of frames from 1 to 100000."},
      {"[\"Battery Input\"]\npersistence = 1.5\n", 2,
       "persistence of \"Battery Input\" is not a whole number of frames from 1 to 100000."},
      {"[\"Battery Input\"]\nyellow_high = 5.6\nred_high = 5.5\n", 1,
       "the limits of \"Battery Input\" are out of order: yellow_high 5.6 is above red_high 5.5."},
      {"Current = 3\n", 1, "\"Current\" is not a table of limits."},
  };
  for (const Case& c : cases) {
    // A fresh Problem for each case, so no reason left by an earlier case can pass for this one.
    Problem problem;
    EXPECT_FALSE(ParseLimits(c.text, "limits.toml", problem)) << c.text;
    EXPECT_EQ(problem.kind, ProblemKind::kLimitsRefused);
    EXPECT_EQ(problem.text, c.why) << c.text;
    EXPECT_EQ(problem.line, c.line) << c.text;
    EXPECT_EQ(problem.file, "limits.toml");
  }
  // Not TOML at all: the parser's reason, with its line.
  Problem problem;
  EXPECT_FALSE(ParseLimits("[\"Battery Input\"]\nred_high = = 5\n", "limits.toml", problem));
  EXPECT_EQ(problem.line, 2u);
  EXPECT_FALSE(problem.text.empty());
}

// The example shipped names every channel and invents no limit.
TEST(LimitsFile, TheShippedExampleNamesEveryChannel) {
  // The example lives in examples/, three folders above the test data folder.
  const std::string example = std::string(NEVO_TEST_DATA) + "/../../../examples/limits.toml";
  Problem problem;
  const std::optional<Limits> limits = ReadLimitsFile(example, problem);
  ASSERT_TRUE(limits) << problem.text;
  // It parses, yet sets no bound on any channel.
  EXPECT_FALSE(AnyLimits(*limits));
  std::ifstream file(example);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ChannelTable channels;
  InitChannels(channels);
  for (int c = 0; c < kChannelCount; ++c) {
    // Each channel's header must appear word for word, quotes and brackets included, so renaming a
    // channel without updating the example fails here.
    EXPECT_NE(text.find("[\"" + LimitsName(channels, c) + "\"]"), std::string::npos) << LimitsName(channels, c);
  }
}

TEST(LimitsFile, ReadsOnlyARegularFile) {
  const test::TempDir dir;
  const std::string good = dir / "limits.toml";
  std::ofstream(good) << "[\"Current\"]\nred_high = 500\n";
  Problem problem;
  const std::optional<Limits> limits = ReadLimitsFile(good, problem);
  ASSERT_TRUE(limits) << problem.text;
  // The "Current" table fills channel 19.
  EXPECT_EQ((*limits)[19]->red_high, 500.0);
  // A pipe at the name is refused at once, not waited on; a missing file says why.
#ifdef _WIN32
  // Windows has no named pipes among files: a device stands in for one.
  const std::string pipe = "NUL";
#else
  const std::string pipe = dir / "pipe";
  // mkfifo makes a FIFO at the name. Opening it for reading would block until a writer came, so
  // the refusal has to happen without opening it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
#endif
  // The same Problem is reused: each failing read overwrites its text and file.
  EXPECT_FALSE(ReadLimitsFile(pipe, problem));
  EXPECT_EQ(problem.text, "is not a regular file.");
  EXPECT_FALSE(ReadLimitsFile(dir / "none.toml", problem));
  // The reason ends with the C library's text for a missing file.
  EXPECT_EQ(problem.text, "cannot be read: No such file or directory.");
  EXPECT_EQ(problem.file, dir / "none.toml");
}

// One channel's values frame by frame, and the events they make.
struct Step {
  // Whether the frame is analog. The battery rides analog frames and the temperature sensor
  // frames, and a frame of the other kind brings no value for the watched channel.
  bool analog;
  double value;
  const char* said;  // the event's text, empty for none
};

// Runs a fresh LimitWatch over the steps, with bounds on one channel only, and returns a
// description of each frame whose event differs. An empty result means every frame matched, and a
// non-empty one prints the differences in the failed expectation.
std::vector<std::string> Watch(const ChannelLimits& bounds, int channel, const std::vector<Step>& steps,
                             LimitWatch* kept = nullptr) {
  Limits limits;
  limits[static_cast<std::size_t>(channel)] = bounds;
  LimitWatch watch(limits);
  ChannelTable channels;
  InitChannels(channels);
  std::vector<std::string> mismatches;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Zeroed for every frame, so only the watched channel carries a value; the other channels have
    // no limits and make no events.
    std::array<double, kChannelCount> values{};
    values[static_cast<std::size_t>(channel)] = steps[i].value;
    std::vector<LimitEvent> events;
    watch.Look(steps[i].analog, values, events);
    const std::string said = events.empty() ? std::string() : LimitEventText(channels, limits, events.front());
    // A frame is also wrong when it yields more than one event, even if the first one matches.
    if (said != steps[i].said || events.size() > 1) {
      mismatches.push_back("frame " + std::to_string(i + 1) + ": \"" + said + "\", not \"" + steps[i].said + "\"");
    }
  }
  // The watch is copied out so the caller can check its counters after the run.
  if (kept != nullptr) *kept = watch;
  return mismatches;
}

TEST(LimitWatch, SaysOnsetsChangesAndClears) {
  ChannelLimits battery;
  battery.red_low = 3.3;
  battery.yellow_low = 3.6;
  battery.yellow_high = 5;
  battery.red_high = 5.5;
  // Watch overwrites this; Limits{} only gives it something to be constructed from.
  LimitWatch watch(Limits{});
  // Bounds are inclusive: 5.0 on yellow_high is within. Dropping from red to yellow (5.61 then
  // 5.4) is said like a rise. Values print with at least one decimal (3.0, 4.0, 5.61), while
  // bounds print as given (5, 3.3).
  EXPECT_EQ(Watch(battery, kBattery,
                {
                    {true, 5.0, ""},  // on a limit is within
                    {true, 5.2, "Battery Input 5.2 V above yellow high 5"},
                    {true, 5.61, "Battery Input 5.61 V above red high 5.5"},
                    {false, 0, ""},  // a sensor frame does not carry it
                    {true, 5.4, "Battery Input 5.4 V above yellow high 5"},
                    {true, 4.2, "Battery Input 4.2 V back within limits"},
                    {true, 3.0, "Battery Input 3.0 V below red low 3.3"},
                    {true, 3.5, "Battery Input 3.5 V below yellow low 3.6"},
                    {true, 4.0, "Battery Input 4.0 V back within limits"},
                },
                &watch),
            std::vector<std::string>{});
  // The onsets are frame 2 (within to yellow high) and frame 7 (within to red low); moves between
  // levels are not counted.
  EXPECT_EQ(watch.Onsets(kBattery), 2u);  // from within limits: twice
  EXPECT_TRUE(watch.RedSeen());
  EXPECT_EQ(watch.State(kBattery), LimitState::kWithin);
}

// With persistence 3, a state starts only after three frames of the channel's own kind in a row
// beyond a bound. Leaving a state is said at once, on its first frame.
TEST(LimitWatch, PersistenceAndAbsentBounds) {
  ChannelLimits temp;
  temp.yellow_high = 30;
  temp.red_high = 40;
  temp.yellow_low = -10;  // and no red low
  temp.persistence = 3;
  LimitWatch watch(Limits{});
  // The unit as events spell it, with a space on each side.
  const char* const kDegrees = " \xC2\xB0" "C ";
  const auto said = [&](const char* value, const char* words) {
    return std::string("Temp Sensor 1 ") + value + kDegrees + words;
  };
  const std::string yellow_high = said("45.0", "above yellow high 30");
  const std::string red_high = said("47.0", "above red high 40");
  // A clearing event carries the value of the frame that ended the state, even when that value
  // lies beyond the other side.
  const std::string within = said("-100.0", "back within limits");
  const std::string yellow_low = said("-1000.0", "below yellow low -10");
  const std::string clear = said("20.0", "back within limits");
  // Trace: 41, 42 is broken by 20. 41, 35, 45 is a run of three above yellow high, said at yellow
  // since 35 was only yellow. 45, 46, 47 are all above 40, so red is said at 47. -100 ends the
  // high state at once. -100, -1000, -1000 then make the low run, said at yellow because no red
  // low exists.
  EXPECT_EQ(Watch(temp, kTemp1,
                  {
                      {false, 41, ""},
                      {false, 42, ""},
                      {false, 20, ""},  // the run is broken
                      {false, 41, ""},
                      {true, 0, ""},  // an analog frame does not count for a sensor
                      {false, 35, ""},
                      {false, 45, yellow_high.c_str()},  // red, yellow, red: the least severe
                      {false, 46, ""},
                      {false, 47, red_high.c_str()},
                      {false, -100, within.c_str()},  // the other side: a run of its own
                      {false, -1000, ""},
                      {false, -1000, yellow_low.c_str()},  // no red low: only yellow
                      {false, 20, clear.c_str()},
                  },
                  &watch),
            std::vector<std::string>{});
  EXPECT_TRUE(watch.RedSeen());
  // The high run and the low run each count once; the red that followed yellow does not.
  EXPECT_EQ(watch.Onsets(), 2u);
}

}  // namespace
}  // namespace nevo
