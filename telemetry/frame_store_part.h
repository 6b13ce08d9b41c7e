// SPDX-License-Identifier: GPL-3.0-or-later
// One thread's share of a store that several threads decode into at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "telemetry/frame_store.h"

namespace nevo {

// Appends frames as FrameStore does, into blocks of its own in the store
// (between its BeginParts() and EndParts()), and keeps their entries in a
// batch until the store joins them in order. Each part is used by one
// thread at a time.
class FrameStorePart {
 public:
  // Goes on in the room an earlier part left in its blocks, so that a part
  // leaves no more than one block of each kind part full.
  // A batch has room for batch_frames frames from the start, rather than
  // growing to them.
  FrameStorePart(FrameStore& store, std::size_t batch_frames);  // throws std::bad_alloc
  ~FrameStorePart() { m_store.GiveBackCursor(m_cursor, m_clears); }
  FrameStorePart(const FrameStorePart&) = delete;
  FrameStorePart& operator=(const FrameStorePart&) = delete;

  void AppendSensor(std::string_view prefix, std::string_view line, std::string_view note,
                    const SensorReadings& readings, SensorRepair repair, bool charts_as_analog,
                    std::uint16_t log = 0);  // throws std::bad_alloc
  void AppendAnalog(std::string_view prefix, std::string_view text, const AnalogReadings& readings,
                    std::uint16_t log = 0);  // throws std::bad_alloc

  // The frames of the batch; i counts from 0.
  [[nodiscard]] std::size_t size() const { return m_batch.entries.size(); }
  [[nodiscard]] FrameRecord operator[](std::size_t i) const { return m_store.RecordOf(m_batch.entries[i]); }
  [[nodiscard]] bool IsAnalog(std::size_t i) const { return m_batch.entries[i].flags & FrameStore::kAnalogFlag; }

  // The batch for FrameStore::Join; the part starts a new one in spare's
  // memory (a joined batch's, so that no batch costs new memory).
  [[nodiscard]] FrameBatch TakeBatch(decltype(FrameBatch::entries) spare = {});
  // Forgets the batch's frames (their readings and texts stay unused).
  void DropBatch() noexcept {
    m_batch.entries.clear();
    m_batch.chart_analog = m_batch.analog = 0;
  }

 private:
  void Count(std::uint8_t flags);

  FrameStore& m_store;
  std::uint64_t m_clears;  // the store's when the cursor was taken
  FrameStore::Cursor m_cursor;
  std::size_t m_batch_frames;
  FrameBatch m_batch;
};

}  // namespace nevo
