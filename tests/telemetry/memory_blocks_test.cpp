// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/memory_blocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace nevo {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

bool HugePageAligned(const void* memory) { return reinterpret_cast<std::uintptr_t>(memory) % kHugePageBytes == 0; }

TEST(HugePageBytes, RoundsUpToWholeHugePages) {
  const struct {
    std::size_t bytes, mapped;
  } cases[] = {
      {0, 0},
      {1, 2 * kMiB},
      {2 * kMiB - 1, 2 * kMiB},
      {2 * kMiB, 2 * kMiB},
      {2 * kMiB + 1, 4 * kMiB},
      {4 * kMiB, 4 * kMiB},
      {7 * kMiB, 8 * kMiB},
  };
  for (const auto& c : cases) EXPECT_EQ(HugePageBytes(c.bytes), c.mapped) << c.bytes << " bytes";
}

TEST(MemoryBlock, IsWholeHugePagesFromABoundaryAndMovesItsMemory) {
  for (const std::size_t bytes : {std::size_t{1}, 2 * kMiB, 3 * kMiB + 5}) {
    MemoryBlock block(bytes);
    EXPECT_EQ(block.size(), HugePageBytes(bytes));
    EXPECT_TRUE(HugePageAligned(block.data())) << bytes << " bytes";
    // Every byte of the size is there to write.
    block.data()[0] = 1;
    block.data()[block.size() - 1] = 2;
    char* const data = block.data();
    const MemoryBlock moved(std::move(block));
    EXPECT_EQ(moved.data(), data);
    EXPECT_EQ(moved.data()[moved.size() - 1], 2);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u);
  }
}

// A store takes the prefetched blocks as they are: they must be as large
// and as aligned as the block it would have made itself, and cleared.
TEST(BlockPrefetcher, GivesBlocksOfTheSizeAsked) {
  BlockPrefetcher prefetcher(3 * kMiB);
  const auto first_ready = [&]() -> std::optional<MemoryBlock> {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      if (std::optional<MemoryBlock> block = prefetcher.Take()) return block;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
  };
  const std::optional<MemoryBlock> block = first_ready();
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->size(), MemoryBlock(3 * kMiB).size());
  EXPECT_TRUE(HugePageAligned(block->data()));
  EXPECT_EQ(block->data()[0], 0);
  EXPECT_EQ(block->data()[block->size() - 1], 0);
}

// A vector that grows through the huge-page size moves from operator new
// to mapped memory and back on shrinking, keeping its elements.
TEST(HugePageAllocator, KeepsTheElementsAcrossBothKindsOfMemory) {
  std::vector<std::uint64_t, HugePageAllocator<std::uint64_t>> values;
  const std::size_t count = 3 * kMiB / sizeof(std::uint64_t);
  for (std::size_t i = 0; i < count; ++i) values.push_back(i * 7);
  EXPECT_TRUE(HugePageAligned(values.data()));
  EXPECT_EQ(values[count - 1], (count - 1) * 7);
  values.resize(10);
  values.shrink_to_fit();
  values.push_back(1);
  ASSERT_EQ(values.size(), 11u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(values[i], i * 7);
  EXPECT_EQ(values.back(), 1u);
}

}  // namespace
}  // namespace nevo
