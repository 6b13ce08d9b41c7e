// SPDX-License-Identifier: GPL-3.0-or-later
// The report's block of a frame, written into memory: by the report as it
// goes, or by threads that each format the blocks of part of a log, to be
// written in order.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "telemetry/channel_table.h"
#include "telemetry/frame_store.h"
#include "telemetry/memory_blocks.h"

namespace nevo {

// The most bytes a frame's block can take.
[[nodiscard]] std::size_t MaxReportBlockBytes(const ChannelTable& channels, const FrameRecord& frame);
// Writes the frame's block at out, which has MaxReportBlockBytes() of room,
// and returns its end.
char* WriteReportBlock(char* out, const ChannelTable& channels, const FrameRecord& frame, bool analog);

// Memory that report bytes are gathered in and handed on with: from a huge
// page up in huge pages, which the threads that fill it clear in a few page
// faults, and which goes round rather than back to the system.
struct HugePagesFree {
  std::size_t bytes = 0;
  void operator()(char* memory) const { FreeHugePages(memory, bytes); }
};

struct ReportBuffer {
  std::unique_ptr<char[], HugePagesFree> bytes;
  std::size_t capacity = 0;

  [[nodiscard]] static ReportBuffer OfSize(std::size_t capacity) {  // throws std::bad_alloc
    return {std::unique_ptr<char[], HugePagesFree>(static_cast<char*>(AllocateHugePages(capacity)),
                                                   HugePagesFree{capacity}),
            capacity};
  }
};

// The blocks of consecutive frames, in one piece of memory that grows.
class ReportText {
 public:
  void Add(const ChannelTable& channels, const FrameRecord& frame, bool analog);  // throws std::bad_alloc
  [[nodiscard]] std::string_view Bytes() const { return {m_buffer.bytes.get(), m_used}; }
  [[nodiscard]] bool empty() const { return m_used == 0; }
  // Room for bytes without growing.
  void Reserve(std::size_t bytes);
  void Clear() { m_used = 0; }
  // The memory with the blocks; the text goes on empty in spare.
  [[nodiscard]] ReportBuffer Take(ReportBuffer spare = {});

 private:
  static constexpr std::size_t kFirstBytes = 1 << 20;
  ReportBuffer m_buffer;
  std::size_t m_used = 0;
};

}  // namespace nevo
