// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/journal_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "telemetry/frame_decoder.h"
#include "telemetry/frame_store.h"
#include "telemetry/reception_time.h"

namespace nevo {

namespace {

// The log's name as the archive keeps it: absolute, with links in its
// folders resolved, so that a station names each of its logs one way.
std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

Problem Unreadable(const std::string& path, int error) {
  return Problem{ProblemKind::kArchiveNotWritten, std::string("the station log cannot be read: ") + std::strerror(error),
                 0, path, 0};
}

}  // namespace

void JournalFeed::NoteSender(std::time_t when, std::string_view line, std::string_view source,
                             std::string_view path) {
  if (m_noted.size() >= kMaxNoted) m_noted.erase(m_noted.begin());
  m_noted[{static_cast<std::int64_t>(when), HeardFrameText(line)}] = Sender{std::string(source), std::string(path)};
}

std::optional<Problem> JournalFeed::PointOf(const std::string& path, std::uint64_t& offset) {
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
  std::uint64_t offset = 0;
  if (std::optional<Problem> problem = PointOf(path, offset)) return problem;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? std::nullopt : std::optional<Problem>(Unreadable(given, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Unreadable(given, errno);
  if (!S_ISREG(info.st_mode)) return Unreadable(given, EINVAL);
  const auto size = static_cast<std::uint64_t>(info.st_size);
  std::uint64_t kept = offset;  // the read point the archive holds
  // A log shorter than its read point is another file under the same name.
  if (size < offset) offset = 0;
  if (size == offset) return std::nullopt;

  FrameStore store;
  store.SetCorrection(m_correction);
  std::vector<Reception> batch;
  std::string block;
  std::uint64_t read_at = offset;  // where the next read starts
  std::uint64_t whole = offset;    // the end of the last whole line taken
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
    store.Clear();
    return std::nullopt;
  };
  constexpr std::size_t kRead = 1 << 20;
  for (;;) {
    const std::size_t kept = block.size();
    block.resize(kept + kRead);
    ssize_t got = 0;
    do {
      got = ::pread(fd, block.data() + kept, kRead, static_cast<off_t>(read_at));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Unreadable(given, errno);
    block.resize(kept + static_cast<std::size_t>(got));
    read_at += static_cast<std::uint64_t>(got);
    // Only whole lines: a last line still being written waits for its end.
    std::size_t start = 0;
    for (std::size_t end = 0; (end = block.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(block.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      whole += end + 1 - start;
      if (line.empty()) continue;
      DecodeLine(line, true, store);
      const FrameRecord frame = store[store.size()];
      const std::optional<std::int64_t> heard = ReceptionTime(frame.Prefix);
      std::string text = HeardFrameText(frame.FrameText);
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
      reception.line = 0;
      if (const auto noted = m_noted.find({*heard, reception.text}); noted != m_noted.end()) {
        reception.source = noted->second.source;
        reception.path = noted->second.path;
      }
      if (batch.size() >= kBatch) {
        if (std::optional<Problem> problem = add()) return problem;
      }
    }
    block.erase(0, start);
    if (got == 0 || read_at >= size) break;
  }
  // The read point moves past lines that were not frames too.
  return whole != kept || !batch.empty() ? add() : std::nullopt;
}

std::optional<Problem> JournalFeed::CatchUp(const std::function<bool(const std::string& path)>& accept) {
  std::uint64_t unused = 0;
  if (std::optional<Problem> problem = PointOf(std::string(), unused)) return problem;
  std::vector<std::string> lagging;
  for (const auto& [path, offset] : m_points) {
    struct stat info {};
    if (accept(path) && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::uint64_t>(info.st_size) != offset) {
      lagging.push_back(path);
    }
  }
  std::optional<Problem> first;
  for (const std::string& path : lagging) {
    std::optional<Problem> problem = Feed(path);
    if (problem && !first) first = std::move(problem);
  }
  return first;
}

}  // namespace nevo
