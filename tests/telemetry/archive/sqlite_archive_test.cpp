// SPDX-License-Identifier: GPL-3.0-or-later
// What only the station's SQLite file meets: a name that holds no database,
// a folder, or a link, is refused and left as it was, and a disk that fills
// up keeps whole batches. What every engine promises is in
// archive_engines_test.cpp.
#include "telemetry/archive/sqlite_archive.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A disk that fills up, on a small disk of the test's own: the batch that
// does not fit is not kept at all, and the same archive adds it once there
// is room again.
TEST(SqliteArchive, ABatchThatDoesNotFitIsNotKeptAndGoesInOnceThereIsRoom) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small disk of the test's own (tmpfs) needs root";
  // Mounts made in a namespace of this process only, gone with it.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of the test's own here: " << std::strerror(errno);
  }
  TempDir dir;
  ASSERT_EQ(::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=512k"), 0) << std::strerror(errno);
  const struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{dir.path().string()};

  Problem problem{};
  std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(dir / "archive.sqlite", test::Channels(), problem);
  ASSERT_TRUE(archive) << problem.text;
  constexpr int kPerBatch = 200;
  const auto batch_of = [](int b) {
    std::vector<Reception> batch;
    for (int i = b * kPerBatch; i < (b + 1) * kPerBatch; ++i) {
      batch.push_back(test::Heard(std::string(test::kSensorLine) + std::to_string(i), test::kNoon + 90 * i, "DL1ABC",
                                  ReceptionOrigin::kModem));
    }
    return batch;
  };
  ArchiveAdded added;
  std::optional<Problem> full;
  int batches = 0;
  for (; batches < 100 && !full; ++batches) full = archive->Add(batch_of(batches), added);
  ASSERT_TRUE(full) << "the disk did not fill up";
  EXPECT_GT(batches, 1) << "not even the first batch fitted";
  EXPECT_EQ(full->kind, ProblemKind::kArchiveNotWritten);
  const std::uint64_t kept = std::uint64_t{kPerBatch} * static_cast<std::uint64_t>(batches - 1);
  EXPECT_EQ(added.receptions, kept);
  EXPECT_EQ(archive->Receptions(), kept);

  ASSERT_EQ(::mount("tmpfs", dir.path().c_str(), "tmpfs", MS_REMOUNT, "size=16m"), 0) << std::strerror(errno);
  ASSERT_FALSE(archive->Add(batch_of(batches - 1), added));
  EXPECT_EQ(archive->Receptions(), kept + kPerBatch);
  EXPECT_EQ(archive->Frames(), kept + kPerBatch);
}

// A read of most of a large archive goes over the table in two halves at
// once and merges them: frames still come in order of first reception,
// then of id, each once, and a stop is heeded.
TEST(SqliteArchive, ALargeRangeReadInTwoHalvesComesInOrderOfFirstHearing) {
  TempDir dir;
  Problem problem{};
  std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(dir / "archive.sqlite", test::Channels(), problem);
  ASSERT_TRUE(archive) << problem.text;
  // Times that run back and forth over a day, two frames at a fifth of the moments.
  constexpr int kFrames = 120000;
  std::vector<Reception> batch;
  batch.reserve(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    batch.push_back(test::Heard("F" + std::to_string(i), test::kNoon + (i * 7919) % 100000, "DL1ABC",
                                ReceptionOrigin::kModem));
  }
  ArchiveAdded added;
  ASSERT_FALSE(archive->Add(batch, added));
  ASSERT_EQ(added.frames, std::uint64_t{kFrames});

  const auto read = [&](const ArchiveRange& range, std::size_t at_most) {
    std::vector<ArchivedFrame> frames;
    EXPECT_FALSE(archive->Read(range, [&](const ArchivedFrame& frame) {
      frames.push_back(frame);
      return frames.size() < at_most;
    }));
    return frames;
  };
  ArchiveRange most;
  most.from = test::kNoon + 10000;
  most.counts = false;
  const struct {
    const char* what;
    ArchiveRange range;
    std::size_t at_most;
    std::size_t expected;
  } cases[] = {
      {"everything", {}, SIZE_MAX, kFrames},
      {"all but the first hours", most, SIZE_MAX,
       static_cast<std::size_t>(std::count_if(batch.begin(), batch.end(),
                                              [&](const Reception& r) { return r.heard >= *most.from; }))},
      {"stopped", {}, 1000, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ArchivedFrame> frames = read(c.range, c.at_most);
    ASSERT_EQ(frames.size(), c.expected);
    std::vector<bool> seen(kFrames + 1, false);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      const ArchivedFrame& frame = frames[k];
      ASSERT_EQ(frame.text, "F" + std::to_string(frame.id - 1));
      ASSERT_EQ(frame.first_heard, batch[static_cast<std::size_t>(frame.id - 1)].heard);
      ASSERT_FALSE(seen[static_cast<std::size_t>(frame.id)]) << frame.id;
      seen[static_cast<std::size_t>(frame.id)] = true;
      ASSERT_GE(frame.first_heard, c.range.from.value_or(0));
      if (k > 0) {
        const ArchivedFrame& before = frames[k - 1];
        ASSERT_TRUE(before.first_heard < frame.first_heard ||
                    (before.first_heard == frame.first_heard && before.id < frame.id))
            << before.id << " before " << frame.id;
      }
    }
  }
}

// However the frames' times run against their ids, a read of the whole
// archive hands them on in order of first reception, then of id.
TEST(SqliteArchive, ARangeReadInTheFilesOrderComesInOrderWhateverTheTimes) {
  constexpr int kFrames = 3000;
  constexpr std::int64_t kFar = std::int64_t{1} << 61;
  const struct {
    const char* what;
    std::int64_t (*heard)(int i);
  } cases[] = {
      {"in order, two at a moment", [](int i) { return test::kNoon + i / 2; }},
      {"back and forth", [](int i) { return test::kNoon + (i * 7919) % 1000; }},
      {"more apart than a time and a place fit in a number",
       [](int i) { return (i % 3 == 0 ? -kFar : kFar) + (i * 7919) % 1000; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Problem problem{};
    std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(dir / "archive.sqlite", test::Channels(), problem);
    ASSERT_TRUE(archive) << problem.text;
    std::vector<Reception> batch;
    for (int i = 0; i < kFrames; ++i) {
      batch.push_back(test::Heard("F" + std::to_string(i), c.heard(i), "DL1ABC", ReceptionOrigin::kModem));
    }
    ArchiveAdded added;
    ASSERT_FALSE(archive->Add(batch, added));
    ASSERT_EQ(added.frames, std::uint64_t{kFrames});
    std::vector<std::pair<std::int64_t, std::int64_t>> read;
    ArchiveRange everything;
    everything.counts = false;
    ASSERT_FALSE(archive->Read(everything, [&](const ArchivedFrame& frame) {
      EXPECT_EQ(frame.text, "F" + std::to_string(frame.id - 1));
      read.emplace_back(frame.first_heard, frame.id);
      return true;
    }));
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    for (int i = 0; i < kFrames; ++i) expected.emplace_back(c.heard(i), i + 1);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(read, expected);
  }
}

}  // namespace
}  // namespace nevo
