// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_store_part.h"

#include <utility>

namespace nevo {

namespace {
// A huge page of entries: more than a block of 4 MiB of lines of usual
// length needs, in one page fault.
constexpr std::size_t kBatchEntries = (std::size_t{4} << 20) / 64;
}  // namespace

// Each appended entry adds at most one to each tally, because the flag test yields a bool (0 or
// 1); DropBatch zeroes the tallies and TakeBatch hands them on with the entries.
void FrameStorePart::Count(std::uint8_t flags) {
  m_batch.chart_analog += (flags & FrameStore::kChartAnalogFlag) != 0;
  m_batch.analog += (flags & FrameStore::kAnalogFlag) != 0;
}

// m_clears holds the store's Clears() from when the cursor was taken, and the destructor gives
// both back to GiveBackCursor together.
FrameStorePart::FrameStorePart(FrameStore& store, std::size_t batch_frames)
    : m_store(store), m_clears(store.Clears()), m_cursor(store.TakeCursor()), m_batch_frames(batch_frames) {
  // Reserving here means appends up to batch_frames never reallocate the entries.
  m_batch.entries.reserve(m_batch_frames);
}

void FrameStorePart::AppendSensor(std::string_view prefix, std::string_view line, std::string_view note,
                                  const SensorReadings& readings, SensorRepair repair, bool charts_as_analog,
                                  std::uint16_t log) {
  // The store builds the entry through this part's cursor, so its texts land in the part's own
  // blocks; the entry waits in the batch until Join.
  m_batch.entries.push_back(
      m_store.MakeSensor(m_cursor, prefix, line, note, readings, repair, charts_as_analog, log));
  Count(m_batch.entries.back().flags);
}

void FrameStorePart::AppendAnalog(std::string_view prefix, std::string_view text, const AnalogReadings& readings,
                                  std::uint16_t log) {
  m_batch.entries.push_back(m_store.MakeAnalog(m_cursor, prefix, text, readings, log));
  Count(m_batch.entries.back().flags);
}

FrameBatch FrameStorePart::TakeBatch(decltype(FrameBatch::entries) spare) {
  FrameBatch batch = std::move(m_batch);
  // Moving the batch out leaves its integer tallies as they were, so the fresh batch resets them
  // to zero.
  m_batch = FrameBatch{};
  // Clearing keeps spare's capacity; an empty default spare gets batch_frames of room, the same as
  // the constructor gives.
  spare.clear();
  if (spare.capacity() == 0) spare.reserve(m_batch_frames);
  m_batch.entries = std::move(spare);
  return batch;
}

}  // namespace nevo
