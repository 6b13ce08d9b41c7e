// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/file_access.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

#include "telemetry/platform/windows/wide_text.h"

namespace nevo::platform {

namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

unsigned Chunk(std::size_t size) { return size > INT_MAX ? static_cast<unsigned>(INT_MAX) : static_cast<unsigned>(size); }

}  // namespace

// Every file is opened sharing reading, writing and deletion, as files are
// on POSIX: another program may read a log while it is written, and a
// report open elsewhere can still be replaced by a rename.
int OpenFile(const std::string& path, unsigned flags) {
  const bool writing = (flags & kOpenWrite) != 0;
  DWORD access = 0;
  if ((flags & kOpenRead) != 0 || !writing) access |= GENERIC_READ;
  if (writing) access |= GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & kOpenCreate) != 0) disposition = (flags & kOpenExclusive) != 0 ? CREATE_NEW : OPEN_ALWAYS;
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if ((flags & kOpenNoFollow) != 0) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
  // A folder opens for reading, so that the caller finds it is one.
  if (!writing) attributes |= FILE_FLAG_BACKUP_SEMANTICS;
  const std::wstring wide = WidePath(path);
  const HANDLE handle = ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    const DWORD there = ::GetFileAttributesW(wide.c_str());
    errno = code == ERROR_ACCESS_DENIED && there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? EISDIR
                : ErrnoOf(code);
    return -1;
  }
  if ((flags & kOpenNoFollow) != 0) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      ::CloseHandle(handle);
      errno = ELOOP;
      return -1;
    }
  }
  int mode = _O_BINARY | _O_NOINHERIT;
  if ((flags & kOpenAppend) != 0) mode |= _O_APPEND;
  if (!writing) mode |= _O_RDONLY;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), mode);
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

std::int64_t ReadSome(int fd, void* buffer, std::size_t size) { return ::_read(fd, buffer, Chunk(size)); }

std::int64_t WriteSome(int fd, const void* bytes, std::size_t size) { return ::_write(fd, bytes, Chunk(size)); }

bool CloseFile(int fd) { return ::_close(fd) == 0; }

// Nothing here blocks an open: there are no named pipes among files.
void SetBlocking(int) {}

void AdviseSequential(int) {}

std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  DWORD got = 0;
  if (!::ReadFile(handle, buffer, Chunk(size), &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return FailWithLastError();
  }
  return got;
}

bool SeekTo(int fd, std::int64_t offset) { return ::_lseeki64(fd, offset, SEEK_SET) >= 0; }

bool TruncateFile(int fd, std::int64_t size) {
  const errno_t error = ::_chsize_s(fd, size);
  if (error != 0) errno = error;
  return error == 0;
}

bool SyncData(int fd) {
  if (!::FlushFileBuffers(HandleOf(fd))) {
    FailWithLastError();
    return false;
  }
  return true;
}

// Files have no permission bits here but the read-only attribute, which
// stands for a file without any write permission.
bool SetPermissions(int fd, unsigned permissions) {
  FILE_BASIC_INFO info{};
  const HANDLE handle = HandleOf(fd);
  if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) {
    FailWithLastError();
    return false;
  }
  const DWORD before = info.FileAttributes;
  if ((permissions & 0222) == 0) {
    info.FileAttributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    info.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  }
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (info.FileAttributes == before) return true;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info)) {
    FailWithLastError();
    return false;
  }
  return true;
}

bool RemoveFile(const std::string& path) {
  if (::DeleteFileW(WidePath(path).c_str())) return true;
  FailWithLastError();
  return false;
}

