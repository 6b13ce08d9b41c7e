// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/own_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace nevo {

namespace {

// The start of the regular file at path, up to its first line end, while it
// is still the file with identity id.
bool ReadFirstLine(const std::string& path, const FileId& id, std::string& line) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  char buffer[4096];
  const bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && FileId{info.st_dev, info.st_ino} == id;
  const ssize_t got = same ? ::read(fd, buffer, sizeof buffer) : -1;
  ::close(fd);
  if (got < 0) return false;
  line.assign(buffer, static_cast<std::size_t>(got));
  line.resize(std::min(line.find_first_of("\r\n"), line.size()));
  return true;
}

}  // namespace

bool IsCsvExportHeader(std::string_view line) {
  if (line.substr(0, 4) == "log,") line.remove_prefix(4);
  return line.substr(0, kCsvHeaderStart.size()) == kCsvHeaderStart;
}

bool IsReportHeader(std::string_view line) { return line.substr(0, kReportTitle.size()) == kReportTitle; }

ExistingFileRule OnlyEmptyOrEarlier(OwnOutput kind) {
  return [kind](const std::string& path, const PathInfo& info, std::string& why) {
    if (info.size == 0) return true;
    std::string first_line;
    if (ReadFirstLine(path, info.id, first_line) &&
        (kind == OwnOutput::kCsvExport ? IsCsvExportHeader(first_line) : IsReportHeader(first_line))) {
      return true;
    }
    why = kind == OwnOutput::kCsvExport
              ? "it exists and is not a CSV export of this program; give --force to replace it"
              : "it exists and is not a report of this program; give --force to replace it";
    return false;
  };
}

}  // namespace nevo
