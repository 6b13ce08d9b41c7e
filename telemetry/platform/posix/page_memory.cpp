// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/page_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <new>

namespace nevo::platform {

char* MapPages(std::size_t size, std::size_t alignment, bool huge_pages) {
  if (!huge_pages) {
    // Anonymous private pages start page-aligned and read as zeros, as MapPages promises.
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    return static_cast<char*>(memory);
  }
  // An aligned start: map one alignment more and trim both ends.
  const std::size_t mapped = size + alignment;
  void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  char* const first = static_cast<char*>(memory);
  // Rounds up to the next multiple: with first at 0x7f0000201000 and alignment 0x200000, the gap
  // is 0x1ff000 and aligned is 0x7f0000400000; an already aligned first gives a gap of 0.
  char* const aligned = first + (alignment - reinterpret_cast<std::uintptr_t>(first) % alignment) % alignment;
  if (aligned != first) ::munmap(first, static_cast<std::size_t>(aligned - first));
  // Head and tail together make one alignment: in the example above the tail is 0x1000, and for an
  // aligned first the whole extra alignment is cut from the end.
  const std::size_t tail = mapped - static_cast<std::size_t>(aligned - first) - size;
  if (tail != 0) ::munmap(aligned + size, tail);
  ::madvise(aligned, size, MADV_HUGEPAGE);
  return aligned;
}

void UnmapPages(char* start, std::size_t size) noexcept { ::munmap(start, size); }

std::size_t AvailableMemoryBytes() {
  std::FILE* info = std::fopen("/proc/meminfo", "r");
  if (info == nullptr) return 0;
  char line[256];
  unsigned long long kilobytes = 0;
  while (std::fgets(line, sizeof line, info) != nullptr) {
    // Lines other than MemAvailable fail the literal match and leave kilobytes alone; when no line
    // matches, the result is 0.
    if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) break;
  }
  std::fclose(info);
  // kB here is 1024 bytes: 8000000 kB gives 8192000000.
  return static_cast<std::size_t>(kilobytes) * 1024;
}

}  // namespace nevo::platform
