// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/files/small_file.h"

#include <cerrno>
#include <cstdint>

#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"

namespace nevo {

SmallFile ReadSmallFile(const std::string& path, std::size_t max_bytes) {
  SmallFile file;
  // Without blocking: a pipe or device at the name is refused, not waited on.
  const int fd = platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoBlock);
  if (fd < 0) {
    file.fault = SmallFileFault::kCannotOpen;
    file.error = errno;
    return file;
  }
  FileStatus info;
  // Status comes from the open descriptor, not the name, so the checks apply to the very file
  // being read.
  if (platform::StatusOfOpenFile(fd, info) != 0 || info.kind != PathKind::kRegular) {
    file.fault = SmallFileFault::kNotRegular;
  } else if (static_cast<std::uint64_t>(info.size) > max_bytes) {
    file.fault = SmallFileFault::kTooLarge;
  } else {
    // Reads up to the size seen at open; a file that shrinks stops at end of file (n == 0), and
    // one that grows is cut at the old size.
    file.text.resize(static_cast<std::size_t>(info.size));
    std::size_t got = 0;
    while (got < file.text.size()) {
      const std::int64_t n = platform::ReadSome(fd, file.text.data() + got, file.text.size() - got);
      // An interrupted read is retried; any other error ends the loop.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        file.fault = SmallFileFault::kReadError;
        file.error = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    // Trims the text to the bytes actually read.
    file.text.resize(got);
  }
  platform::CloseFile(fd);
  // On any fault the text is cleared, so a read error after 100 bytes still leaves empty text and
  // never partial contents.
  if (file.fault != SmallFileFault::kNone) file.text.clear();
  return file;
}

}  // namespace nevo
