// SPDX-License-Identifier: GPL-3.0-or-later
// A range of the archive as a station log: one line per frame, in order of
// first reception, "yyyymmddhhmmss:" and the frame as heard. Loaded as any
// log, it gives the report, CSV and charts that a station log holding the
// same lines gives, decoded by the same decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "telemetry/archive/archive.h"
#include "telemetry/problem.h"

namespace nevo {

struct ArchiveLines {
  // Each line's frame id, in the order of the lines.
  std::vector<std::int64_t> ids;
  // Of the frames, those heard by more than one station or way (counted
  // when the range asks for counts).
  std::uint64_t also_heard = 0;
  // The highest id written: a reader following the archive reads after it.
  std::int64_t last_id = 0;
};

// Writes the frames of range to fd as log lines, ending each with "\n";
// keep_ids keeps each line's frame id in lines. The problem when the
// archive cannot be read (kArchiveNotRead) or fd not written (kArchiveNotRead
// too, with the system's reason).
[[nodiscard]] std::optional<Problem> WriteArchiveLines(Archive& archive, const ArchiveRange& range, int fd,
                                                       ArchiveLines& lines, bool keep_ids = false);

}  // namespace nevo
