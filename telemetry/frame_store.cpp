// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame_store.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>

namespace nevo {

namespace {
constexpr std::size_t kHugePage = 2 << 20;
std::size_t RoundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }
}  // namespace

MemoryBlock::MemoryBlock(std::size_t bytes) : m_size(RoundUp(bytes, kHugePage)) {
  // Huge pages need an aligned start: map one page more and trim both ends.
  const std::size_t mapped = m_size + kHugePage;
  void* memory = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  char* const first = static_cast<char*>(memory);
  char* const aligned = first + (kHugePage - reinterpret_cast<std::uintptr_t>(first) % kHugePage) % kHugePage;
  if (aligned != first) ::munmap(first, static_cast<std::size_t>(aligned - first));
  const std::size_t tail = mapped - static_cast<std::size_t>(aligned - first) - m_size;
  if (tail != 0) ::munmap(aligned + m_size, tail);
  ::madvise(aligned, m_size, MADV_HUGEPAGE);
  m_data = aligned;
}

MemoryBlock::~MemoryBlock() {
  if (m_data != nullptr) ::munmap(m_data, m_size);
}

MemoryBlock::MemoryBlock(MemoryBlock&& other) noexcept : m_data(other.m_data), m_size(other.m_size) {
  other.m_data = nullptr;
  other.m_size = 0;
}

FrameRecord& FrameStore::operator[](std::size_t n) {
  assert(n >= 1 && n <= m_size);
  const std::size_t slot = n - 1;
  return reinterpret_cast<FrameRecord*>(m_chunks[slot / kChunkFrames].data())[slot % kChunkFrames];
}

const FrameRecord& FrameStore::operator[](std::size_t n) const {
  return const_cast<FrameStore&>(*this)[n];
}

FrameRecord& FrameStore::Append() {
  if (m_size == m_chunks.size() * kChunkFrames) {
    m_chunks.reserve(m_chunks.size() + 1);
    m_chunks.push_back(NewBlock(kChunkFrames * sizeof(FrameRecord)));
  }
  const std::size_t slot = m_size;
  ++m_size;
  return *new (m_chunks[slot / kChunkFrames].data() + (slot % kChunkFrames) * sizeof(FrameRecord)) FrameRecord();
}

std::string_view FrameStore::StoreText(std::initializer_list<std::string_view> pieces) {
  std::size_t length = 0;
  for (const std::string_view piece : pieces) length += piece.size();
  if (length == 0) return {};
  if (m_text_blocks.empty() || m_text_used + length > m_text_blocks.back().size()) {
    // A text longer than a block gets a block of its own.
    m_text_blocks.reserve(m_text_blocks.size() + 1);
    m_text_blocks.push_back(NewBlock(std::max(kTextBlockBytes, length)));
    m_text_used = 0;
  }
  char* const start = m_text_blocks.back().data() + m_text_used;
  char* out = start;
  for (const std::string_view piece : pieces) {
    std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  }
  m_text_used += length;
  return {start, length};
}

void FrameStore::Clear() {
  m_chunks.clear();
  m_chunks.shrink_to_fit();
  m_text_blocks.clear();
  m_text_blocks.shrink_to_fit();
  m_text_used = 0;
  m_size = 0;
}

MemoryBlock FrameStore::NewBlock(std::size_t bytes) const {
  if (m_memory_limit != 0 && ReservedBytes() + bytes > m_memory_limit) throw std::bad_alloc();
  return MemoryBlock(bytes);
}

std::size_t FrameStore::ReservedBytes() const {
  std::size_t bytes = 0;
  for (const MemoryBlock& block : m_chunks) bytes += block.size();
  for (const MemoryBlock& block : m_text_blocks) bytes += block.size();
  return bytes;
}

}  // namespace nevo
