// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/log_shape.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "telemetry/frame_decoder.h"
#include "telemetry/frame_store.h"
#include "telemetry/platform/file_access.h"

namespace nevo {

std::optional<LogShape> LookAtLogStart(const std::string& path, bool prefix_mode, std::size_t max_lines,
                                       std::size_t max_bytes) {
  const int fd = platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoBlock);
  if (fd < 0) return std::nullopt;
  std::string bytes(max_bytes, '\0');
  std::size_t got = 0;
  while (got < max_bytes) {
    const std::int64_t n = platform::ReadSome(fd, bytes.data() + got, max_bytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      platform::CloseFile(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    // Enough lines are there already.
    std::size_t ends = 0;
    // Only LF is counted, so bytes with lone CRs are read on up to max_bytes; counting stops once
    // more than max_lines line ends are seen, which means max_lines complete lines are already
    // there.
    for (std::size_t i = 0; i < got && ends <= max_lines; ++i) ends += bytes[i] == '\n';
    if (ends > max_lines) break;
  }
  platform::CloseFile(fd);
  // Drops the unfilled zero bytes so that they are not judged as a line.
  bytes.resize(got);

  LogShape shape;
  // Decoded frames land here and are thrown away; only frame_shaped counts.
  FrameStore scratch;
  std::string_view rest = bytes;
  while (!rest.empty() && shape.lines < max_lines) {
    const std::size_t stop = rest.find_first_of("\r\n");
    const std::string_view line = rest.substr(0, stop);
    ++shape.lines;
    if (!DecodeLine(line, prefix_mode, scratch).frame_shaped) ++shape.not_frames;
    if (stop == std::string_view::npos) break;
    // CR LF ends one line.
    const std::size_t next = rest[stop] == '\r' && stop + 1 < rest.size() && rest[stop + 1] == '\n' ? stop + 2 : stop + 1;
    rest.remove_prefix(next);
  }
  // An empty file gives zero lines, which MostlyNotFrames takes as not mostly other lines.
  return shape;
}

}  // namespace nevo
