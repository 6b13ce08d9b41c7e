// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/journal_feed.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "telemetry/frame_decoder.h"
#include "telemetry/frame_store.h"
#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"
#include "telemetry/reception_time.h"

namespace nevo {

namespace {

// The log's name as the archive keeps it: absolute, with links in its
// folder resolved, so that a station names each of its logs one way, also
// while no file is at the name.
std::string AbsolutePath(const std::string& path) {
  const std::filesystem::path given(path);
  std::error_code error;
  const std::filesystem::path folder =
      std::filesystem::canonical(given.has_parent_path() ? given.parent_path() : ".", error);
  // When the folder cannot be resolved (it does not exist), the path is kept as given.
  return error ? path : (folder / given.filename()).string();
}

}  // namespace

JournalFeed::~JournalFeed() {
  if (m_open.fd >= 0) platform::CloseFile(m_open.fd);
}

Problem JournalFeed::Unreadable(int error) const {
  return Problem{ProblemKind::kArchiveNotWritten, std::string("the station log cannot be read: ") + std::strerror(error),
                 0, m_open.path, 0};
}

void JournalFeed::NoteSender(std::time_t when, std::string_view line, std::string_view source,
                             std::string_view path) {
  // The map is ordered by moment, then text, so the sender heard earliest is the one forgotten.
  if (m_noted.size() >= kMaxNoted) m_noted.erase(m_noted.begin());
  // The key's text is made by HeardFrameText, as each reception's text is, so the lookup in
  // FeedOpenLog finds it.
  m_noted[{static_cast<std::int64_t>(when), HeardFrameText(line)}] = Sender{std::string(source), std::string(path)};
}

std::optional<Problem> JournalFeed::PointOf(const std::string& path, std::uint64_t& offset) {
  // The archive is asked once; after that, m_points is kept current by each Add that moves a
  // point.
  if (!m_points_read) {
    std::vector<ReadPoint> points;
    if (std::optional<Problem> problem = m_archive.ReadPoints(m_station, points)) return problem;
    for (const ReadPoint& point : points) m_points[point.log] = point.offset;
    m_points_read = true;
  }
  const auto it = m_points.find(path);
  offset = it == m_points.end() ? 0 : it->second;
  return std::nullopt;
}

std::optional<Problem> JournalFeed::Feed(const std::string& given) {
  const std::string path = AbsolutePath(given);
  if (m_open.fd >= 0) {
    FileStatus named;
    // The same name is not enough: the file now at it must also be the open file, by device and
    // inode.
    const bool same = m_open.path == path && platform::StatusOfPath(path, true, named) == 0 &&
                      named.id.device == m_open.device && named.id.inode == m_open.inode;
    if (same) return FeedOpenLog();
    // What the log got before it lost its name is added first.
    if (std::optional<Problem> problem = FeedOpenLog()) return problem;
    // The archive's read point is set back to 0 at once; otherwise the new file would be read from
    // the old file's offset. If this fails, the old log stays open and the next Feed tries again.
    if (m_open.path == path) {
      // The file now at the name is read from its start.
      const ReadPoint point{m_station, path, 0};
      ArchiveAdded none;
      if (std::optional<Problem> problem = m_archive.Add({}, none, &point)) return problem;
      m_points[path] = 0;
    }
    platform::CloseFile(m_open.fd);
    m_open = OpenLog{};
  }
  if (std::optional<Problem> problem = OpenLogAt(path, given)) return problem;
  if (m_open.fd < 0) return std::nullopt;  // no log yet
  return FeedOpenLog();
}

std::optional<Problem> JournalFeed::OpenLogAt(const std::string& path, const std::string& given) {
  const int fd = platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoFollow | platform::kOpenNoBlock);
  // errno is taken at once, before later calls can change it.
  int error = errno;
  // A log not there yet is no problem: Feed then adds nothing.
  if (fd < 0 && error == ENOENT) return std::nullopt;
  FileStatus info;
  const int status = fd >= 0 ? platform::StatusOfOpenFile(fd, info) : error;
  if (fd >= 0 && status == 0 && info.kind == PathKind::kRegular) {
    m_open = OpenLog{path, fd, info.id.device, info.id.inode};
    return std::nullopt;
  }
  if (fd >= 0) {
    // An open file that is not a regular file (a folder, a pipe) is closed and reported as EINVAL.
    error = status != 0 ? status : EINVAL;
    platform::CloseFile(fd);
  }
  return Problem{ProblemKind::kArchiveNotWritten, std::string("the station log cannot be read: ") + std::strerror(error),
                 0, given, 0};
}

void JournalFeed::Hold(const std::string& given) {
  const std::string path = AbsolutePath(given);
  if (m_open.fd >= 0) {
    // The open log is kept as it is, even if another file has taken its name.
    if (m_open.path == path) return;
    // If the old log cannot be fed, it stays open and the new one is not opened.
    if (FeedOpenLog()) return;
    platform::CloseFile(m_open.fd);
    m_open = OpenLog{};
  }
  (void)OpenLogAt(path, given);  // a log that cannot be read is said when it is fed
}