namespace {

// FILE_RENAME_INFO with its flags, as Windows 10 1809 and later take it.
struct RenameWithFlags {
  DWORD flags;
  HANDLE root;
  DWORD name_bytes;
  WCHAR name[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// The rename of POSIX, which replaces a file that is open elsewhere (with
// sharing of deletion): where the system and its file system have it.
bool RenameAsPosixDoes(const std::wstring& from, const std::wstring& to) {
  const HANDLE handle = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  wchar_t full[MAX_PATH * 4];
  const DWORD length = ::GetFullPathNameW(to.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
  bool done = false;
  if (length > 0 && length < std::size(full)) {
    std::string buffer(sizeof(RenameWithFlags) + length * sizeof(WCHAR), '\0');
    auto* info = reinterpret_cast<RenameWithFlags*>(buffer.data());
    info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    info->name_bytes = length * sizeof(WCHAR);
    std::memcpy(info->name, full, info->name_bytes);
    done = ::SetFileInformationByHandle(handle, kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()));
  }
  ::CloseHandle(handle);
  return done;
}

}  // namespace

// MoveFileExW replaces neither a read-only file nor one that another
// program has open, even with sharing of deletion. A read-only file is
// replaced as POSIX replaces it (the folder decides): its attribute is
// taken off for the rename and put back when the rename fails. A file open
// elsewhere is replaced by the rename of POSIX semantics, where the system
// has it. Otherwise the first failure is said.
bool ReplaceName(const std::string& from, const std::string& to) {
  const std::wstring wide_from = WidePath(from);
  const std::wstring wide_to = WidePath(to);
  constexpr DWORD kMove = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), kMove)) return true;
  DWORD code = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(wide_to.c_str());
  if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      ::SetFileAttributesW(wide_to.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    if (::MoveFileExW(wide_from.c_str(), wide_to.c_str(), kMove)) return true;
    code = ::GetLastError();
    ::SetFileAttributesW(wide_to.c_str(), attributes);
  }
  if (code == ERROR_ACCESS_DENIED && RenameAsPosixDoes(wide_from, wide_to)) return true;
  errno = ErrnoOf(code);
  return false;
}

bool AddName(const std::string& existing, const std::string& new_name) {
  if (::CreateHardLinkW(WidePath(new_name).c_str(), WidePath(existing).c_str(), nullptr)) return true;
  FailWithLastError();
  return false;
}

std::string_view PathSeparators() { return "\\/"; }

unsigned long ProcessNumber() { return ::GetCurrentProcessId(); }

// Windows has no files without a name: the hidden temporary name is used.
std::string TemporaryFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH) return ".";
  std::string folder = Utf8Text(path);
  while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

// The folder inherits the access of the user's folder for temporary files,
// which others cannot read.
bool MakeUniqueFolder(std::string& pattern) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  if (pattern.size() < 6) {
    errno = EINVAL;
    return false;
  }
  const std::size_t start = pattern.size() - 6;
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER ticks{};
    ::QueryPerformanceCounter(&ticks);
    unsigned long long seed = static_cast<unsigned long long>(ticks.QuadPart) ^ (::GetCurrentProcessId() * 0x9E3779B97F4A7C15ull) ^
                              (static_cast<unsigned long long>(attempt) << 40);
    for (std::size_t i = start; i < pattern.size(); ++i) {
      pattern[i] = kLetters[seed % (sizeof kLetters - 1)];
      seed = seed / (sizeof kLetters - 1) + 0x632BE59BD9B4E019ull * (i + 1);
    }
    if (::CreateDirectoryW(WidePath(pattern).c_str(), nullptr)) return true;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) {
      FailWithLastError();
      return false;
    }
  }
  errno = EEXIST;
  return false;
}

bool RemoveFolder(const std::string& path) {
  if (::RemoveDirectoryW(WidePath(path).c_str())) return true;
  FailWithLastError();
  return false;
}

bool NamelessFilesAvailable() { return false; }

int OpenNamelessFile(const std::string&) {
  errno = EOPNOTSUPP;
  return -1;
}

bool NameNamelessFile(int, const std::string&) {
  errno = EOPNOTSUPP;
  return false;
}

// A replaced file's pages are the system's to free.
int HoldFile(const std::string&) { return -1; }

}  // namespace nevo::platform
