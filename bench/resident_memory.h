// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <cstdio>

namespace nevo::bench {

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
