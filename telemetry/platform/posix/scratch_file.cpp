// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/scratch_file.h"

#include <fcntl.h>
#include <sys/mman.h>

namespace nevo::platform {

int OpenScratchFile(const char* name, const std::string& folder) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd >= 0) return fd;
  // Systems without files in memory: a file without a name on disk.
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

std::string ScratchFilePath(int fd) { return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd); }

}  // namespace nevo::platform
