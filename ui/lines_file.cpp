// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/lines_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

namespace nevo {

LinesFile& LinesFile::operator=(LinesFile&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

bool LinesFile::Open(QString& why) {
  Close();
  m_fd = ::memfd_create("nevo-archive-lines", MFD_CLOEXEC);
  if (m_fd < 0) {
    // Systems without files in memory: a file without a name on disk.
    m_fd = ::open(QFile::encodeName(QDir::tempPath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  }
  if (m_fd < 0) {
    why = QStringLiteral("No file for the archive's lines can be made: ") + QString::fromLocal8Bit(std::strerror(errno)) +
          QStringLiteral(".");
    return false;
  }
  return true;
}

void LinesFile::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

QString LinesFile::Path() const {
  return m_fd < 0 ? QString() : QStringLiteral("/proc/self/fd/") + QString::number(m_fd);
}

std::uint64_t LinesFile::Size() const {
  struct stat info {};
  return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

void LinesFile::CutTo(std::uint64_t size) {
  if (m_fd < 0) return;
  if (::ftruncate(m_fd, static_cast<off_t>(size)) == 0) ::lseek(m_fd, static_cast<off_t>(size), SEEK_SET);
}

}  // namespace nevo
