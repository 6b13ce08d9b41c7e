// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace nevo::platform {

int LockFolder(const std::string& folder, FolderLockFault& fault, int& error) {
  fault = FolderLockFault::kNone;
  error = 0;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    fault = FolderLockFault::kCannotOpen;
    error = errno;
    return -1;
  }
  // flock, not fcntl locks: held by this open folder, whichever thread of
  // the process writes, and not dropped when another descriptor of the
  // folder is closed.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = errno;
    fault = error == EWOULDBLOCK ? FolderLockFault::kHeldElsewhere : FolderLockFault::kCannotLock;
    ::close(fd);
    return -1;
  }
  return fd;
}

void UnlockFolder(int lock) {
  if (lock >= 0) ::close(lock);
}

}  // namespace nevo::platform
