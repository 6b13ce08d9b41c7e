// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the fuzz targets: a reference line split, written apart
// from the reader it checks, and a way to stop loudly on a broken rule.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace nevo::fuzz {

// CR LF, a lone LF and a lone CR each end a line; a last line without a line
// end is a line; nothing after the final line end adds one.
inline std::vector<std::string> ReferenceLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

[[noreturn]] inline void Broken(const char* rule) {
  std::fprintf(stderr, "broken rule: %s\n", rule);
  std::abort();
}

inline void Check(bool holds, const char* rule) {
  if (!holds) Broken(rule);
}

}  // namespace nevo::fuzz
