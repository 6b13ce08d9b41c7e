// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/files/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace nevo {

SmallFile ReadSmallFile(const std::string& path, std::size_t max_bytes) {
  SmallFile file;
  // Without blocking: a pipe or device at the name is refused, not waited on.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    file.fault = SmallFileFault::kCannotOpen;
    file.error = errno;
    return file;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    file.fault = SmallFileFault::kNotRegular;
  } else if (static_cast<std::uint64_t>(info.st_size) > max_bytes) {
    file.fault = SmallFileFault::kTooLarge;
  } else {
    file.text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < file.text.size()) {
      const ssize_t n = ::read(fd, file.text.data() + got, file.text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        file.fault = SmallFileFault::kReadError;
        file.error = errno;
        break;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    file.text.resize(got);
  }
  ::close(fd);
  if (file.fault != SmallFileFault::kNone) file.text.clear();
  return file;
}

}  // namespace nevo
