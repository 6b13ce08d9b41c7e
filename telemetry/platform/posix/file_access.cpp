// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace nevo::platform {

// Exactly one access mode is chosen: read and write together give O_RDWR, write alone gives
// O_WRONLY, and anything else, even no flag at all, gives O_RDONLY. The mode argument counts only
// with O_CREAT, and the umask is taken from it: 0666 under umask 022 makes 0644.
int OpenFile(const std::string& path, unsigned flags) {
  int mode = O_CLOEXEC | O_NOCTTY;
  if ((flags & kOpenRead) != 0 && (flags & kOpenWrite) != 0) {
    mode |= O_RDWR;
  } else if ((flags & kOpenWrite) != 0) {
    mode |= O_WRONLY;
  } else {
    mode |= O_RDONLY;
  }
  if ((flags & kOpenAppend) != 0) mode |= O_APPEND;
  if ((flags & kOpenCreate) != 0) mode |= O_CREAT;
  if ((flags & kOpenExclusive) != 0) mode |= O_EXCL;
  if ((flags & kOpenNoFollow) != 0) mode |= O_NOFOLLOW;
  if ((flags & kOpenNoBlock) != 0) mode |= O_NONBLOCK;
  return ::open(path.c_str(), mode, (flags & kOpenPrivate) != 0 ? 0600 : 0666);
}

std::int64_t ReadSome(int fd, void* buffer, std::size_t size) { return ::read(fd, buffer, size); }

std::int64_t WriteSome(int fd, const void* bytes, std::size_t size) { return ::write(fd, bytes, size); }

bool CloseFile(int fd) { return ::close(fd) == 0; }

// Reads the status flags and writes them back without O_NONBLOCK, so the other flags, O_APPEND
// among them, stay as they were.
void SetBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

void AdviseSequential(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset));
}

bool SeekTo(int fd, std::int64_t offset) { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }

bool TruncateFile(int fd, std::int64_t size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

bool SyncData(int fd) { return ::fdatasync(fd) == 0; }

bool SetPermissions(int fd, unsigned permissions) { return ::fchmod(fd, static_cast<mode_t>(permissions)) == 0; }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// rename swaps the name in one step, so a reader of to sees either the old file or the new one.
bool ReplaceName(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// link fails with EEXIST when new_name already exists, so nothing there is replaced.
bool AddName(const std::string& existing, const std::string& new_name) {
  return ::link(existing.c_str(), new_name.c_str()) == 0;
}

std::string_view PathSeparators() { return "/"; }

unsigned long ProcessNumber() { return static_cast<unsigned long>(::getpid()); }

std::string TemporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // Only an absolute TMPDIR counts: unset, empty or relative ("tmp") all give /tmp.
  return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

// mkdtemp writes the six characters into pattern in place and makes the folder with mode 0700.
bool MakeUniqueFolder(std::string& pattern) { return ::mkdtemp(pattern.data()) != nullptr; }

bool RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

// Naming a nameless file goes through /proc/self/fd, so where that folder cannot be searched none
// are offered.
bool NamelessFilesAvailable() { return ::access("/proc/self/fd", X_OK) == 0; }

int OpenNamelessFile(const std::string& folder) { return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); }

bool NameNamelessFile(int fd, const std::string& name) {
  // For fd 7 the path is /proc/self/fd/7; with AT_SYMLINK_FOLLOW, linkat links the open file that
  // this path stands for rather than the link itself.
  const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, proc_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// O_PATH gives a descriptor that neither reads nor writes but keeps the file from being freed
// until it is closed.
int HoldFile(const std::string& path) { return ::open(path.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW); }

}  // namespace nevo::platform
