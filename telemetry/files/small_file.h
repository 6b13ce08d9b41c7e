// SPDX-License-Identifier: GPL-3.0-or-later
// A small file read whole, such as a configuration: never waiting on a pipe
// or device at its name, and never more than a caller's bound.
#pragma once

#include <cstddef>
#include <string>

namespace nevo {

enum class SmallFileFault { kNone, kCannotOpen, kNotRegular, kTooLarge, kReadError };

struct SmallFile {
  std::string text;
  SmallFileFault fault = SmallFileFault::kNone;
  int error = 0;  // the system's error number for kCannotOpen and kReadError
};

// The bytes of the regular file at path, at most max_bytes of them.
[[nodiscard]] SmallFile ReadSmallFile(const std::string& path, std::size_t max_bytes);

}  // namespace nevo
