// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/outputs/own_outputs.h"

#include <algorithm>
#include <cstdint>

#include "telemetry/platform/file_access.h"
#include "telemetry/platform/file_status.h"

namespace nevo {

namespace {

// The start of the regular file at path, up to its first line end, while it
// is still the file with identity id.
bool ReadFirstLine(const std::string& path, const FileId& id, std::string& line) {
  // NoFollow and NoBlock keep the open from going through a link or waiting on a pipe.
  const int fd = platform::OpenFile(path, platform::kOpenRead | platform::kOpenNoFollow | platform::kOpenNoBlock);
  if (fd < 0) return false;
  FileStatus info;
  char buffer[4096];
  // The open file's identity must match info.id, so a file swapped in since the check is not read.
  const bool same = platform::StatusOfOpenFile(fd, info) == 0 && info.kind == PathKind::kRegular && info.id == id;
  // One read of at most 4096 bytes is taken. Only the line's start is compared, so a longer first
  // line still matches.
  const std::int64_t got = same ? platform::ReadSome(fd, buffer, sizeof buffer) : -1;
  platform::CloseFile(fd);
  if (got < 0) return false;
  line.assign(buffer, static_cast<std::size_t>(got));
  // The line is cut at the first CR or LF. With neither, all bytes read are kept.
  line.resize(std::min(line.find_first_of("\r\n"), line.size()));
  return true;
}

}  // namespace

bool IsCsvExportHeader(std::string_view line) {
  // Only one "log," prefix is removed before the comparison.
  if (line.substr(0, 4) == "log,") line.remove_prefix(4);
  return line.substr(0, kCsvHeaderStart.size()) == kCsvHeaderStart;
}

bool IsReportHeader(std::string_view line) { return line.substr(0, kReportTitle.size()) == kReportTitle; }

ExistingFileRule OnlyEmptyOrEarlier(OwnOutput kind) {
  return [kind](const std::string& path, const PathInfo& info, std::string& why) {
    // An empty file is accepted without being opened.
    if (info.size == 0) return true;
    std::string first_line;
    // A failed read counts as a refusal, just like a first line of another kind.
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
