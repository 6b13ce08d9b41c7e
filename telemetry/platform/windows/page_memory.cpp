// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/page_memory.h"

#include <windows.h>

#include <cstdint>
#include <new>

namespace nevo::platform {

// Large pages need a privilege that users do not have: ordinary pages. An
// aligned start is found by reserving alignment more, letting go of it and
// taking the aligned part, which another thread may take first: then again.
char* MapPages(std::size_t size, std::size_t alignment, bool huge_pages) {
  if (!huge_pages) {
    void* memory = ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<char*>(memory);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    void* reserved = ::VirtualAlloc(nullptr, size + alignment, MEM_RESERVE, PAGE_NOACCESS);
    if (reserved == nullptr) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(reserved);
    const std::uintptr_t aligned = start + (alignment - start % alignment) % alignment;
    ::VirtualFree(reserved, 0, MEM_RELEASE);
    void* memory = ::VirtualAlloc(reinterpret_cast<void*>(aligned), size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory != nullptr) return static_cast<char*>(memory);
  }
  throw std::bad_alloc();
}

void UnmapPages(char* start, std::size_t) noexcept { ::VirtualFree(start, 0, MEM_RELEASE); }

std::size_t AvailableMemoryBytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<std::size_t>(status.ullAvailPhys);
}

}  // namespace nevo::platform
