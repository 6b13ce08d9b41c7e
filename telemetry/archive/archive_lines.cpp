// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/archive_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "telemetry/reception_time.h"
#include "telemetry/platform/file_access.h"

namespace nevo {

namespace {

// Writes all of text to fd; the errno of a failure, else 0.
int WriteAll(int fd, std::string_view text) {
  // A short write leaves the rest of text for the next pass; an interrupted write is tried again,
  // and any other failure returns its errno at once.
  while (!text.empty()) {
    const std::int64_t written = platform::WriteSome(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Appends the prefix "yyyymmddhhmmss:" of seconds, the date made once a day.
class PrefixMaker {
 public:
  void Append(std::string& line, std::int64_t seconds) {
    // Floor division puts a moment before 1970 in the day before: seconds -1 gives (-1 - 86399) /
    // 86400 = -1, so rest below is 86399, or 235959.
    const std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    if (day != m_day) {
      m_day = day;
      // The date is the first eight characters of the prefix made for the day's midnight, made
      // again only when the day changes.
      m_date = ReceptionPrefix(day * 86400).substr(0, 8);
    }
    const auto rest = static_cast<int>(seconds - day * 86400);
    // Hours, minutes and seconds: rest 3725 gives 1, 2 and 5, written as 010205.
    const int parts[3] = {rest / 3600, rest / 60 % 60, rest % 60};
    line += m_date;
    for (const int part : parts) {
      line += static_cast<char>('0' + part / 10);
      line += static_cast<char>('0' + part % 10);
    }
    line += ':';
  }

 private:
  // No day equals this, so the first call always makes the date.
  std::int64_t m_day = INT64_MIN;
  std::string m_date;
};

}  // namespace

std::optional<Problem> WriteArchiveLines(Archive& archive, const ArchiveRange& range, int fd, ArchiveLines& lines,
                                         bool keep_ids) {
  constexpr std::size_t kBlock = 1 << 20;
  std::string block;
  block.reserve(kBlock + 256);
  int error = 0;
  PrefixMaker prefix;
  std::optional<Problem> problem = archive.Read(range, [&](const ArchivedFrame& frame) {
    prefix.Append(block, frame.first_heard);
    block += frame.text;
    block += '\n';
    if (keep_ids) lines.ids.push_back(frame.id);
    lines.also_heard += frame.stations > 1 ? 1 : 0;
    lines.last_id = std::max(lines.last_id, frame.id);
    // Lines gather in block and go out once it holds at least kBlock bytes; a failed write stops
    // Read through the false returned below.
    if (block.size() >= kBlock) {
      error = WriteAll(fd, block);
      block.clear();
    }
    return error == 0;
  });
  // The rest of block is written only when Read and every earlier write succeeded; a failed write
  // becomes kArchiveNotRead with the system's reason.
  if (!problem && error == 0) error = WriteAll(fd, block);
  if (!problem && error != 0) problem = Problem{ProblemKind::kArchiveNotRead, std::strerror(error), 0, archive.Where(), 0};
  return problem;
}

}  // namespace nevo
