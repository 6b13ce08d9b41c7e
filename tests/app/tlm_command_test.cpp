// SPDX-License-Identifier: GPL-3.0-or-later
#include "tlm_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "temp_dir.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr const char* kSensorLine = "00015180006417800032FF8000000A0000870C4001000B000FFF1000";

struct TlmRun {
  int status;
  std::string out;
  std::string err;
};

TlmRun Tlm(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = RunTlmCommand(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(TlmCommand, DecodesEachLogAndReportsTheCounts) {
  TempDir dir;
  WriteFile(dir / "a.txt", "t:" + std::string(kSensorLine) + "\r\nt:Analog 0BB8\r\nt:" + kSensorLine + "\r\n");
  WriteFile(dir / "b.log", std::string(kSensorLine) + "\n");
  const TlmRun run = Tlm({dir / "a.txt", "--no-prefix", dir / "b.log"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, dir / "a.txt" + ": 3 frames (2 sensor, 1 analog) -> " + dir / "a.tlm" + "\n" +
                         dir / "b.log" + ": 1 frames (1 sensor, 0 analog) -> " + dir / "b.tlm" + "\n");
  EXPECT_EQ(run.err, "");
  // --no-prefix applies to every log: the "t:" stays in the frame text.
  EXPECT_NE(ReadFile(dir / "a.tlm").find("\r\n\r\nt:0001518"), std::string::npos);
}

TEST(TlmCommand, OptionsChangeTheLoad) {
  TempDir dir;
  WriteFile(dir / "a.txt", "Analog 0BB8\r\n");
  const TlmRun run = Tlm({"--no-report", "--correction", "0", dir / "a.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, dir / "a.txt" + ": 1 frames (0 sensor, 1 analog) -> no report\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.tlm"));
}

TEST(TlmCommand, FailuresGoToStandardError) {
  TempDir dir;
  WriteFile(dir / "good.txt", std::string(kSensorLine) + "\r\n");
  WriteFile(dir / "x.tlm", std::string(kSensorLine) + "\r\n");
  WriteFile(dir / "empty.txt", "");
  const TlmRun run = Tlm({dir / "missing.txt", dir / "good.txt", dir / "x.tlm", dir / "empty.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("nevo-tlm: " + dir / "missing.txt" + ": Cannot open the log: No such file"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("nevo-tlm: " + dir / "x.tlm" + ": No report was written"), std::string::npos);
  EXPECT_NE(run.err.find("nevo-tlm: " + dir / "empty.txt" + ": The log holds no frames."), std::string::npos);
  EXPECT_NE(run.out.find(dir / "good.txt" + ": 1 frames"), std::string::npos);
  EXPECT_NE(run.out.find(dir / "x.tlm" + ": 1 frames (1 sensor, 0 analog) -> no report"), std::string::npos);
  EXPECT_EQ(run.out.find("missing"), std::string::npos);
}

TEST(TlmCommand, CsvToAFileOrStandardOutput) {
  TempDir dir;
  WriteFile(dir / "a.txt", std::string(kSensorLine) + "\r\n");
  TlmRun run = Tlm({"--no-report", "--csv", dir / "a.csv", dir / "a.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "a.csv").rfind("frame,kind,", 0), 0u);
  EXPECT_NE(ReadFile(dir / "a.csv").find("\r\n1,sensor,,86400,01d 00:00:00,100,"), std::string::npos);

  run = Tlm({"--no-report", "--csv", "-", dir / "a.txt"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("frame,kind,", 0), 0u);
  EXPECT_NE(run.err.find(": 1 frames (1 sensor, 0 analog) -> no report"), std::string::npos);

  run = Tlm({"--no-report", "--csv", dir / "missing/a.csv", dir / "a.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write the CSV file"), std::string::npos);
  EXPECT_EQ(Tlm({"--csv", "-", dir / "a.txt", dir / "a.txt"}).status, 2);
}

TEST(TlmCommand, UsageAndInformation) {
  EXPECT_EQ(Tlm({}).status, 2);
  EXPECT_EQ(Tlm({"--bogus", "x"}).status, 2);
  EXPECT_EQ(Tlm({"x", "--correction"}).status, 2);
  EXPECT_NE(Tlm({"--bogus", "x"}).err.find("unknown option '--bogus'"), std::string::npos);
  const TlmRun help = Tlm({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: nevo-tlm"), std::string::npos);
  const TlmRun version = Tlm({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("nevo-tlm ", 0), 0u);
}

}  // namespace
}  // namespace nevo
