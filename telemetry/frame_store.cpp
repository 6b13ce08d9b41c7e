// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_store.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <optional>

namespace nevo {

namespace {
constexpr std::size_t kBlockBytes = 4 << 20;  // every block but one for a huge text
constexpr std::size_t kTextBlockBytes = kBlockBytes;
constexpr std::size_t kPrefetchAbove = 32 << 20;
// What a line's text can take beyond its own bytes: the header, and the
// note of a repaired line.
constexpr std::size_t kTextBytesPerLine = 80;
}  // namespace

FrameStore::FrameStore() = default;
FrameStore::~FrameStore() = default;

void FrameStore::ExpectBytes(std::size_t bytes) {
  if (bytes >= kPrefetchAbove && !m_prefetcher && !m_parts) {
    try {
      m_prefetcher = std::make_unique<BlockPrefetcher>(kBlockBytes);
    } catch (const std::exception&) {
      // No thread: the store makes its blocks itself, as for a small load.
    }
  }
}

void FrameStore::DoneGrowing() { m_prefetcher.reset(); }

template <typename T>
std::size_t FrameStore::BlockArray<T>::Bytes() const {
  std::size_t bytes = 0;
  for (const MemoryBlock& block : m_blocks) bytes += block.size();
  return bytes;
}

FrameRecord FrameStore::RecordOf(const Entry& entry) const {
  FrameRecord frame;
  const TextHeader header = HeaderOf(entry);
  const char* const text = TextAt(entry) + sizeof header;
  frame.Prefix = {text, header.prefix_bytes};
  frame.FrameText = {text + header.prefix_bytes, header.text_bytes};
  frame.Analog = entry.flags & kAnalogFlag;
  frame.ChartsAsAnalog = entry.flags & kChartAnalogFlag;
  if (frame.Analog) {
    const AnalogReadings& row = m_analog_rows[entry.row];
    for (int i = 0; i < kAnalogReadings; ++i) frame.Values[kSensorChannels + i] = AnalogValue(m_correction, row.raw[i]);
    frame.Values[kChannelCount - 1] = row.interval;
  } else {
    const SensorReadings& row = m_sensor_rows[entry.row];
    frame.TimeStamp = row.time_stamp;
    // Sun sensors, then temperatures in signed 8.8 fixed point.
    for (int i = 0; i < 6; ++i) frame.Values[i] = row.raw[i];
    for (int i = 6; i < kSensorChannels; ++i) frame.Values[i] = row.raw[i] / 256.0;
  }
  return frame;
}

double FrameStore::Value(std::size_t n, int channel) const { return ValueOf(EntryAt(n - 1), channel); }

double FrameStore::TimeStamp(std::size_t n) const {
  const Entry& entry = EntryAt(n - 1);
  return entry.flags & kAnalogFlag ? 0.0 : m_sensor_rows[entry.row].time_stamp;
}

std::string_view FrameStore::Prefix(std::size_t n) const {
  const Entry& entry = EntryAt(n - 1);
  return {TextAt(entry) + sizeof(TextHeader), HeaderOf(entry).prefix_bytes};
}

std::string_view FrameStore::FrameText(std::size_t n) const {
  const Entry& entry = EntryAt(n - 1);
  const TextHeader header = HeaderOf(entry);
  return {TextAt(entry) + sizeof header + header.prefix_bytes, header.text_bytes};
}

void FrameStore::NewTextBlock(Cursor& at, std::size_t bytes) {
  // A text longer than a block gets a block of its own.
  const std::size_t block_bytes = std::max(kTextBlockBytes, bytes);
  if (m_parts) {
    const std::size_t place = m_parts->text_block.fetch_add(1, std::memory_order_relaxed);
    if (place >= m_parts->text_end) throw std::bad_alloc();
    m_text_blocks[place] = NewBlock(block_bytes);
    at.text_block = place;
  } else if (m_reusing && at.text_open && at.text_block + 1 < m_text_blocks.size() &&
             m_text_blocks[at.text_block + 1].size() >= bytes) {
    ++at.text_block;  // a block the frames let go of had
  } else {
    m_text_blocks.reserve(m_text_blocks.size() + 1);
    m_text_blocks.push_back(NewBlock(block_bytes));
    at.text_block = m_text_blocks.size() - 1;
  }
  at.text_used = 0;
  at.text_open = true;
}

FrameStore::Entry FrameStore::StoreTexts(Cursor& at, std::string_view prefix, std::string_view line,
                                         std::string_view note) {
  // Lines are bounded by the reader far below 4 GiB.
  const TextHeader header{static_cast<std::uint32_t>(prefix.size()),
                          static_cast<std::uint32_t>(line.size() + note.size())};
  const std::size_t bytes = sizeof header + prefix.size() + line.size() + note.size();
  if (!at.text_open || at.text_used + bytes > m_text_blocks[at.text_block].size()) [[unlikely]] {
    NewTextBlock(at, bytes);
  }
  Entry entry{};
  entry.text_block = static_cast<std::uint32_t>(at.text_block);
  entry.text_offset = static_cast<std::uint32_t>(at.text_used);
  char* out = m_text_blocks[at.text_block].data() + at.text_used;
  std::memcpy(out, &header, sizeof header);
  out += sizeof header;
  // An empty piece may have no data at all, which memcpy must not be given.
  for (const std::string_view piece : {prefix, line, note}) {
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  }
  at.text_used += bytes;
  return entry;
}

template <typename T>
std::size_t FrameStore::NextRow(BlockArray<T>& array, std::size_t& next, std::atomic<std::size_t>* kept,
                                std::size_t end) {
  if (next % BlockArray<T>::kPerBlock == 0) {
    // The block is full (or there is none yet): a new one, at the end or,
    // while parts decode, in a kept place.
    // After LetGo() the store's own rows start again in its first block.
    std::size_t place = m_reusing ? next / BlockArray<T>::kPerBlock : array.BlockCount();
    if (kept != nullptr) {
      place = kept->fetch_add(1, std::memory_order_relaxed);
      if (place >= end) throw std::bad_alloc();
    }
    next = place * BlockArray<T>::kPerBlock;
  }
  array.Place(next, *this);
  return next;
}

FrameStore::Entry FrameStore::MakeSensor(Cursor& at, std::string_view prefix, std::string_view line,
                                         std::string_view note, const SensorReadings& readings, SensorRepair repair,
                                         bool charts_as_analog, std::uint16_t log) {
  const std::size_t row = NextRow(m_sensor_rows, at.sensor_next, m_parts ? &m_parts->sensor_block : nullptr,
                                  m_parts ? m_parts->sensor_end : 0);
  Entry entry = StoreTexts(at, prefix, line, note);
  m_sensor_rows[row] = readings;
  entry.row = static_cast<std::uint32_t>(row);
  entry.flags = static_cast<std::uint8_t>((charts_as_analog ? kChartAnalogFlag : 0) |
                                          static_cast<unsigned>(repair) << kRepairShift);
  entry.log = log;
  ++at.sensor_next;
  return entry;
}

FrameStore::Entry FrameStore::MakeAnalog(Cursor& at, std::string_view prefix, std::string_view text,
                                         const AnalogReadings& readings, std::uint16_t log) {
  const std::size_t row = NextRow(m_analog_rows, at.analog_next, m_parts ? &m_parts->analog_block : nullptr,
                                  m_parts ? m_parts->analog_end : 0);
  Entry entry = StoreTexts(at, prefix, text, {});
  m_analog_rows[row] = readings;
  entry.row = static_cast<std::uint32_t>(row);
  entry.flags = kAnalogFlag | kChartAnalogFlag;
  entry.log = log;
  ++at.analog_next;
  return entry;
}

void FrameStore::CountFrame(std::uint8_t flags) {
  m_chart_analog_count += (flags & kChartAnalogFlag) != 0;
  m_analog_frames += (flags & kAnalogFlag) != 0;
  ++m_size;
}

void FrameStore::AppendSensor(std::string_view prefix, std::string_view line, std::string_view note,
                              const SensorReadings& readings, SensorRepair repair, bool charts_as_analog,
                              std::uint16_t log) {
  Entry& slot = m_entries.Place(m_size - m_let_go, *this);
  slot = MakeSensor(m_own, prefix, line, note, readings, repair, charts_as_analog, log);
  CountFrame(slot.flags);
}

void FrameStore::AppendAnalog(std::string_view prefix, std::string_view text, const AnalogReadings& readings,
                              std::uint16_t log) {
  Entry& slot = m_entries.Place(m_size - m_let_go, *this);
  slot = MakeAnalog(m_own, prefix, text, readings, log);
  CountFrame(slot.flags);
}

void FrameStore::DropLast() {
  // Its row and text are the next append's: rows and texts are only ever
  // reached through entries, so a block begun for it and left is no harm.
  const Entry& entry = EntryAt(m_size - 1);
  (entry.flags & kAnalogFlag ? m_own.analog_next : m_own.sensor_next) = entry.row;
  m_own.text_block = entry.text_block;
  m_own.text_used = entry.text_offset;
  m_own.text_open = true;
  m_chart_analog_count -= (entry.flags & kChartAnalogFlag) != 0;
  m_analog_frames -= (entry.flags & kAnalogFlag) != 0;
  --m_size;
}

void FrameStore::LetGo() {
  assert(!m_parts);
  m_let_go = m_size;
  // The blocks stay, and are filled again from the first on.
  m_own = Cursor{};
  m_own.text_open = !m_text_blocks.empty() && m_text_blocks.front().data() != nullptr;
  m_reusing = true;
}

void FrameStore::NumberAfter(std::size_t frames_before) {
  m_size = frames_before + Held();
  m_let_go = frames_before;
}

void FrameStore::BeginParts(std::size_t log_bytes, std::size_t parts) {
  assert(!m_parts);
  assert(!m_reusing);
  m_prefetcher.reset();  // every part's thread clears its own memory
  m_parts = std::make_unique<PartPlaces>();
  // At most a row per byte, and a text of at most its line and
  // kTextBytesPerLine per byte; a text block is at least half full, but for
  // its last text, before the next is begun; each part leaves a block of
  // each kind part full.
  const std::size_t rows = log_bytes + 1;
  const std::size_t sensor_places = rows / decltype(m_sensor_rows)::kPerBlock + parts + 2;
  const std::size_t analog_places = rows / decltype(m_analog_rows)::kPerBlock + parts + 2;
  const std::size_t text_places = 2 * (log_bytes + 1) * (1 + kTextBytesPerLine) / kTextBlockBytes + 2 * parts + 2;
  m_parts->sensor_block = m_sensor_rows.BlockCount();
  m_parts->analog_block = m_analog_rows.BlockCount();
  m_parts->text_block = m_text_blocks.size();
  m_sensor_rows.KeepPlaces(sensor_places);
  m_analog_rows.KeepPlaces(analog_places);
  m_text_blocks.resize(m_text_blocks.size() + text_places);
  m_parts->sensor_end = m_sensor_rows.BlockCount();
  m_parts->analog_end = m_analog_rows.BlockCount();
  m_parts->text_end = m_text_blocks.size();
}

void FrameStore::Join(FrameBatch& batch) {
  constexpr std::size_t kPerBlock = decltype(m_entries)::kPerBlock;
  const Entry* from = batch.entries.data();
  std::size_t left = batch.entries.size();
  while (left != 0) {
    Entry* const to = &m_entries.Place(m_size - m_let_go, *this);
    const std::size_t count = std::min(left, kPerBlock - (m_size - m_let_go) % kPerBlock);
    std::memcpy(to, from, count * sizeof(Entry));
    from += count;
    left -= count;
    m_size += count;
  }
  m_chart_analog_count += batch.chart_analog;
  m_analog_frames += batch.analog;
  batch.entries.clear();
  batch.chart_analog = batch.analog = 0;
}

void FrameStore::EndParts() {
  if (!m_parts) return;
  m_parts.reset();
  m_sensor_rows.DropEmptyPlaces();
  m_analog_rows.DropEmptyPlaces();
  while (!m_text_blocks.empty() && m_text_blocks.back().data() == nullptr) m_text_blocks.pop_back();
}

FrameStore::Cursor FrameStore::TakeCursor() {
  const std::lock_guard<std::mutex> lock(m_cursors_mutex);
  if (m_part_cursors.empty()) return {};
  const Cursor cursor = m_part_cursors.back();
  m_part_cursors.pop_back();
  return cursor;
}

void FrameStore::GiveBackCursor(const Cursor& cursor, std::uint64_t clears_when_taken) {
  const std::lock_guard<std::mutex> lock(m_cursors_mutex);
  if (clears_when_taken != Clears()) return;
  // Only memory for the cursor can run out here, and then its blocks' room
  // is left unused.
  try {
    m_part_cursors.push_back(cursor);
  } catch (const std::bad_alloc&) {
  }
}

void FrameStore::Reorder(const std::vector<std::uint32_t>& frames) {
  BlockArray<Entry> reordered;
  for (std::size_t i = 0; i < frames.size(); ++i) reordered.Place(i, *this) = EntryAt(frames[i] - 1);
  m_reserved.fetch_sub(m_entries.Bytes(), std::memory_order_relaxed);
  m_entries = std::move(reordered);
  m_size = frames.size();
  m_let_go = 0;
  m_chart_analog_count = 0;
  m_analog_frames = 0;
  for (std::size_t slot = 0; slot < m_size; ++slot) {
    m_chart_analog_count += (m_entries[slot].flags & kChartAnalogFlag) != 0;
    m_analog_frames += (m_entries[slot].flags & kAnalogFlag) != 0;
  }
}

void FrameStore::Clear() {
  m_prefetcher.reset();
  m_parts.reset();
  m_entries.Clear();
  m_sensor_rows.Clear();
  m_analog_rows.Clear();
  m_text_blocks.clear();
  m_text_blocks.shrink_to_fit();
  m_own = Cursor{};
  const std::lock_guard<std::mutex> lock(m_cursors_mutex);
  m_part_cursors.clear();
  m_size = m_let_go = m_chart_analog_count = m_analog_frames = 0;
  m_reusing = false;
  m_reserved.store(0, std::memory_order_relaxed);
  m_clears.fetch_add(1, std::memory_order_relaxed);
}

MemoryBlock FrameStore::NewBlock(std::size_t bytes) {
  const std::size_t size = HugePageBytes(bytes);
  std::size_t reserved = m_reserved.load(std::memory_order_relaxed);
  do {
    if (m_memory_limit != 0 && reserved + bytes > m_memory_limit) throw std::bad_alloc();
  } while (!m_reserved.compare_exchange_weak(reserved, reserved + size, std::memory_order_relaxed));
  try {
    if (m_prefetcher && size == kBlockBytes) {
      if (std::optional<MemoryBlock> block = m_prefetcher->Take()) return std::move(*block);
    }
    return MemoryBlock(bytes, m_huge_pages);
  } catch (...) {
    m_reserved.fetch_sub(size, std::memory_order_relaxed);
    throw;
  }
}

}  // namespace nevo
