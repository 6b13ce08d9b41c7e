// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_store.h"

#include <algorithm>
#include <optional>
#include <cassert>
#include <cstdint>
#include <new>

namespace nevo {

namespace {
constexpr std::size_t kBlockBytes = 4 << 20;  // every block but one for a huge text
constexpr std::size_t kTextBlockBytes = kBlockBytes;
constexpr std::size_t kPrefetchAbove = 32 << 20;
}  // namespace

FrameStore::FrameStore() = default;
FrameStore::~FrameStore() = default;

void FrameStore::ExpectBytes(std::size_t bytes) {
  if (bytes >= kPrefetchAbove && !m_prefetcher) {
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

FrameRecord FrameStore::operator[](std::size_t n) const {
  assert(n >= 1 && n <= m_size);
  const Entry& entry = EntryAt(n - 1);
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

FrameStore::Entry FrameStore::StoreTexts(std::string_view prefix, std::string_view line, std::string_view note) {
  // Lines are bounded by the reader far below 4 GiB.
  const TextHeader header{static_cast<std::uint32_t>(prefix.size()),
                          static_cast<std::uint32_t>(line.size() + note.size())};
  const std::size_t bytes = sizeof header + prefix.size() + line.size() + note.size();
  if (m_text_blocks.empty() || m_text_used + bytes > m_text_blocks.back().size()) [[unlikely]] {
    // A text longer than a block gets a block of its own.
    m_text_blocks.reserve(m_text_blocks.size() + 1);
    m_text_blocks.push_back(NewBlock(std::max(kTextBlockBytes, bytes)));
    m_text_used = 0;
  }
  Entry entry{};
  entry.text_block = static_cast<std::uint32_t>(m_text_blocks.size() - 1);
  entry.text_offset = static_cast<std::uint32_t>(m_text_used);
  char* out = m_text_blocks.back().data() + m_text_used;
  std::memcpy(out, &header, sizeof header);
  out += sizeof header;
  // An empty piece may have no data at all, which memcpy must not be given.
  for (const std::string_view piece : {prefix, line, note}) {
    if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
    out += piece.size();
  }
  m_text_used += bytes;
  return entry;
}

void FrameStore::AppendSensor(std::string_view prefix, std::string_view line, std::string_view note,
                              const SensorReadings& readings, SensorRepair repair, bool charts_as_analog,
                              std::uint16_t log) {
  SensorReadings& row = m_sensor_rows.Place(m_sensor_count, *this);
  Entry& slot = m_entries.Place(m_size, *this);
  Entry entry = StoreTexts(prefix, line, note);
  row = readings;
  entry.row = static_cast<std::uint32_t>(m_sensor_count);
  entry.flags = static_cast<std::uint8_t>((charts_as_analog ? kChartAnalogFlag : 0) |
                                          static_cast<unsigned>(repair) << kRepairShift);
  entry.log = log;
  slot = entry;
  ++m_sensor_count;
  m_chart_analog_count += charts_as_analog;
  ++m_size;
}

void FrameStore::AppendAnalog(std::string_view prefix, std::string_view text, const AnalogReadings& readings,
                              std::uint16_t log) {
  AnalogReadings& row = m_analog_rows.Place(m_analog_count, *this);
  Entry& slot = m_entries.Place(m_size, *this);
  Entry entry = StoreTexts(prefix, text, {});
  row = readings;
  entry.row = static_cast<std::uint32_t>(m_analog_count);
  entry.flags = kAnalogFlag | kChartAnalogFlag;
  entry.log = log;
  slot = entry;
  ++m_analog_count;
  ++m_analog_frames;
  ++m_chart_analog_count;
  ++m_size;
}

void FrameStore::Reorder(const std::vector<std::uint32_t>& frames) {
  BlockArray<Entry> reordered;
  for (std::size_t i = 0; i < frames.size(); ++i) reordered.Place(i, *this) = EntryAt(frames[i] - 1);
  m_entries = std::move(reordered);
  m_size = frames.size();
  m_chart_analog_count = 0;
  m_analog_frames = 0;
  for (std::size_t slot = 0; slot < m_size; ++slot) {
    m_chart_analog_count += (m_entries[slot].flags & kChartAnalogFlag) != 0;
    m_analog_frames += (m_entries[slot].flags & kAnalogFlag) != 0;
  }
}

void FrameStore::Clear() {
  m_prefetcher.reset();
  m_entries.Clear();
  m_sensor_rows.Clear();
  m_analog_rows.Clear();
  m_text_blocks.clear();
  m_text_blocks.shrink_to_fit();
  m_text_used = 0;
  m_size = m_sensor_count = m_analog_count = m_chart_analog_count = m_analog_frames = 0;
}

MemoryBlock FrameStore::NewBlock(std::size_t bytes) {
  if (m_memory_limit != 0 && ReservedBytes() + bytes > m_memory_limit) throw std::bad_alloc();
  if (m_prefetcher && HugePageBytes(bytes) == kBlockBytes) {
    if (std::optional<MemoryBlock> block = m_prefetcher->Take()) return std::move(*block);
  }
  return MemoryBlock(bytes);
}

std::size_t FrameStore::ReservedBytes() const {
  std::size_t bytes = m_entries.Bytes() + m_sensor_rows.Bytes() + m_analog_rows.Bytes();
  for (const MemoryBlock& block : m_text_blocks) bytes += block.size();
  return bytes;
}

}  // namespace nevo
