// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "examples/log_generator.h"

namespace nevo::bench {

// A generated log of the given lines in a folder of its own under the system's
// temporary folder, made once and kept for later runs.
inline std::string GeneratedLog(const std::string& name, std::uint64_t lines) {
  const auto dir = std::filesystem::temp_directory_path() / ("nevo-bench-" + name);
  std::filesystem::create_directories(dir);
  const std::string log = (dir / (name + ".txt")).string();
  if (!std::filesystem::exists(log)) {
    LogShape shape;
    shape.lines = lines;
    const std::string part = log + ".part";
    WriteSyntheticLog(part, shape);
    std::filesystem::rename(part, log);
  }
  return log;
}

// Resident memory of this process in bytes, as the system counts it.
inline double ResidentBytes() {
  long pages_total = 0;
  long pages_resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
    std::fclose(statm);
  }
  return double(pages_resident) * double(::sysconf(_SC_PAGESIZE));
}

}  // namespace nevo::bench
