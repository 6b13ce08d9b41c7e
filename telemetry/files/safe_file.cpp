// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/files/safe_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "telemetry/platform/file_access.h"

namespace nevo {

namespace {

// Closes descriptors on a thread of its own. The last close of a file that
// a rename replaced frees its pages: a tenth of a second for a report of
// hundreds of megabytes, which nobody need wait for. The thread ends when
// it has nothing to close (the system closes what is left when the process
// ends); a forked child, which has no such thread and may hold a copy of a
// locked mutex, closes at once.
class LateCloser {
 public:
  static LateCloser& Instance() {
    static LateCloser* const closer = new LateCloser;  // never destroyed: its thread may still run
    return *closer;
  }

  void Close(int fd) {
    const unsigned long self = platform::ProcessNumber();
    const unsigned long owner = m_pid.load();
    if (owner != 0 && owner != self) {
      platform::CloseFile(fd);
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      try {
        m_fds.push_back(fd);
        if (!m_running) {
          std::thread([this] { Run(); }).detach();
          m_running = true;
          m_pid = self;
        }
        return;
      } catch (const std::exception&) {
        if (!m_fds.empty() && m_fds.back() == fd) m_fds.pop_back();
      }
    }
    platform::CloseFile(fd);
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_fds.empty()) {
      const int fd = m_fds.front();
      m_fds.pop_front();
      lock.unlock();
      platform::CloseFile(fd);
      lock.lock();
    }
    m_running = false;
  }

  std::mutex m_mutex;
  std::deque<int> m_fds;
  bool m_running = false;
  std::atomic<unsigned long> m_pid{0};  // the process whose thread closes them
};

// Files from this size up are let go of on the closer's thread.
constexpr std::int64_t kLateCloseFrom = std::int64_t{64} << 20;

std::atomic<bool> g_use_nameless{true};

// A name that no other run of the program picks at the same moment. It is
// short and fixed in length, so that it fits in the folder of a target
// whose own name takes all the bytes a name may have.
std::string HiddenName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char name[32];
  std::snprintf(name, sizeof name, ".nevo-%08llx", (ticks ^ (static_cast<unsigned long long>(platform::ProcessNumber()) << 20) ^
                                                     (counter.fetch_add(1) * 0x9E3779B1ull)) & 0xFFFFFFFF);
  const std::string folder = FolderOf(target);
  return (folder.empty() ? std::string() : folder + "/") + name;
}

}  // namespace

PathInfo InspectPath(const std::string& path) {
  PathInfo info;
  FileStatus status;
  if (const int error = platform::StatusOfPath(path, false, status); error != 0) {
    if (error != ENOENT) info.error = error;
    info.kind = PathKind::kMissing;
    return info;
  }
  info.kind = status.kind;
  info.id = status.id;
  info.size = status.size;
  info.permissions = status.permissions;
  return info;
}

std::string DescribeKind(PathKind kind) {
  switch (kind) {
    case PathKind::kMissing: return "missing";
    case PathKind::kRegular: return "a file";
    case PathKind::kLink: return "a symbolic link";
    case PathKind::kPipe: return "a named pipe";
    case PathKind::kDevice: return "a device";
    case PathKind::kFolder: return "a folder";
    case PathKind::kSocket: return "a socket";
    case PathKind::kUnknown: break;
  }
  return "not a regular file";
}

bool IdentifyFile(const std::string& path, FileId& id) {
  FileStatus status;
  if (platform::StatusOfPath(path, true, status) != 0) return false;
  id = status.id;
  return true;
}

