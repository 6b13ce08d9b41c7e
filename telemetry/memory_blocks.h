// SPDX-License-Identifier: GPL-3.0-or-later
// Memory straight from the system, asked to use huge pages: a million frames
// or chart points then cost a few dozen page faults instead of a hundred
// thousand. One rule for all of it: whole huge pages, starting at a
// huge-page boundary (the system backs only aligned ranges with huge pages).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace nevo {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// The bytes mapped for a request of bytes: whole huge pages.
[[nodiscard]] constexpr std::size_t HugePageBytes(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// A block of HugePageBytes(bytes) at a huge-page boundary.
class MemoryBlock {
 public:
  explicit MemoryBlock(std::size_t bytes);  // throws std::bad_alloc
  // The same in the system's small pages, when huge_pages is false: for a
  // block that is filled again and again but only in part, whose pages the
  // system then clears only where they are used.
  MemoryBlock(std::size_t bytes, bool huge_pages);  // throws std::bad_alloc
  // No memory: a place kept for a block that may come.
  MemoryBlock() : m_data(nullptr), m_size(0) {}
  ~MemoryBlock();
  MemoryBlock(MemoryBlock&& other) noexcept;
  MemoryBlock& operator=(MemoryBlock&& other) noexcept;
  MemoryBlock(const MemoryBlock&) = delete;

  [[nodiscard]] char* data() const { return m_data; }
  [[nodiscard]] std::size_t size() const { return m_size; }

 private:
  char* m_data;
  std::size_t m_size;
};

// Has a few blocks of one size mapped and cleared by the system on a helper
// thread, ahead of a user that fills many of them (the system clears new
// memory, which takes a quarter of a large load's time). Only memory is
// prepared there; the user's work stays on the user's thread.
class BlockPrefetcher {
 public:
  explicit BlockPrefetcher(std::size_t block_bytes);  // throws what std::thread throws
  ~BlockPrefetcher();
  BlockPrefetcher(const BlockPrefetcher&) = delete;
  BlockPrefetcher& operator=(const BlockPrefetcher&) = delete;

  // A ready block of HugePageBytes(block_bytes), or none when the helper
  // fell behind or failed.
  [[nodiscard]] std::optional<MemoryBlock> Take();

 private:
  void Run();

  const std::size_t m_block_bytes;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<MemoryBlock> m_ready;
  bool m_stop = false;
  std::thread m_thread;  // last: it starts running at once
};

// Memory for a long vector: below a huge page from operator new, from a
// huge page up as MemoryBlock maps it.
[[nodiscard]] void* AllocateHugePages(std::size_t bytes);  // throws std::bad_alloc
// Frees what AllocateHugePages(bytes) gave, with the same bytes.
void FreeHugePages(void* memory, std::size_t bytes) noexcept;

template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <typename U>
  HugePageAllocator(const HugePageAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(AllocateHugePages(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { FreeHugePages(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const { return true; }
};

}  // namespace nevo
