// SPDX-License-Identifier: GPL-3.0-or-later
// A station's logs reach the archive once each, whole lines only, from the
// read point the archive keeps, also after the archive was out of reach.
#include "telemetry/archive/journal_feed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "telemetry/archive/sqlite_archive.h"
#include "telemetry/reception_time.h"
#include "tests/support/sample_lines.h"
#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

using test::TempDir;
using test::WriteFile;

constexpr std::int64_t kNoon = 1210680000;  // 2008-05-13 12:00:00 UTC

// A sensor frame whose on-board time is n: a text of its own.
std::string Frame(int n) {
  std::string frame(test::kSensorLine);
  const std::string digits = std::to_string(10000000 + n).substr(0, 8);
  return frame.replace(0, 8, digits);
}

std::string Line(int n) { return ReceptionPrefix(kNoon + 120 * n) + Frame(n) + "\r\n"; }

ChannelTable Channels() {
  ChannelTable channels;
  InitChannels(channels);
  return channels;
}

// A real archive that can be made to fail every batch, as a server that
// went away or a disk that filled up does.
class OutOfReach final : public Archive {
 public:
  explicit OutOfReach(Archive& archive) : m_archive(archive) {}
  bool down = false;
  std::optional<Problem> Add(std::span<const Reception> receptions, ArchiveAdded& added,
                             const ReadPoint* point) override {
    if (down) return Problem{ProblemKind::kArchiveNotWritten, "server closed the connection", 0, "", 0};
    return m_archive.Add(receptions, added, point);
  }
  std::optional<Problem> ReadPoints(const std::string& station, std::vector<ReadPoint>& points) override {
    if (down) return Problem{ProblemKind::kArchiveNotRead, "server closed the connection", 0, "", 0};
    return m_archive.ReadPoints(station, points);
  }
  std::optional<Problem> Read(const ArchiveRange& range,
                              const std::function<bool(const ArchivedFrame&)>& each) override {
    return m_archive.Read(range, each);
  }
  std::optional<Problem> ReceptionsOf(std::int64_t id, std::vector<Reception>& receptions) override {
    return m_archive.ReceptionsOf(id, receptions);
  }
  std::optional<Problem> Stations(std::vector<std::string>& calls) override { return m_archive.Stations(calls); }
  bool Changed() override { return m_archive.Changed(); }
  std::uint64_t Frames() override { return m_archive.Frames(); }
  std::uint64_t Receptions() override { return m_archive.Receptions(); }
  const std::string& Where() const override { return m_archive.Where(); }

 private:
  Archive& m_archive;
};

// The texts of the archive's frames, in time order.
std::vector<std::string> Texts(Archive& archive) {
  std::vector<std::string> texts;
  EXPECT_FALSE(archive.Read({}, [&](const ArchivedFrame& frame) {
    texts.push_back(frame.text);
    return true;
  }));
  return texts;
}

struct Journal : testing::Test {
  TempDir dir;
  std::string log = dir / "nevo-20080513.txt";
  Problem problem{};
  std::unique_ptr<SqliteArchive> archive = SqliteArchive::Open(dir / "archive.sqlite", Channels(), problem);
};

