// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/folder_lock.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "telemetry/platform/file_status.h"
#include "telemetry/platform/windows/wide_text.h"

namespace nevo::platform {

// A mutex named after the folder's identity (its volume's serial and its
// index): the first holder makes it, and a second finds it there. The
// folder itself stays untouched: an open of it that kept others from
// deleting it would clash with every process whose working folder it is.
// The name is global, so that a service and a user's session meet.
int LockFolder(const std::string& folder, FolderLockFault& fault, int& error) {
  fault = FolderLockFault::kNone;
  error = 0;
  FileStatus status;
  if (const int failed = StatusOfPath(folder, true, status); failed != 0 || status.kind != PathKind::kFolder) {
    fault = FolderLockFault::kCannotOpen;
    error = failed != 0 ? failed : ENOTDIR;
    return -1;
  }
  char name[96];
  std::snprintf(name, sizeof name, "nevo-tlm-receiver-%016llx-%016llx",
                static_cast<unsigned long long>(status.id.device), static_cast<unsigned long long>(status.id.inode));
  HANDLE mutex = nullptr;
  for (const char* space : {"Global\\", "Local\\"}) {
    mutex = ::CreateMutexW(nullptr, FALSE, WideText(std::string(space) + name).c_str());
    if (mutex != nullptr) break;
  }
  if (mutex == nullptr) {
    fault = FolderLockFault::kCannotLock;
    error = ErrnoOf(::GetLastError());
    return -1;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(mutex);
    fault = FolderLockFault::kHeldElsewhere;
    error = EWOULDBLOCK;
    return -1;
  }
  // Handles fit in 31 bits.
  return static_cast<int>(reinterpret_cast<std::intptr_t>(mutex));
}

void UnlockFolder(int lock) {
  if (lock >= 0) ::CloseHandle(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(lock)));
}

}  // namespace nevo::platform
