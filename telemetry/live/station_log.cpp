// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/station_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "telemetry/reception_time.h"

namespace nevo {

std::string StationLog::Folder() const {
  if (m_daily) return m_place;
  const std::string::size_type slash = m_place.rfind('/');
  return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : m_place.substr(0, slash);
}

namespace {
Problem NotWritten(const std::string& path, std::string reason, int error) {
  return {ProblemKind::kStationLogNotWritten, std::move(reason), 0, path, error};
}
}  // namespace

StationLog StationLog::Fixed(std::string path) { return StationLog(std::move(path), false); }
StationLog StationLog::Daily(std::string folder) { return StationLog(std::move(folder), true); }

StationLog::StationLog(StationLog&& other) noexcept
    : m_place(std::move(other.m_place)), m_daily(other.m_daily), m_path(std::move(other.m_path)), m_fd(other.m_fd) {
  other.m_fd = -1;
}

StationLog::~StationLog() { Close(); }

void StationLog::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

std::string StationLog::PathFor(std::time_t when) const {
  if (!m_daily) return m_place;
  const std::string day = ReceptionPrefix(when).substr(0, 8);
  const std::string name = "nevo-" + day + ".txt";
  return m_place.empty() || m_place == "." ? name : m_place + "/" + name;
}

bool StationLog::Writes(const std::string& path) const {
  const auto folder_of = [](const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder.empty() ? "." : folder, error);
    return error ? std::string() : real.string();
  };
  const std::string folder = folder_of(path);
  const std::string own = PathFor(0);
  if (folder.empty() || folder != folder_of(own)) return false;
  const std::string name = std::filesystem::path(path).filename().string();
  if (!m_daily) return name == std::filesystem::path(own).filename().string();
  return name.size() == 17 && name.starts_with("nevo-") && name.ends_with(".txt") &&
         name.find_first_not_of("0123456789", 5) == 13;
}

bool StationLog::StillAtName() const {
  struct stat open {};
  struct stat named {};
  return ::fstat(m_fd, &open) == 0 && ::lstat(m_path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

std::string_view StationLog::MissingLineEnd(off_t size) const {
  if (size <= 0) return {};
  char last = '\n';
  if (::pread(m_fd, &last, 1, size - 1) != 1) return {};
  if (last == '\n') return {};
  return last == '\r' ? "\n" : "\r\n";
}


std::optional<Problem> StationLog::Open(std::time_t when) {
  const std::string path = PathFor(when);
  if (m_fd >= 0 && path == m_path && StillAtName()) return std::nullopt;
  Close();
  // Non-blocking, so that a pipe at the name cannot hold the program.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    const int error = errno;
    return NotWritten(path,
                      error == ELOOP    ? "it is a symbolic link"
                      : error == EISDIR ? "it is a folder"
                                        : std::strerror(error),
                      error);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return NotWritten(path, "it is " + DescribeKind(InspectPath(path).kind), 0);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m_fd = fd;
  m_path = path;
  return std::nullopt;
}

std::optional<Problem> StationLog::Append(std::string_view line, std::time_t when) {
  if (std::optional<Problem> problem = Open(when)) return problem;
  struct stat before {};
  if (::fstat(m_fd, &before) != 0) return NotWritten(m_path, std::strerror(errno), errno);
  const std::string record =
      std::string(MissingLineEnd(before.st_size)) + ReceptionPrefix(when) + std::string(line) + "\r\n";
  const int failed = WriteAll(m_fd, record);
  if (failed != 0) {
    // Nothing half is left; should the undo fail too, the next append
    // still begins on a line of its own (MissingLineEnd).
    [[maybe_unused]] const int undone = ::ftruncate(m_fd, before.st_size);
    return NotWritten(m_path, std::strerror(failed), failed);
  }
  if (::fdatasync(m_fd) != 0) return NotWritten(m_path, std::strerror(errno), errno);
  return std::nullopt;
}

}  // namespace nevo
