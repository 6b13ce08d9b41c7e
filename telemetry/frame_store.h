// SPDX-License-Identifier: GPL-3.0-or-later
// The frame record and the store that holds every frame of a load.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace nevo {

inline constexpr int kChannelCount = 21;

// One decoded log line. The texts are the log's own bytes; for frames in a
// FrameStore they live in the store and stay valid until it is cleared.
struct FrameRecord {
  std::string_view Prefix;
  double TimeStamp = 0;
  std::array<double, kChannelCount> Values{};
  std::string_view FrameText;
};

// A block of memory straight from the system, asked to use huge pages, so a
// million frames cost a few dozen page faults instead of a hundred thousand.
class MemoryBlock {
 public:
  explicit MemoryBlock(std::size_t bytes);  // throws std::bad_alloc
  ~MemoryBlock();
  MemoryBlock(MemoryBlock&& other) noexcept;
  MemoryBlock& operator=(MemoryBlock&&) = delete;
  MemoryBlock(const MemoryBlock&) = delete;

  [[nodiscard]] char* data() const { return m_data; }
  [[nodiscard]] std::size_t size() const { return m_size; }

 private:
  char* m_data;
  std::size_t m_size;
};

// Frames numbered from 1 in log order. Records and texts grow in large
// blocks, so a frame never moves once stored, a long log needs no copy of
// everything loaded so far, and no frame costs an allocation of its own.
class FrameStore {
 public:
  [[nodiscard]] std::size_t size() const { return m_size; }
  [[nodiscard]] bool empty() const { return m_size == 0; }

  // n counts from 1; n must be in 1..size().
  [[nodiscard]] FrameRecord& operator[](std::size_t n);
  [[nodiscard]] const FrameRecord& operator[](std::size_t n) const;

  // Adds an empty frame, numbered size() afterwards, and returns it.
  FrameRecord& Append();  // throws std::bad_alloc
  // Copies the pieces, one after the other, into the store's text memory.
  std::string_view StoreText(std::initializer_list<std::string_view> pieces);  // throws std::bad_alloc
  void Clear();

  // Bytes taken from the system.
  [[nodiscard]] std::size_t ReservedBytes() const;
  // Growing past limit bytes throws std::bad_alloc, so that a log too large
  // for the machine ends in a message before the system runs out of memory.
  // 0 means no limit.
  void SetMemoryLimit(std::size_t limit) { m_memory_limit = limit; }

 private:
  // Multiples of a huge page (2 MiB) in size.
  static constexpr std::size_t kChunkFrames = (std::size_t{4} << 20) / sizeof(FrameRecord);
  static constexpr std::size_t kTextBlockBytes = 4 << 20;
  std::vector<MemoryBlock> m_chunks;
  std::vector<MemoryBlock> m_text_blocks;
  std::size_t m_text_used = 0;  // bytes used in the last text block
  std::size_t m_size = 0;
  std::size_t m_memory_limit = 0;

  MemoryBlock NewBlock(std::size_t bytes) const;
};

}  // namespace nevo
