// SPDX-License-Identifier: GPL-3.0-or-later
// Large blocks of memory straight from the system, cleared, in whole pages.
#pragma once

#include <cstddef>

namespace nevo::platform {

// size bytes (a multiple of alignment). Where huge_pages, they start at a
// multiple of alignment and are in huge pages where the system gives them
// (Linux: asked for with madvise; Windows: ordinary pages). Throws std::bad_alloc when there
// is no memory.
[[nodiscard]] char* MapPages(std::size_t size, std::size_t alignment, bool huge_pages);
// Gives back a block of MapPages.
void UnmapPages(char* start, std::size_t size) noexcept;
// The memory the system can give without swapping, 0 when it does not say.
[[nodiscard]] std::size_t AvailableMemoryBytes();

}  // namespace nevo::platform
