// SPDX-License-Identifier: GPL-3.0-or-later
// Where log lines come from: a whole file, a growing file, standard input
// or a pipe. Each gives complete lines in order, with where the next one
// starts, so that a reader can go on later.
#pragma once

#include <cstdint>
#include <string_view>

namespace nevo {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its line end, valid until the next call; false
  // at the end or after a failure (Error()).
  virtual bool Next(std::string_view& line) = 0;
  // Whether the last line given out had its line end (only the last line
  // of a source can lack one).
  [[nodiscard]] virtual bool LastLineEnded() const = 0;
  // errno of a failed read, 0 while all is well.
  [[nodiscard]] virtual int Error() const = 0;
};

// Where reading a log goes on: the file, the byte after its last complete
// line, and whether an LF there still belongs to a CR before it.
struct ResumePoint {
  std::uint64_t offset = 0;
  bool pending_cr = false;
  // The last line had no line end (it waits when only complete lines count).
  bool last_line_open = false;
};

}  // namespace nevo