std::string PlaceKey(const std::string& path) {
  const std::string folder = FolderOf(path).empty() ? std::string(".") : FolderOf(path);
  FileId id;
  if (!IdentifyFile(folder, id)) return "path:" + path;
  return std::to_string(id.device) + ":" + std::to_string(id.inode) + "/" + FileNameOf(path);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::PathSeparators());
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(platform::PathSeparators());
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int WriteAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::int64_t written = platform::WriteSome(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

Appended AppendToSameFile(const std::string& path, const FileId& id, std::string_view bytes) {
  using Outcome = Appended::Outcome;
  using namespace platform;
  const int fd = OpenFile(path, kOpenWrite | kOpenAppend | kOpenNoFollow | kOpenNoBlock);
  FileStatus info;
  if (fd < 0) {
    // The file may still be there and refuse only the writing.
    const int error = errno;
    const PathInfo there = InspectPath(path);
    if (there.kind != PathKind::kRegular || there.id != id) return {Outcome::kNotTheSameFile, 0};
    return error == EACCES ? Appended{Outcome::kMadeReadOnly, error} : Appended{Outcome::kFailed, error};
  }
  if (StatusOfOpenFile(fd, info) != 0 || info.kind != PathKind::kRegular || info.id != id) {
    CloseFile(fd);
    return {Outcome::kNotTheSameFile, 0};
  }
  const int failed = WriteAll(fd, bytes);
  // A failed append is undone, so the file ends on the last whole piece;
  // an undo that fails too leaves the error of the append to be said.
  if (failed != 0) {
    [[maybe_unused]] const bool undone = TruncateFile(fd, info.size);
  }
  const bool closed = CloseFile(fd);
  if (failed != 0) return {Outcome::kFailed, failed};
  if (!closed) return {Outcome::kFailed, errno};
  return {};
}

void AtomicFile::UseNamelessFiles(bool use) { g_use_nameless = use; }

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(const std::string& reason) {
  if (m_error.empty()) m_error = reason;
  Discard();
  return false;
}

bool AtomicFile::FailErrno(const std::string& action) {
  const int error = errno;
  if (m_error.empty()) m_errno = error;
  return Fail(action.empty() ? std::strerror(error) : action + ": " + std::strerror(error));
}

bool MayReplace(const std::string& path, const ReplaceRules& rules, PathInfo& info, std::string& error) {
  info = InspectPath(path);
  if (info.error != 0) {
    error = std::string("its name cannot be looked at: ") + std::strerror(info.error);
    return false;
  }
  if (info.kind == PathKind::kMissing) return true;
  if (info.kind != PathKind::kRegular) {
    error = "it is " + DescribeKind(info.kind) + ", which is left alone";
    return false;
  }
  const std::string* description = rules.protect != nullptr ? rules.protect->Find(info.id) : nullptr;
  if (description == nullptr && rules.also && rules.also->id == info.id) description = &rules.also->description;
  if (description != nullptr) {
    error = "it is " + *description + ", which is left untouched";
    return false;
  }
  return !rules.existing || rules.existing(path, info, error);
}

bool AtomicFile::CheckTarget(PathInfo& info) {
  std::string reason;
  return MayReplace(m_target, m_rules, info, reason) || Fail(reason);
}

bool AtomicFile::Open(const std::string& target, const ProtectedFiles& protect) {
  return Open(target, ReplaceRules{&protect, {}, {}});
}

bool AtomicFile::Open(const std::string& target, ProtectedFiles&& protect) {
  m_owned = std::move(protect);
  return Open(target, ReplaceRules{&m_owned, {}, {}});
}

bool AtomicFile::Open(const std::string& target, const ReplaceRules& rules) {
  Discard();
  m_error.clear();
  m_target = target;
  m_rules = rules;
  m_committed = {};
  PathInfo info;
  if (!CheckTarget(info)) return false;

  const std::string folder = FolderOf(target).empty() ? std::string(".") : FolderOf(target);
  // A file without a name vanishes with the process, however it ends.
  if (g_use_nameless && platform::NamelessFilesAvailable()) {
    m_fd = platform::OpenNamelessFile(folder);
    if (m_fd >= 0) {
      m_nameless = true;
      return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return FailErrno("no file can be made in its folder");
    }
  }
  m_nameless = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenName(target);
    m_fd = platform::OpenFile(name, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive |
                                        platform::kOpenNoFollow | platform::kOpenNoBlock);
    if (m_fd >= 0) {
      m_temp_name = name;
      return true;
    }
    if (errno != EEXIST) return FailErrno("no file can be made in its folder");
  }
  return Fail("no free temporary name in its folder");
}

bool AtomicFile::Write(std::string_view bytes) {
  if (m_fd < 0) return false;
  if (const int error = WriteAll(m_fd, bytes); error != 0) return Fail(std::strerror(error));
  return true;
}

bool AtomicFile::Commit(bool replace_existing) {
  if (m_fd < 0) return false;
  FileStatus st;
  if (const int error = platform::StatusOfOpenFile(m_fd, st); error != 0) {
    errno = error;
    return FailErrno("");
  }
  if (m_nameless) {
    // A nameless file gets a hidden name first: linking cannot replace a file.
    for (int attempt = 0; attempt < 100 && m_temp_name.empty(); ++attempt) {
      const std::string name = HiddenName(m_target);
      if (platform::NameNamelessFile(m_fd, name)) {
        m_temp_name = name;
      } else if (errno != EEXIST) {
        return FailErrno("");
      }
    }
    if (m_temp_name.empty()) return Fail("no free temporary name in its folder");
  }
  // Something may have appeared at the name while the file was written.
  PathInfo info;
  if (!CheckTarget(info)) return false;
  if (info.kind == PathKind::kRegular && !platform::SetPermissions(m_fd, info.permissions)) return FailErrno("");
  const int fd = m_fd;
  m_fd = -1;
  if (!platform::CloseFile(fd)) return FailErrno("");
  if (replace_existing) {
    // A large file replaced is freed at its last close, off this thread,
    // rather than in the rename. A path descriptor holds the file without
    // opening it (whatever may have taken the name since the check).
    int replaced = info.kind == PathKind::kRegular ? platform::HoldFile(m_target) : -1;
    FileStatus replaced_info;
    if (replaced >= 0 && (platform::StatusOfOpenFile(replaced, replaced_info) != 0 ||
                          replaced_info.kind != PathKind::kRegular || replaced_info.size < kLateCloseFrom)) {
      platform::CloseFile(replaced);
      replaced = -1;
    }
    if (!platform::ReplaceName(m_temp_name, m_target)) {
      const int error = errno;
      if (replaced >= 0) platform::CloseFile(replaced);
      errno = error;
      return FailErrno("");
    }
    if (replaced >= 0) LateCloser::Instance().Close(replaced);
  } else {
    // A link is never made over a file that stands there.
    if (!platform::AddName(m_temp_name, m_target)) return FailErrno("");
    platform::RemoveFile(m_temp_name);
  }
  m_temp_name.clear();
  m_committed = st.id;
  return true;
}

void AtomicFile::Discard() {
  if (m_fd >= 0) {
    platform::CloseFile(m_fd);
    m_fd = -1;
  }
  if (!m_temp_name.empty()) {
    platform::RemoveFile(m_temp_name);
    m_temp_name.clear();
  }
}

}  // namespace nevo
