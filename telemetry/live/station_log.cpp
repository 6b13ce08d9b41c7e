// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/station_log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"
#include "telemetry/reception_time.h"

namespace nevo {

// A daily log's place is already its folder; for a fixed log it is the text before the last
// separator: "logs/a.txt" gives "logs", "/a.txt" gives "/", and "a.txt" gives an empty string.
std::string StationLog::Folder() const {
  if (m_daily) return m_place;
  const std::string::size_type slash = m_place.find_last_of(platform::PathSeparators());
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
  if (m_fd >= 0) platform::CloseFile(m_fd);
  m_fd = -1;
}

std::string StationLog::PathFor(std::time_t when) const {
  if (!m_daily) return m_place;
  // The name is "nevo-" plus the first eight characters of the reception prefix plus ".txt", the
  // 17-character shape that Writes recognises; an empty or "." folder gives a bare name.
  const std::string day = ReceptionPrefix(when).substr(0, 8);
  const std::string name = "nevo-" + day + ".txt";
  return m_place.empty() || m_place == "." ? name : m_place + "/" + name;
}

bool StationLog::Writes(const std::string& path) const {
  const auto folder_of = [](const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    std::error_code error;
    // Folders are compared after canonical resolution, so "./logs" and "logs" match; a folder that
    // cannot be resolved gives an empty string, which makes Writes false.
    const std::filesystem::path real = std::filesystem::canonical(folder.empty() ? "." : folder, error);
    return error ? std::string() : real.string();
  };
  const std::string folder = folder_of(path);
  // Time 0 serves only for the log's folder and, for a fixed log, its name.
  const std::string own = PathFor(0);
  if (folder.empty() || folder != folder_of(own)) return false;
  const std::string name = std::filesystem::path(path).filename().string();
  if (!m_daily) return name == std::filesystem::path(own).filename().string();
  // Positions 5 to 12 must be digits, and the first non-digit sits at 13, where ".txt" begins.
  return name.size() == 17 && name.starts_with("nevo-") && name.ends_with(".txt") &&
         name.find_first_not_of("0123456789", 5) == 13;
}

// False when the file was renamed or removed since it was opened, or when either status fails, so
// Open opens the name again.
bool StationLog::StillAtName() const {
  FileStatus open;
  FileStatus named;
  return platform::StatusOfOpenFile(m_fd, open) == 0 && platform::StatusOfPath(m_path, false, named) == 0 &&
         open.id == named.id;
}

// A file ending in a bare CR needs only LF to finish its line, and any other last byte needs CRLF;
// an empty file, an LF ending or a failed read needs nothing.
std::string_view StationLog::MissingLineEnd(std::int64_t size) const {
  if (size <= 0) return {};
  char last = '\n';
  if (platform::ReadAt(m_fd, &last, 1, size - 1) != 1) return {};
  if (last == '\n') return {};
  return last == '\r' ? "\n" : "\r\n";
}


std::optional<Problem> StationLog::Open(std::time_t when) {
  const std::string path = PathFor(when);
  // The open file is reused only for the same path while it is still the file at that name.
  if (m_fd >= 0 && path == m_path && StillAtName()) return std::nullopt;
  Close();
  // Non-blocking, so that a pipe at the name cannot hold the program.
  const int fd = platform::OpenFile(path, platform::kOpenRead | platform::kOpenWrite | platform::kOpenAppend |
                                              platform::kOpenCreate | platform::kOpenNoFollow | platform::kOpenNoBlock);
  if (fd < 0) {
    const int error = errno;
    return NotWritten(path,
                      error == ELOOP    ? "it is a symbolic link"
                      : error == EISDIR ? "it is a folder"
                                        : std::strerror(error),
                      error);
  }
  FileStatus info;
  // A FIFO or device opened without blocking is closed again and its kind named in the problem;
  // only a regular file is written.
  if (platform::StatusOfOpenFile(fd, info) != 0 || info.kind != PathKind::kRegular) {
    platform::CloseFile(fd);
    return NotWritten(path, "it is " + DescribeKind(InspectPath(path).kind), 0);
  }
  // Blocking again, now that it is known to be a regular file.
  platform::SetBlocking(fd);
  m_fd = fd;
  m_path = path;
  return std::nullopt;
}

std::optional<Problem> StationLog::Append(std::string_view line, std::time_t when) {
  if (std::optional<Problem> problem = Open(when)) return problem;
  FileStatus before;
  // The size before writing is where MissingLineEnd looks, and where a failed write is cut back
  // to.
  if (const int error = platform::StatusOfOpenFile(m_fd, before); error != 0) {
    return NotWritten(m_path, std::strerror(error), error);
  }
  const std::string record =
      std::string(MissingLineEnd(before.size)) + ReceptionPrefix(when) + std::string(line) + "\r\n";
  const int failed = WriteAll(m_fd, record);
  if (failed != 0) {
    // Nothing half is left; should the undo fail too, the next append
    // still begins on a line of its own (MissingLineEnd).
    [[maybe_unused]] const bool undone = platform::TruncateFile(m_fd, before.size);
    return NotWritten(m_path, std::strerror(failed), failed);
  }
  // A write that cannot be synced to the disk is reported as not written.
  if (!platform::SyncData(m_fd)) return NotWritten(m_path, std::strerror(errno), errno);
  return std::nullopt;
}

}  // namespace nevo