std::optional<Problem> JournalFeed::FeedOpenLog() {
  const std::string& path = m_open.path;
  const int fd = m_open.fd;
  std::uint64_t offset = 0;
  if (std::optional<Problem> problem = PointOf(path, offset)) return problem;
  FileStatus info;
  if (const int error = platform::StatusOfOpenFile(fd, info); error != 0) return Unreadable(error);
  const auto size = static_cast<std::uint64_t>(info.size);
  std::uint64_t kept = offset;  // the read point the archive holds
  // A log shorter than its read point is another file under the same name.
  if (size < offset) offset = 0;
  // Example: point 5000, file now 1200 bytes: it is read from 0, and since whole ends at 1200,
  // which differs from kept, the final add stores 1200 even when no line was a frame.
  if (size == offset) return std::nullopt;

  FrameStore store;
  store.SetCorrection(m_correction);
  std::vector<Reception> batch;
  std::string block;
  std::uint64_t read_at = offset;  // where the next read starts
  std::uint64_t whole = offset;    // the end of the last whole line taken
  // The receptions and the read point of their last whole line go in one transaction. Only after
  // it succeeds do the counts, m_points and kept move, so a refused batch is read again from the
  // old point on the next call.
  const auto add = [&]() -> std::optional<Problem> {
    const ReadPoint point{m_station, path, whole};
    ArchiveAdded added;
    if (std::optional<Problem> problem = m_archive.Add(batch, added, &point)) return problem;
    m_added.receptions += added.receptions;
    m_added.frames += added.frames;
    m_offered += batch.size();
    for (const Reception& reception : batch) m_noted.erase({reception.heard, reception.text});
    m_points[path] = kept = whole;
    batch.clear();
    // The store is emptied with each batch, so it holds only the lines of the batch being built.
    store.Clear();
    return std::nullopt;
  };
  constexpr std::size_t kRead = 1 << 20;
  for (;;) {
    // A partial line left by the last read stays at the front of block, and the next read appends
    // after it.
    const std::size_t carried = block.size();
    block.resize(carried + kRead);
    std::int64_t got = 0;
    do {
      got = platform::ReadAt(fd, block.data() + carried, kRead, static_cast<std::int64_t>(read_at));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Unreadable(errno);
    block.resize(carried + static_cast<std::size_t>(got));
    read_at += static_cast<std::uint64_t>(got);
    // Only whole lines: a last line still being written waits for its end.
    std::size_t start = 0;
    for (std::size_t end = 0; (end = block.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(block.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // whole counts every byte of the line, its '\n' and any '\r', including empty lines and
      // lines skipped below.
      whole += end + 1 - start;
      if (line.empty()) continue;
      DecodeLine(line, true, store);
      const FrameRecord frame = store[store.size()];
      const std::optional<std::int64_t> heard = ReceptionTime(frame.Prefix);
      std::string text = HeardFrameText(frame.FrameText);
      // Skipped lines are not added, but the read point still passes them.
      if (!heard || !IsWholeFrame(text)) {
        ++m_skipped;
        continue;
      }
      Reception& reception = batch.emplace_back();
      reception.text = std::move(text);
      reception.analog = frame.Analog;
      reception.values = frame.Values;
      reception.heard = *heard;
      reception.station = m_station;
      reception.origin = m_origin;
      reception.log = path;
      // A sender noted for the same moment and text gives the reception its source and path.
      if (const auto noted = m_noted.find({*heard, reception.text}); noted != m_noted.end()) {
        reception.source = noted->second.source;
        reception.path = noted->second.path;
      }
      if (batch.size() >= kBatch) {
        if (std::optional<Problem> problem = add()) return problem;
      }
    }
    // The unfinished last line is carried to the next read; at end of file it stays outside whole,
    // so it is read again on the next feed.
    block.erase(0, start);
    // Reading goes on to end of file, past the size measured above.
    if (got == 0) break;
  }
  // The read point moves past lines that were not frames too.
  return whole != kept || !batch.empty() ? add() : std::nullopt;
}

std::optional<Problem> JournalFeed::CatchUp(const std::function<bool(const std::string& path)>& accept) {
  std::uint64_t unused = 0;
  // The call only loads m_points; the offset is not used.
  if (std::optional<Problem> problem = PointOf(std::string(), unused)) return problem;
  std::vector<std::string> lagging;
  for (const auto& [path, offset] : m_points) {
    FileStatus info;
    if (accept(path) && platform::StatusOfPath(path, false, info) == 0 && info.kind == PathKind::kRegular &&
        static_cast<std::uint64_t>(info.size) != offset) {
      lagging.push_back(path);
    }
  }
  std::optional<Problem> first;
  // The paths are gathered first because Feed writes m_points. A failing log does not stop the
  // ones after it.
  for (const std::string& path : lagging) {
    std::optional<Problem> problem = Feed(path);
    if (problem && !first) first = std::move(problem);
  }
  return first;
}

}  // namespace nevo
