// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/folder_lock.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "telemetry/platform/windows/wide_text.h"

namespace nevo::platform {

// The folder opened with the right to delete it and without sharing that
// right: a second holder's open fails with a sharing violation, while
// opens of the folder that do not ask to delete it (listing it, working in
// it) share it as ever.
int LockFolder(const std::string& folder, FolderLockFault& fault, int& error) {
  fault = FolderLockFault::kNone;
  error = 0;
  const std::wstring wide = WidePath(folder);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    fault = FolderLockFault::kCannotOpen;
    error = attributes == INVALID_FILE_ATTRIBUTES ? ErrnoOf(::GetLastError()) : ENOTDIR;
    return -1;
  }
  const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    error = code == ERROR_SHARING_VIOLATION ? EWOULDBLOCK : ErrnoOf(code);
    fault = code == ERROR_SHARING_VIOLATION ? FolderLockFault::kHeldElsewhere : FolderLockFault::kCannotLock;
    return -1;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_NOINHERIT);
  if (fd < 0) {
    ::CloseHandle(handle);
    fault = FolderLockFault::kCannotLock;
    error = EMFILE;
  }
  return fd;
}

void UnlockFolder(int lock) {
  if (lock >= 0) ::_close(lock);
}

}  // namespace nevo::platform
