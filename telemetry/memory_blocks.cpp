// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/memory_blocks.h"

#include <cstdint>
#include <new>

#include "telemetry/platform/page_memory.h"

namespace nevo {

namespace {

// HugePageBytes(bytes) at a huge-page boundary, in huge pages where the system has them.
char* MapHugePages(std::size_t bytes) { return platform::MapPages(HugePageBytes(bytes), kHugePageBytes, true); }

// HugePageBytes(bytes) in small pages.
char* MapSmallPages(std::size_t bytes) { return platform::MapPages(HugePageBytes(bytes), kHugePageBytes, false); }

}  // namespace

// A 3 MiB request maps 4 MiB; m_size keeps the rounded size, so the unmapping uses the mapped
// length.
MemoryBlock::MemoryBlock(std::size_t bytes) : m_data(MapHugePages(bytes)), m_size(HugePageBytes(bytes)) {}

MemoryBlock::MemoryBlock(std::size_t bytes, bool huge_pages)
    : m_data(huge_pages ? MapHugePages(bytes) : MapSmallPages(bytes)), m_size(HugePageBytes(bytes)) {}

MemoryBlock::~MemoryBlock() {
  // An empty or moved-from block has null data and unmaps nothing.
  if (m_data != nullptr) platform::UnmapPages(m_data, m_size);
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept : m_data(other.m_data), m_size(other.m_size) {
  other.m_data = nullptr;
  other.m_size = 0;
}

MemoryBlock& MemoryBlock::operator=(MemoryBlock&& other) noexcept {
  if (this != &other) {
    // The old mapping is released before this block takes the other's; the self check keeps it
    // from releasing its own.
    if (m_data != nullptr) platform::UnmapPages(m_data, m_size);
    m_data = other.m_data;
    m_size = other.m_size;
    other.m_data = nullptr;
    other.m_size = 0;
  }
  return *this;
}

BlockPrefetcher::BlockPrefetcher(std::size_t block_bytes) : m_block_bytes(block_bytes), m_thread([this] { Run(); }) {}

BlockPrefetcher::~BlockPrefetcher() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock so Run, which tests m_stop under it, cannot miss the wake between its
    // test and its wait.
    m_stop = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

std::optional<MemoryBlock> BlockPrefetcher::Take() {
  std::optional<MemoryBlock> block;
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ready.empty()) return block;
    block.emplace(std::move(m_ready.front()));
    m_ready.pop_front();
  }
  // The queue is now below kAhead, so this wakes Run to map another block.
  m_wake.notify_all();
  return block;
}

void BlockPrefetcher::Run() {
  // Run sleeps until Take or the destructor wakes it once three blocks are ready.
  constexpr std::size_t kAhead = 3;
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_stop) {
    if (m_ready.size() >= kAhead) {
      m_wake.wait(lock);
      continue;
    }
    // Mapping and touching run unlocked, so Take is not held up.
    lock.unlock();
    std::optional<MemoryBlock> block;
    try {
      block.emplace(m_block_bytes);
      // Touching each page has the system clear it here, not on the user's thread.
      for (std::size_t at = 0; at < block->size(); at += 4096) block->data()[at] = 0;
    } catch (const std::bad_alloc&) {
      block.reset();
    }
    lock.lock();
    // After a failure the thread ends and Take answers none once the queue is empty.
    if (!block) break;  // the user makes its own blocks, and meets the failure there
    m_ready.push_back(std::move(*block));
  }
}

void* AllocateHugePages(std::size_t bytes) {
  // A 1 MiB request comes from operator new; 3 MiB is mapped as 4 MiB.
  if (bytes < kHugePageBytes) return ::operator new(bytes);
  return MapHugePages(bytes);
}

void FreeHugePages(void* memory, std::size_t bytes) noexcept {
  if (memory == nullptr) return;
  // The same threshold chooses the release, so bytes must equal those allocated.
  if (bytes < kHugePageBytes) {
    ::operator delete(memory);
    return;
  }
  platform::UnmapPages(static_cast<char*>(memory), HugePageBytes(bytes));
}

}  // namespace nevo