TEST_F(Journal, AddsWholeLinesOnceFromItsReadPoint) {
  ASSERT_TRUE(archive) << problem.text;
  // A last line still being written waits for its line end.
  WriteFile(log, Line(0) + Line(1) + Line(2).substr(0, 30));
  JournalFeed feed(*archive, "N0CALL-1", ReceptionOrigin::kModem, 400);
  feed.NoteSender(kNoon + 120, Frame(1), "NEVO-1", "APRS,WIDE2-1");
  EXPECT_FALSE(feed.Feed(log));
  EXPECT_EQ(Texts(*archive), (std::vector<std::string>{Frame(0), Frame(1)}));
  WriteFile(log, Line(0) + Line(1) + Line(2) + "20080513124000:not a frame\r\n");
  EXPECT_FALSE(feed.Feed(log));
  EXPECT_EQ(Texts(*archive), (std::vector<std::string>{Frame(0), Frame(1), Frame(2)}));
  EXPECT_EQ(feed.Added().receptions, 3u);
  EXPECT_EQ(feed.Skipped(), 1u);

  // Who sent a frame stays with its reception; a frame not noted has no sender.
  std::vector<Reception> receptions;
  ASSERT_FALSE(archive->ReceptionsOf(2, receptions));
  ASSERT_EQ(receptions.size(), 1u);
  EXPECT_EQ(receptions[0].station, "N0CALL-1");
  EXPECT_EQ(receptions[0].source, "NEVO-1");
  EXPECT_EQ(receptions[0].path, "APRS,WIDE2-1");
  EXPECT_EQ(receptions[0].origin, ReceptionOrigin::kModem);
  ASSERT_FALSE(archive->ReceptionsOf(1, receptions));
  EXPECT_EQ(receptions[0].source, "");

  // A feed of the next session starts from the read point the archive kept.
  JournalFeed next(*archive, "N0CALL-1", ReceptionOrigin::kModem, 400);
  EXPECT_FALSE(next.Feed(log));
  EXPECT_EQ(next.Added().receptions + next.AlreadyThere(), 0u);
  // Another file took the log's name, shorter than the read point: read from its start.
  WriteFile(log, Line(3));
  EXPECT_FALSE(next.Feed(log));
  EXPECT_EQ(Texts(*archive).size(), 4u);
}

// A log renamed away keeps what it got since it was last fed; the new log
// at its name, longer than the old read point, is read from its start.
TEST_F(Journal, ALogRenamedAwayIsFinishedBeforeTheNewOneIsBegun) {
  ASSERT_TRUE(archive) << problem.text;
  WriteFile(log, Line(0));
  JournalFeed feed(*archive, "", ReceptionOrigin::kModem, 400);
  EXPECT_FALSE(feed.Feed(log));
  {
    std::ofstream append(log, std::ios::binary | std::ios::app);
    append << Line(1);
  }
  std::filesystem::rename(log, dir / "moved.txt");
  WriteFile(log, Line(2) + Line(3) + Line(4));
  EXPECT_FALSE(feed.Feed(log));
  EXPECT_EQ(Texts(*archive), (std::vector<std::string>{Frame(0), Frame(1), Frame(2), Frame(3), Frame(4)}));
}

TEST_F(Journal, CatchesUpOnceTheArchiveIsBackWithNothingTwice) {
  ASSERT_TRUE(archive) << problem.text;
  OutOfReach reach(*archive);
  WriteFile(log, Line(0));
  JournalFeed feed(reach, "N0CALL-1", ReceptionOrigin::kNetwork, 400);
  EXPECT_FALSE(feed.Feed(log));
  reach.down = true;
  WriteFile(log, Line(0) + Line(1));
  ASSERT_TRUE(feed.Feed(log));
  // The day ends while the archive is down; the next day's log begins.
  const std::string today = dir / "nevo-20080514.txt";
  WriteFile(today, Line(2));
  EXPECT_TRUE(feed.Feed(today));
  reach.down = false;
  // Only the station's own logs are read back, whatever read points the
  // archive (perhaps shared) holds.
  std::vector<std::string> asked;
  EXPECT_FALSE(feed.CatchUp([&](const std::string& path) {
    asked.push_back(path);
    return std::filesystem::path(path).parent_path() == std::filesystem::canonical(dir.path());
  }));
  EXPECT_EQ(asked.size(), 1u);  // the log of the 13th: the 14th has no read point yet
  EXPECT_FALSE(feed.Feed(today));
  EXPECT_EQ(Texts(*archive), (std::vector<std::string>{Frame(0), Frame(1), Frame(2)}));
  EXPECT_EQ(archive->Receptions(), 3u);
}

}  // namespace
}  // namespace nevo
