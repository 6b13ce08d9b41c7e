// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/archive/archive_target.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "telemetry/archive/postgres_archive.h"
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
  std::string shown = target;
  // scheme://[user[:password]@]host...: the password goes. An '@' before
  // the parameters ends it even behind a '/', which a password may hold
  // unencoded by mistake.
  const std::size_t start = shown.find("://") + 3;
  const std::size_t at = shown.find('@', start);
  const std::size_t colon = shown.find(':', start);
  if (at != std::string::npos && at < shown.find('?', start) && colon < at) shown.erase(colon, at - colon);
  // ...?a=b&password=secret&c=d: so does a password parameter.
  const std::size_t query = shown.find('?');
  if (query == std::string::npos) return shown;
  std::string kept;
  for (std::size_t field = query + 1; field <= shown.size();) {
    const std::size_t next = std::min(shown.find('&', field), shown.size());
    const std::string pair = shown.substr(field, next - field);
    if (!pair.starts_with("password=") && !pair.empty()) kept += (kept.empty() ? "" : "&") + pair;
    field = next + 1;
  }
  return shown.substr(0, query) + (kept.empty() ? "" : "?" + kept);
}

std::unique_ptr<Archive> OpenArchive(const std::string& target, const ChannelTable& channels, Problem& problem) {
#ifdef NEVO_NO_ARCHIVE_ENGINES
  // A build without SQLite and libpq (the Windows build) has the archive's
  // rules but neither of its engines.
  (void)channels;
  problem = Problem{ProblemKind::kArchiveRefused, "the archive is not in this build", 0, target, 0};
  return nullptr;
#else
  if (IsServerArchive(target)) return PostgresArchive::Open(target, channels, problem);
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
#endif
}

}  // namespace nevo
