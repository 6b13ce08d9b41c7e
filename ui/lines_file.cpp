// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/lines_file.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"
#include "telemetry/platform/scratch_file.h"

namespace nevo {

// The object's own file is closed before it takes the other's. The other is left at −1, so its
// Close does nothing, and moving into itself changes nothing.
LinesFile& LinesFile::operator=(LinesFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool LinesFile::Open(QString& why) {
  // Any file opened before is closed first. errno is read straight after the failed open.
  Close();
  m_fd = platform::OpenScratchFile("nevo-archive-lines", QFile::encodeName(QDir::tempPath()).toStdString());
  if (m_fd < 0) {
    why = QStringLiteral("No file for the archive's lines can be made: ") + QString::fromLocal8Bit(std::strerror(errno)) +
          QStringLiteral(".");
    return false;
  }
  return true;
}

void LinesFile::Close() {
  if (m_fd >= 0) platform::CloseFile(m_fd);
  m_fd = -1;
}

QString LinesFile::Path() const {
  // The path is empty when no file is open.
  return m_fd < 0 ? QString() : QString::fromStdString(platform::ScratchFilePath(m_fd));
}

std::uint64_t LinesFile::Size() const {
  FileStatus info;
  // Size is 0 both when no file is open and when the status call fails.
  return m_fd >= 0 && platform::StatusOfOpenFile(m_fd, info) == 0 ? static_cast<std::uint64_t>(info.size) : 0;
}

void LinesFile::CutTo(std::uint64_t size) {
  if (m_fd < 0) return;
  const auto at = static_cast<std::int64_t>(size);
  // After truncating, the position moves to the new end so the next write lands there; a failed
  // truncate leaves the position where it was.
  if (platform::TruncateFile(m_fd, at)) platform::SeekTo(m_fd, at);
}

}  // namespace nevo
