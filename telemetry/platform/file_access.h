// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, reading, writing and naming files by descriptor, in the same
// terms on every system. Descriptors are the C runtime's on Windows too, so
// that read, write and close work on them everywhere; paths are UTF-8.
// Failures return -1 (or false) with errno set, as the POSIX calls do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nevo::platform {

// How a file is opened. Every descriptor is closed on exec, never becomes a
// controlling terminal, and reads and writes bytes unchanged.
enum OpenFlags : unsigned {
  kOpenRead = 1u << 0,
  kOpenWrite = 1u << 1,
  kOpenAppend = 1u << 2,     // every write goes to the end
  kOpenCreate = 1u << 3,     // made (0666 less the umask) when missing
  kOpenExclusive = 1u << 4,  // with kOpenCreate: fails with EEXIST when there
  kOpenNoFollow = 1u << 5,   // fails (ELOOP) on a link at the path's end
  kOpenNoBlock = 1u << 6,    // a pipe or device never blocks the open
  kOpenPrivate = 1u << 7,    // with kOpenCreate: made for the owner alone (0600)
};

// A descriptor, or -1 with errno set.
[[nodiscard]] int OpenFile(const std::string& path, unsigned flags);
// read, write and close: -1 with errno set on failure (EINTR included).
[[nodiscard]] std::int64_t ReadSome(int fd, void* buffer, std::size_t size);
[[nodiscard]] std::int64_t WriteSome(int fd, const void* bytes, std::size_t size);
bool CloseFile(int fd);
// Makes reads and writes wait again on a file opened with kOpenNoBlock.
void SetBlocking(int fd);
// Says that fd will be read from start to end.
void AdviseSequential(int fd);
// Reads up to size bytes at offset: bytes read, 0 at the end, -1 on failure.
// Where the system has no such read (Windows), the file's position moves;
// callers that read on from the position set it first.
[[nodiscard]] std::int64_t ReadAt(int fd, void* buffer, std::size_t size, std::int64_t offset);
// Sets the position of the next read or write.
bool SeekTo(int fd, std::int64_t offset);
// Cuts the file to size bytes.
bool TruncateFile(int fd, std::int64_t size);
// Puts what was written to fd on the disk (its data; the size too).
bool SyncData(int fd);
// Gives the file the permission bits (Windows: read-only where none allows
// writing).
bool SetPermissions(int fd, unsigned permissions);
bool RemoveFile(const std::string& path);
// Renames from over to, replacing what stands there, in one step, as the
// folder allows: a read-only file is replaced too, and a file open
// elsewhere (on Windows, where it was opened with sharing of deletion, as
// OpenFile does, and the system renames as POSIX does).
bool ReplaceName(const std::string& from, const std::string& to);
// Gives the file at existing the name new_name as well, never replacing
// anything at new_name (EEXIST).
bool AddName(const std::string& existing, const std::string& new_name);
// The characters that end a folder's name in a path: "/", and on Windows
// "\\" too.
[[nodiscard]] std::string_view PathSeparators();
// This process's number.
[[nodiscard]] unsigned long ProcessNumber();

// The folder for temporary files: TMPDIR where it is a full path, else
// /tmp (Windows: the user's folder for them).
[[nodiscard]] std::string TemporaryFolder();
// Makes a new folder for the owner alone at pattern, whose last six
// characters are XXXXXX and become a name nobody has; false with errno set.
bool MakeUniqueFolder(std::string& pattern);
// Removes an empty folder.
bool RemoveFolder(const std::string& path);

// Files without a name in a folder, which vanish with the process however
// it ends: where the system has them.
[[nodiscard]] bool NamelessFilesAvailable();
// A nameless file open for writing in folder, or -1 with errno set
// (EOPNOTSUPP, EISDIR or EINVAL where the file system has none).
[[nodiscard]] int OpenNamelessFile(const std::string& folder);
// Gives the nameless file fd the name name, never replacing anything there.
bool NameNamelessFile(int fd, const std::string& name);

// Holds on to the file at path without opening it for reading or writing,
// never through a link, so that its last close (where its pages are freed)
// can come later: a descriptor to close, or -1 where the system cannot.
[[nodiscard]] int HoldFile(const std::string& path);

}  // namespace nevo::platform
