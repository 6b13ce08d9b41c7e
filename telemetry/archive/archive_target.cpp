// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/archive_target.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "telemetry/archive/sqlite_archive.h"

namespace nevo {

bool IsServerArchive(const std::string& target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

std::string DefaultArchivePath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  if (data != nullptr && data[0] == '/') {
    folder = data;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    folder = std::string(home) + "/.local/share";
  } else {
    return {};
  }
  return folder + "/nevo-telemetry-decoder/archive.sqlite";
}

std::string ShownArchiveTarget(const std::string& target) {
  if (!IsServerArchive(target)) return target;
  // scheme://[user[:password]@]host...: the password goes.
  const std::size_t start = target.find("://") + 3;
  const std::size_t at = target.find('@', start);
  const std::size_t slash = target.find('/', start);
  if (at == std::string::npos || (slash != std::string::npos && slash < at)) return target;
  const std::size_t colon = target.find(':', start);
  if (colon == std::string::npos || colon > at) return target;
  return target.substr(0, colon) + target.substr(at);
}

std::unique_ptr<Archive> OpenArchive(const std::string& target, const ChannelTable& channels, Problem& problem) {
  if (IsServerArchive(target)) {
    problem = Problem{ProblemKind::kArchiveRefused, "this build cannot reach a database server", 0,
                      ShownArchiveTarget(target), 0};
    return nullptr;
  }
  if (target == DefaultArchivePath()) {
    // The default archive's folder is made where it is missing.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
    if (error) {
      problem = Problem{ProblemKind::kArchiveRefused, "its folder cannot be made: " + error.message(), 0, target, 0};
      return nullptr;
    }
  }
  return SqliteArchive::Open(target, channels, problem);
}

}  // namespace nevo
