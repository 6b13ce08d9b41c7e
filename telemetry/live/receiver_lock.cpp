// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/receiver_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace nevo {

ReceiverLock::~ReceiverLock() { Release(); }

ReceiverLock::ReceiverLock(ReceiverLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

ReceiverLock& ReceiverLock::operator=(ReceiverLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

std::optional<Problem> ReceiverLock::Take(const std::string& folder) {
  Release();
  const std::string place = folder.empty() ? "." : folder;
  const int fd = ::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Problem{ProblemKind::kStationLogNotWritten, std::string("the folder cannot be opened: ") + std::strerror(error),
                   0, place, error};
  }
  // flock, not fcntl locks: held by this open folder, whichever thread of
  // the process writes, and not dropped when another descriptor of the
  // folder is closed.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) {
      return Problem{ProblemKind::kStationLogNotWritten,
                     "another receiver adds to the station logs of this folder already; one receiver per folder, "
                     "so that no frame is written twice",
                     0, place, error};
    }
    return Problem{ProblemKind::kStationLogNotWritten, std::string("the folder cannot be locked: ") + std::strerror(error),
                   0, place, error};
  }
  m_fd = fd;
  return std::nullopt;
}

void ReceiverLock::Release() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

}  // namespace nevo
