// SPDX-License-Identifier: GPL-3.0-or-later
// What only the station's SQLite file meets: a name that holds no database,
// a folder, or a link, is refused and left as it was. What every engine
// promises is in archive_engines_test.cpp.
#include "telemetry/archive/sqlite_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"
#include "tests/telemetry/archive/heard.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(SqliteArchive, RefusesWhatIsNoDatabaseFileAndLeavesItAsItWas) {
  TempDir dir;
  WriteFile(dir / "log.txt", "20080513120000:" + std::string(test::kSensorLine) + "\r\n");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "elsewhere.sqlite", dir / "link.sqlite");

  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"log.txt", "it is not an archive"},
      {"folder", "it is not a regular file"},
      {"link.sqlite", "it is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    const bool file = std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
    const std::string before = file ? ReadFile(path) : std::string();
    Problem problem{};
    EXPECT_FALSE(SqliteArchive::Open(path, test::Channels(), problem));
    EXPECT_EQ(problem.kind, ProblemKind::kArchiveRefused);
    EXPECT_EQ(problem.text, c.reason);
    if (file) {
      EXPECT_EQ(ReadFile(path), before);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere.sqlite"));
}

}  // namespace
}  // namespace nevo
