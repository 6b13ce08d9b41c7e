// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/receiver_lock.h"

#include <cstring>
#include <utility>

#include "telemetry/platform/folder_lock.h"

namespace nevo {

ReceiverLock::~ReceiverLock() { Release(); }

// The moved-from lock is left at -1, holding nothing, so only one object releases the folder.
ReceiverLock::ReceiverLock(ReceiverLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

ReceiverLock& ReceiverLock::operator=(ReceiverLock&& other) noexcept {
  if (this != &other) {
    Release();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

std::optional<Problem> ReceiverLock::Take(const std::string& folder) {
  // Any lock held before is released first, even when this Take then fails.
  Release();
  const std::string place = folder.empty() ? "." : folder;
  platform::FolderLockFault fault = platform::FolderLockFault::kNone;
  int error = 0;
  // LockFolder reports through fault and error; any fault other than the two named ones is
  // reported as the folder not being lockable, with its errno text.
  const int fd = platform::LockFolder(place, fault, error);
  if (fault == platform::FolderLockFault::kCannotOpen) {
    return Problem{ProblemKind::kStationLogNotWritten, std::string("the folder cannot be opened: ") + std::strerror(error),
                   0, place, error};
  }
  if (fault == platform::FolderLockFault::kHeldElsewhere) {
    return Problem{ProblemKind::kStationLogNotWritten,
                   "another receiver adds to the station logs of this folder already; one receiver per folder, "
                   "so that no frame is written twice",
                   0, place, error};
  }
  if (fault != platform::FolderLockFault::kNone) {
    return Problem{ProblemKind::kStationLogNotWritten, std::string("the folder cannot be locked: ") + std::strerror(error),
                   0, place, error};
  }
  // The descriptor is kept only when no fault was reported, and Held() then becomes true.
  m_fd = fd;
  return std::nullopt;
}

void ReceiverLock::Release() {
  platform::UnlockFolder(m_fd);
  m_fd = -1;
}

}  // namespace nevo
