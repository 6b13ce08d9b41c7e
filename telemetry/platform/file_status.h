// SPDX-License-Identifier: GPL-3.0-or-later
// What stands at a path or behind an open file, and the file's identity, in
// the same terms on every system. On Windows the identity is the volume's
// serial number and the file's index, a link is a reparse point, and a
// pipe or device is what GetFileType says it is.
#pragma once

#include <cstdint>
#include <string>

namespace nevo {

// A file's identity on this system: the same for every name and link of it.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// What stands at a path, looked at without following a symbolic link.
enum class PathKind { kMissing, kRegular, kLink, kPipe, kDevice, kFolder, kSocket, kUnknown };

struct FileStatus {
  PathKind kind = PathKind::kMissing;
  FileId id;
  std::int64_t size = 0;
  unsigned permissions = 0;  // the permission bits (0444 for a read-only file on Windows)
};

namespace platform {

// Looks at what stands at path, following a link at its end only where
// follow_links. 0, or the errno of the failure (ENOENT when nothing stands
// there).
[[nodiscard]] int StatusOfPath(const std::string& path, bool follow_links, FileStatus& status);
// Looks at the file open as fd; 0 or the errno of the failure.
[[nodiscard]] int StatusOfOpenFile(int fd, FileStatus& status);

}  // namespace platform
}  // namespace nevo
