// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file so that it cannot hurt what stands at its name: the bytes go
// to a file without a name (or a hidden temporary name) in the target's
// folder, and one rename puts the complete file in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "telemetry/files/protected_files.h"

namespace nevo {

// What stands at a path, looked at without following a symbolic link.
struct PathInfo {
  PathKind kind = PathKind::kMissing;
  FileId id;
  std::int64_t size = 0;
  unsigned permissions = 0;  // the permission bits
  int error = 0;  // errno when the path could not be looked at (not ENOENT)
};

[[nodiscard]] PathInfo InspectPath(const std::string& path);
// "a symbolic link", "a named pipe", ... for use in messages.
[[nodiscard]] std::string DescribeKind(PathKind kind);
// The identity of the file behind path, following links; false when there is none.
[[nodiscard]] bool IdentifyFile(const std::string& path, FileId& id);

// Whether the regular file at path, described by info, may be replaced;
// why says why not.
using ExistingFileRule = std::function<bool(const std::string& path, const PathInfo& info, std::string& why)>;

// What may be replaced at a target. AtomicFile checks them when it opens the
// file and again just before the rename.
struct ReplaceRules {
  // Never replaced. Consulted, not copied: it must outlive the check.
  const ProtectedFiles* protect = nullptr;
  // One file more that is never replaced, such as the log a report is of.
  std::optional<ProtectedFile> also = {};
  // Where given, an existing regular file is replaced only when it agrees.
  ExistingFileRule existing = {};
};

// Whether a file may be put at path: nothing stands there, or a regular
// file that is none of the protected ones and that the rules' own test
// accepts. error says why not; info gets what stands there.
[[nodiscard]] bool MayReplace(const std::string& path, const ReplaceRules& rules, PathInfo& info, std::string& error);

// A key that two names of one place in the file system share, whether the
// file exists or not: its folder's identity and its file name.
[[nodiscard]] std::string PlaceKey(const std::string& path);

// The folder part and the file name of a path ("a/b.tlm" gives "a" and "b.tlm").
[[nodiscard]] std::string FolderOf(const std::string& path);
[[nodiscard]] std::string FileNameOf(const std::string& path);

// A file under construction for a target path. Nothing is visible at the
// target until Commit() succeeds; destroyed or discarded before that, it
// leaves no trace (a killed process leaves none either where the file system
// has nameless files; elsewhere, Windows among them, at most a hidden
// ".nevo-XXXXXXXX" file, whose name fits in any folder whatever the
// target's length). A replaced file's permission bits carry over to the new
// one.
// After the first failure nothing more happens and Error() says why.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Refuses a target that exists and is not a regular file, or that the
  // rules refuse. Never opens anything through a link at the target, and no
  // open can block.
  bool Open(const std::string& target, const ReplaceRules& rules = {});
  // The same with protected files of the caller's that must outlive Commit().
  bool Open(const std::string& target, const ProtectedFiles& protect);
  // The same with protected files that the file keeps until it is done.
  bool Open(const std::string& target, ProtectedFiles&& protect);
  bool Write(std::string_view bytes);
  // Closes the file and renames it over the target, checking the target
  // against the rules again first. With replace_existing false, the file is
  // put in place only where nothing stands at the target. False, with the
  // file removed, when anything failed.
  bool Commit(bool replace_existing = true);
  // Removes the unfinished file.
  void Discard();

  [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
  [[nodiscard]] const std::string& Error() const { return m_error; }
  // The system's error number of the failure, 0 when it had none.
  [[nodiscard]] int ErrorNumber() const { return m_errno; }
  // The identity of the committed file.
  [[nodiscard]] const FileId& CommittedId() const { return m_committed; }

  // Tests use this to try the hidden-name path on file systems that have
  // nameless files.
  static void UseNamelessFiles(bool use);

 private:
  bool CheckTarget(PathInfo& info);
  bool Fail(const std::string& reason);
  bool FailErrno(const std::string& action);

  std::string m_target;
  ReplaceRules m_rules;
  ProtectedFiles m_owned;  // the protected files handed over with the file
  std::string m_temp_name;  // the hidden name, while one exists
  bool m_nameless = false;
  int m_fd = -1;
  std::string m_error;
  int m_errno = 0;
  FileId m_committed;
};

// Writes all of bytes, retrying short writes and interruptions. Returns 0
// or the errno of the failure.
[[nodiscard]] int WriteAll(int fd, std::string_view bytes);

// What became of an append.
struct Appended {
  enum class Outcome {
    kDone,
    kNotTheSameFile,  // another file, or none, has the name now: never ours again
    kMadeReadOnly,    // the file is still there but may no longer be written
    kFailed,          // the write failed (a full disk): it may work later
  };
  Outcome outcome = Outcome::kDone;
  int error = 0;  // the errno of a failed write
  [[nodiscard]] bool Done() const { return outcome == Outcome::kDone; }
};

// Appends bytes to the file at path only while it is still the regular file
// with identity id: never through a link, into a pipe, or into a file that
// has taken the name since. A failed write is undone: the file is cut back
// to its size before.
[[nodiscard]] Appended AppendToSameFile(const std::string& path, const FileId& id, std::string_view bytes);

}  // namespace nevo
