// SPDX-License-Identifier: GPL-3.0-or-later
// One run's rule for the files it writes.
#include "telemetry/outputs/output_plan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "telemetry/outputs/csv_export.h"
#include "telemetry/channel_table.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(OutputPlan, AReportNameBelongsToTheFirstLogThatHasIt) {
  OutputPlan plan;
  EXPECT_EQ(plan.ClaimReport("d/pass.tlm", "d/pass.txt", 0), "");
  EXPECT_EQ(plan.ClaimReport("d/pass.tlm", "d/pass.v2.txt", 1), "d/pass.txt");
  // The first log asking again (a merge after the command's own plan) keeps it.
  EXPECT_EQ(plan.ClaimReport("d/pass.tlm", "d/pass.txt", 0), "");
  // The same log given twice is two logs of the run.
  EXPECT_EQ(plan.ClaimReport("d/pass.tlm", "d/pass.txt", 2), "d/pass.txt");
  EXPECT_EQ(plan.ClaimReport("d/other.tlm", "d/other.txt", 3), "");
}

TEST(OutputPlan, WhereACsvMayGo) {
  TempDir dir;
  ChannelTable channels;
  InitChannels(channels);
  WriteFile(dir / "log.txt", "a log\r\n");
  WriteFile(dir / "empty.csv", "");
  WriteFile(dir / "export.csv", CsvHeader(channels) + "1,sensor\r\n");
  WriteFile(dir / "notes.csv", "my notes\r\n");
  std::filesystem::create_hard_link(dir / "log.txt", dir / "log-link.csv");
  std::error_code no_link;
  std::filesystem::create_symlink(dir / "export.csv", dir / "link.csv", no_link);
  if (no_link) GTEST_SKIP() << "no symbolic link can be made here (Wine has none): " << no_link.message();
  OutputPlan plan;
  ASSERT_TRUE(plan.Protect(dir / "log.txt", "a log of this command (log.txt)"));
  EXPECT_FALSE(plan.Protect(dir / "missing.txt", "nothing"));
  EXPECT_EQ(plan.ClaimReport(dir / "log.tlm", "log.txt", 0), "");

  using Verdict = OutputPlan::Verdict;
  struct Case {
    const char* name;
    Verdict verdict;
    const char* why;  // the start of the reason
  };
  const Case cases[] = {
      {"new.csv", Verdict::kFree, ""},
      {"empty.csv", Verdict::kFree, ""},
      {"export.csv", Verdict::kFree, ""},
      {"notes.csv", Verdict::kAsk, "it exists and is not a CSV export of this program"},
      {"log.tlm", Verdict::kNever, "it is the report of log.txt, which this command writes"},
      {"log.txt", Verdict::kNever, "it is a log of this command (log.txt)"},
      {"log-link.csv", Verdict::kNever, "it is a log of this command (log.txt)"},
      {"link.csv", Verdict::kNever, "it is a symbolic link"},
  };
  for (const Case& c : cases) {
    const OutputPlan::CsvVerdict verdict = plan.CsvTarget(dir / c.name);
    EXPECT_EQ(verdict.verdict, c.verdict) << c.name << ": " << verdict.why;
    EXPECT_EQ(verdict.why.rfind(c.why, 0), 0u) << c.name << ": " << verdict.why;
  }
}

// A report beside its log replaces what is there (a regular file); one at
// a name the user gave replaces only an empty file or an earlier report
// unless forced; none replaces its log or a protected file.
TEST(OutputPlan, WhatAReportMayReplace) {
  TempDir dir;
  WriteFile(dir / "log.txt", "a log\r\n");
  WriteFile(dir / "other.txt", "another log\r\n");
  WriteFile(dir / "empty.tlm", "");
  WriteFile(dir / "earlier.tlm", "Nevo Telemetry Decoder   something\r\n");
  WriteFile(dir / "notes.txt", "my notes\r\n");
  FileId log;
  ASSERT_TRUE(IdentifyFile(dir / "log.txt", log));
  OutputPlan plan;
  ASSERT_TRUE(plan.Protect(dir / "other.txt", "a log of this command (other.txt)"));
  struct Case {
    const char* name;
    bool named;
    bool force;
    const char* why;  // the start of the reason, empty when allowed
  };
  const Case cases[] = {
      {"new.tlm", true, false, ""},
      {"empty.tlm", true, false, ""},
      {"earlier.tlm", true, false, ""},
      {"notes.txt", true, false, "it exists and is not a report of this program"},
      {"notes.txt", true, true, ""},
      {"notes.txt", false, false, ""},
      {"other.txt", true, true, "it is a log of this command (other.txt)"},
      {"log.txt", false, true, "it is the log itself"},
  };
  for (const Case& c : cases) {
    PathInfo info;
    std::string why;
    const bool allowed = MayReplace(dir / c.name, plan.ReportRules(log, c.named, c.force), info, why);
    EXPECT_EQ(allowed, *c.why == '\0') << c.name << ": " << why;
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.name << ": " << why;
  }
}

}  // namespace
}  // namespace nevo
