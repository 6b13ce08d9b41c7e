// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/scratch_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "telemetry/platform/windows/wide_text.h"

namespace nevo::platform {

// A hidden temporary file, deleted by the system at its last close however
// the program ends; others may open it meanwhile, as a load of it does,
// sharing its deletion.
int OpenScratchFile(const char*, const std::string& folder) {
  wchar_t name[MAX_PATH];
  if (::GetTempFileNameW(WidePath(folder).c_str(), L"nev", 0, name) == 0) return FailWithLastError();
  const HANDLE handle = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int error = FailWithLastError();
    ::DeleteFileW(name);
    return error;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

std::string ScratchFilePath(int fd) {
  if (fd < 0) return {};
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), path,
                                                   MAX_PATH * 4, FILE_NAME_NORMALIZED);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  return Utf8Text(path);
}

}  // namespace nevo::platform
