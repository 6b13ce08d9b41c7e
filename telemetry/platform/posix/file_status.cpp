// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/file_status.h"

#include <sys/stat.h>

#include <cerrno>

namespace nevo::platform {

namespace {

PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kRegular;
  if (S_ISLNK(mode)) return PathKind::kLink;
  if (S_ISFIFO(mode)) return PathKind::kPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::kDevice;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISSOCK(mode)) return PathKind::kSocket;
  return PathKind::kUnknown;
}

void Fill(const struct stat& st, FileStatus& status) {
  status.kind = KindOf(st.st_mode);
  status.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  status.size = static_cast<std::int64_t>(st.st_size);
  // 07777 keeps the permission bits with setuid, setgid and sticky, and drops the type: a regular
  // file's 0100644 gives 0644.
  status.permissions = static_cast<unsigned>(st.st_mode & 07777);
}

}  // namespace

int StatusOfPath(const std::string& path, bool follow_links, FileStatus& status) {
  // Cleared first, so a failure leaves kMissing and zeros rather than what status held before.
  status = {};
  struct stat st {};
  // lstat reports a symbolic link itself (kLink); stat reports what the link points to, and a
  // dangling link then fails with ENOENT.
  if ((follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return errno;
  Fill(st, status);
  return 0;
}

int StatusOfOpenFile(int fd, FileStatus& status) {
  status = {};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  Fill(st, status);
  return 0;
}

}  // namespace nevo::platform
