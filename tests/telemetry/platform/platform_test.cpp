// SPDX-License-Identifier: GPL-3.0-or-later
// What differs between the systems, as the rest of the program relies on
// it: file identity, the replacement of a file that is open, the refusal of
// links, and the names of serial lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "telemetry/files/safe_file.h"
#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"
#include "telemetry/platform/serial_line.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(Platform, IdentityIsSharedByEveryNameOfAFileAndNoOther) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a\n");
  WriteFile(dir / "b.txt", "b\n");
  // AddName gives a.txt a second name, so both names must report the same identity.
  ASSERT_TRUE(platform::AddName(dir / "a.txt", dir / "also-a.txt"));
  FileStatus a;
  FileStatus also_a;
  FileStatus b;
  ASSERT_EQ(platform::StatusOfPath(dir / "a.txt", false, a), 0);
  ASSERT_EQ(platform::StatusOfPath(dir / "also-a.txt", false, also_a), 0);
  ASSERT_EQ(platform::StatusOfPath(dir / "b.txt", false, b), 0);
  EXPECT_EQ(a.kind, PathKind::kRegular);
  // The size counts bytes: "a" and one newline make 2.
  EXPECT_EQ(a.size, 2);
  EXPECT_EQ(a.id, also_a.id);
  EXPECT_NE(a.id, b.id);

  const int fd = platform::OpenFile(dir / "a.txt", platform::kOpenRead);
  ASSERT_GE(fd, 0);
  FileStatus open;
  // Status through an open descriptor gives the same identity as status through the path.
  EXPECT_EQ(platform::StatusOfOpenFile(fd, open), 0);
  EXPECT_EQ(open.id, a.id);
  platform::CloseFile(fd);

  FileStatus folder;
  ASSERT_EQ(platform::StatusOfPath(dir.path().string(), false, folder), 0);
  EXPECT_EQ(folder.kind, PathKind::kFolder);
  FileStatus missing;
  // A missing path returns ENOENT and still fills in the kind as kMissing.
  EXPECT_EQ(platform::StatusOfPath(dir / "missing.txt", false, missing), ENOENT);
  EXPECT_EQ(missing.kind, PathKind::kMissing);
  // The second name does not replace what stands there.
  EXPECT_FALSE(platform::AddName(dir / "b.txt", dir / "a.txt"));
  EXPECT_EQ(errno, EEXIST);
}

// A reader of the old report (a viewer, another run) neither stops the
// replacement nor sees its bytes change.
TEST(Platform, AFileOpenElsewhereIsReplacedWhole) {
  TempDir dir;
  const std::string target = dir / "pass.tlm";
  WriteFile(target, "old report\n");
  FileId old_id;
  ASSERT_TRUE(IdentifyFile(target, old_id));
  // The reader is opened before the replacement and must still see the old bytes afterwards.
  const int reader = platform::OpenFile(target, platform::kOpenRead);
  ASSERT_GE(reader, 0);

  AtomicFile file;
  ASSERT_TRUE(file.Open(target)) << file.Error();
  ASSERT_TRUE(file.Write("new report\n"));
  const bool committed = file.Commit();
#ifdef _WIN32
  // On Windows, EACCES here means the system cannot replace a file that is open elsewhere, so the
  // test is skipped.
  if (!committed && file.ErrorNumber() == EACCES) {
    platform::CloseFile(reader);
    GTEST_SKIP() << "this system cannot replace a file open elsewhere (Windows before 10 1809, Wine): " << file.Error();
  }
#endif
  ASSERT_TRUE(committed) << file.Error();

  EXPECT_EQ(ReadFile(target), "new report\n");
  // The commit puts a new file in place instead of rewriting the old one, so the identity changes.
  EXPECT_NE(file.CommittedId(), old_id);
  FileId new_id;
  ASSERT_TRUE(IdentifyFile(target, new_id));
  EXPECT_EQ(new_id, file.CommittedId());
  char bytes[32] = {};
  EXPECT_EQ(platform::ReadAt(reader, bytes, sizeof bytes, 0), 11);
  EXPECT_EQ(std::string(bytes, 11), "old report\n");
  platform::CloseFile(reader);
  // No temporary file is left beside it.
  std::size_t names = 0;
  // Exactly one entry, pass.tlm itself, must remain in the folder.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++names;
  EXPECT_EQ(names, 1u);
}

TEST(Platform, ALinkIsNeitherOpenedNorReplaced) {
  TempDir dir;
  WriteFile(dir / "log.txt", "a frame\n");
  std::error_code error;
  std::filesystem::create_symlink(dir / "log.txt", dir / "link.tlm", error);
  if (error) GTEST_SKIP() << "no symbolic link can be made here (Wine has none): " << error.message();

  FileStatus link;
  ASSERT_EQ(platform::StatusOfPath(dir / "link.tlm", false, link), 0);
  EXPECT_EQ(link.kind, PathKind::kLink);
  FileStatus followed;
  ASSERT_EQ(platform::StatusOfPath(dir / "link.tlm", true, followed), 0);
  EXPECT_EQ(followed.kind, PathKind::kRegular);

  // A no-follow open of a link fails with ELOOP, for reading and also for appending with creation.
  EXPECT_EQ(platform::OpenFile(dir / "link.tlm", platform::kOpenRead | platform::kOpenNoFollow), -1);
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(platform::OpenFile(dir / "link.tlm", platform::kOpenWrite | platform::kOpenAppend | platform::kOpenCreate |
                                                    platform::kOpenNoFollow),
            -1);

  AtomicFile file;
  // AtomicFile refuses a link as its target, and the file the link points to is left unchanged.
  EXPECT_FALSE(file.Open(dir / "link.tlm"));
  EXPECT_NE(file.Error().find("symbolic link"), std::string::npos) << file.Error();
  EXPECT_EQ(ReadFile(dir / "log.txt"), "a frame\n");
}

TEST(Platform, SerialLinesAreNamedAsTheSystemNamesThem) {
  struct Case {
    const char* text;
    bool posix;
    bool windows;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", true, false}, {"COM3", false, true},   {"com3", false, true},  {"\\\\.\\COM10", false, true},
      {"COM", false, false},         {"COMX1", false, false}, {"localhost", false, false}, {"host:8001", false, false},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(platform::IsSerialLineName(c.text), c.windows) << c.text;
#else
    EXPECT_EQ(platform::IsSerialLineName(c.text), c.posix) << c.text;
#endif
  }
  // Only listed line speeds are accepted: 9600 passes, 9601 does not.
  EXPECT_TRUE(platform::IsSerialSpeed(9600));
  EXPECT_FALSE(platform::IsSerialSpeed(9601));
}

}  // namespace
}  // namespace nevo
