// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/file_status.h"

#include <io.h>
#include <windows.h>

#include <cerrno>

#include "telemetry/platform/windows/wide_text.h"

namespace nevo::platform {

namespace {

// A file's identity is its volume's serial number and its index there; a
// link is a reparse point (a symbolic link or a junction), and what
// GetFileType calls a character file or a pipe is a device or a pipe.
int Fill(HANDLE handle, FileStatus& status) {
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_CHAR) {
    status.kind = PathKind::kDevice;
    return 0;
  }
  if (type == FILE_TYPE_PIPE) {
    status.kind = PathKind::kPipe;
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return ErrnoOf(::GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    status.kind = PathKind::kLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = PathKind::kFolder;
  } else if (type == FILE_TYPE_DISK) {
    status.kind = PathKind::kRegular;
  } else {
    status.kind = PathKind::kUnknown;
  }
  status.id = {info.dwVolumeSerialNumber,
               (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  status.permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  return 0;
}

}  // namespace

int StatusOfPath(const std::string& path, bool follow_links, FileStatus& status) {
  status = {};
  // Opened for its attributes only, sharing everything, so that no other
  // program's open is disturbed; a folder needs backup semantics.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const HANDLE handle = ::CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A pipe server's end busy with its client is there all the same.
    if (code == ERROR_PIPE_BUSY) {
      status.kind = PathKind::kPipe;
      return 0;
    }
    return ErrnoOf(code);
  }
  const int error = Fill(handle, status);
  ::CloseHandle(handle);
  return error;
}

int StatusOfOpenFile(int fd, FileStatus& status) {
  status = {};
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
  return Fill(handle, status);
}

}  // namespace nevo::platform
