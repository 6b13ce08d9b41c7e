// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file so that it cannot hurt what stands at its name: the bytes go
// to a file without a name (or a hidden temporary name) in the target's
// folder, and one rename puts the complete file in place.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace nevo {

// A file's identity on this system: the same for every name and link of it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// What stands at a path, looked at without following a symbolic link.
enum class PathKind { kMissing, kRegular, kLink, kPipe, kDevice, kFolder, kSocket, kUnknown };

struct PathInfo {
  PathKind kind = PathKind::kMissing;
  FileId id;
  off_t size = 0;
  int error = 0;  // errno when the path could not be looked at (not ENOENT)
};

[[nodiscard]] PathInfo InspectPath(const std::string& path);
// "a symbolic link", "a named pipe", ... for use in messages.
[[nodiscard]] std::string DescribeKind(PathKind kind);
// The identity of the file behind path, following links; false when there is none.
[[nodiscard]] bool IdentifyFile(const std::string& path, FileId& id);

// A file that must never be replaced, and how a message names it.
struct ProtectedFile {
  FileId id;
  std::string description;  // "the log", "a log of this call: pass.txt", ...
};

// Whether a file may be put at path: nothing stands there, or a regular
// file that is none of the protected ones. error says why not; info gets
// what stands there.
[[nodiscard]] bool MayReplace(const std::string& path, const std::vector<ProtectedFile>& protect, PathInfo& info,
                              std::string& error);

// A key that two names of one place in the file system share, whether the
// file exists or not: its folder's identity and its file name.
[[nodiscard]] std::string PlaceKey(const std::string& path);

// The folder part and the file name of a path ("a/b.tlm" gives "a" and "b.tlm").
[[nodiscard]] std::string FolderOf(const std::string& path);
[[nodiscard]] std::string FileNameOf(const std::string& path);

// A file under construction for a target path. Nothing is visible at the
// target until Commit() succeeds; destroyed or discarded before that, it
// leaves no trace (a killed process leaves none either where the file system
// has nameless files; elsewhere at most a hidden ".NAME.XXXXXX" file).
// After the first failure nothing more happens and Error() says why.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Refuses a target that exists and is not a regular file, or that is one
  // of the protected files. Never opens anything through a link at the
  // target, and no open can block.
  bool Open(const std::string& target, const std::vector<ProtectedFile>& protect = {});
  bool Write(std::string_view bytes);
  // Closes the file and renames it over the target, checking the target
  // again first. False, with the file removed, when anything failed.
  bool Commit();
  // Removes the unfinished file.
  void Discard();

  [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
  [[nodiscard]] const std::string& Error() const { return m_error; }
  // The identity of the committed file.
  [[nodiscard]] const FileId& CommittedId() const { return m_committed; }

  // Tests use this to try the hidden-name path on file systems that have
  // nameless files.
  static void UseNamelessFiles(bool use);

 private:
  bool CheckTarget();
  bool Fail(const std::string& reason);
  bool FailErrno(const std::string& action);

  std::string m_target;
  std::vector<ProtectedFile> m_protect;
  std::string m_temp_name;  // the hidden name, while one exists
  bool m_nameless = false;
  int m_fd = -1;
  std::string m_error;
  FileId m_committed;
};

// Writes all of bytes, retrying short writes and interruptions. Returns 0
// or the errno of the failure.
[[nodiscard]] int WriteAll(int fd, std::string_view bytes);

// Appends bytes to the file at path only while it is still the regular file
// with identity id: never through a link, into a pipe, or into a file that
// has taken the name since. A failed write is undone: the file is cut back
// to its size before. Returns 0, kNotTheSameFile, or the errno of the
// failed write.
inline constexpr int kNotTheSameFile = -1;
[[nodiscard]] int AppendToSameFile(const std::string& path, const FileId& id, std::string_view bytes);

}  // namespace nevo
