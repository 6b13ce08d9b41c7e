// SPDX-License-Identifier: GPL-3.0-or-later
// The frame record and the store that holds every frame of a load.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "telemetry/memory_blocks.h"

namespace nevo {

inline constexpr int kChannelCount = 21;
inline constexpr int kSensorChannels = 12;  // channels 0 to 11 are carried by sensor frames
inline constexpr int kAnalogReadings = 8;   // channels 12 to 19 are analog readings

// How the decoder repaired a sensor line of 56, 55 or 54 characters.
enum class SensorRepair : std::uint8_t { kNone, kOk56, kFailed55, kFailed54 };

// One decoded log line, as the store gives it out: the texts are views into
// the store, valid until the store is cleared; the values are exactly those
// decoded. A channel that the frame's kind does not carry reads 0.
struct FrameRecord {
  std::string_view Prefix;
  double TimeStamp = 0;
  std::array<double, kChannelCount> Values{};
  std::string_view FrameText;
  bool Analog = false;         // the decoder's test: "Analog" in exactly that case
  bool ChartsAsAnalog = false; // the chart's test: "analog" in any case
};

// What a sensor line decodes to: the time stamp and the twelve readings as
// the log has them (temperatures are these divided by 256).
struct SensorReadings {
  std::int32_t time_stamp = 0;
  std::array<std::int16_t, kSensorChannels> raw{};
};

// What an analog line decodes to: the eight raw readings (the correction is
// added and the result scaled when they are read) and the interval.
struct AnalogReadings {
  std::array<std::int16_t, kAnalogReadings> raw{};
  std::int32_t interval = 0;
};

class FrameStorePart;
struct FrameBatch;

// Frames numbered from 1 in log order, stored compactly: per frame a
// 16-byte entry, its readings as the log has them (28 bytes for a sensor
// frame, 20 for an analog one) and its texts; the doubles are made when a
// frame is read. Everything grows in large blocks that never move, so a
// long log needs no copy of what is loaded, and no frame costs an
// allocation of its own. Several threads may decode into one store at once
// through parts (see BeginParts); the frames are numbered when a part's
// batch is joined.
class FrameStore {
 public:
  FrameStore();
  ~FrameStore();
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;

  [[nodiscard]] std::size_t size() const { return m_size; }
  [[nodiscard]] bool empty() const { return m_size == 0; }

  // n counts from 1; n must be in 1..size().
  [[nodiscard]] FrameRecord operator[](std::size_t n) const { return RecordOf(EntryAt(n - 1)); }
  [[nodiscard]] bool IsAnalog(std::size_t n) const { return Flags(n) & kAnalogFlag; }
  [[nodiscard]] bool ChartsAsAnalog(std::size_t n) const { return Flags(n) & kChartAnalogFlag; }
  [[nodiscard]] SensorRepair Repair(std::size_t n) const {
    return static_cast<SensorRepair>((Flags(n) >> kRepairShift) & 3);
  }
  // One channel's value of frame n, as operator[] would give it, without
  // making the whole record.
  [[nodiscard]] double Value(std::size_t n, int channel) const;
  [[nodiscard]] double TimeStamp(std::size_t n) const;
  [[nodiscard]] std::string_view Prefix(std::size_t n) const;
  [[nodiscard]] std::string_view FrameText(std::size_t n) const;
  // Calls visit(n, value) for the frames that the chart counts as analog
  // (or not), with one channel's value of each, in frame order: the series
  // of a chart, gathered in one pass over the store.
  // From frame first on (counting from 1).
  template <typename Visit>
  void ForEachChartValue(int channel, bool analog, Visit visit, std::size_t first = 1) const;
  // How many frames the chart counts as analog.
  [[nodiscard]] std::size_t ChartAnalogCount() const { return m_chart_analog_count; }
  // How many frames the decoder took for analog frames; the rest are sensor frames.
  [[nodiscard]] std::size_t AnalogCount() const { return m_analog_frames; }
  // The log of frame n, when frames of several logs share the store.
  [[nodiscard]] std::uint16_t LogIndex(std::size_t n) const { return EntryAt(n - 1).log; }
  // Frame n's readings as the log has them, of its kind (IsAnalog(n) says
  // which): with its texts, what adds the same frame to another store.
  [[nodiscard]] const SensorReadings& SensorRow(std::size_t n) const { return m_sensor_rows[EntryAt(n - 1).row]; }
  [[nodiscard]] const AnalogReadings& AnalogRow(std::size_t n) const { return m_analog_rows[EntryAt(n - 1).row]; }

  // The correction that analog readings get when read; set before they are.
  void SetCorrection(double correction) { m_correction = correction; }
  [[nodiscard]] double Correction() const { return m_correction; }

  // Adds a frame numbered size() afterwards, whose text is the line
  // followed by the note (the note of a repaired line, or nothing).
  void AppendSensor(std::string_view prefix, std::string_view line, std::string_view note,
                    const SensorReadings& readings, SensorRepair repair, bool charts_as_analog,
                    std::uint16_t log = 0);  // throws std::bad_alloc
  void AppendAnalog(std::string_view prefix, std::string_view text, const AnalogReadings& readings,
                    std::uint16_t log = 0);  // throws std::bad_alloc
  // Takes back the frame that the last AppendSensor or AppendAnalog added,
  // as when what was to be done with it failed; only right after it.
  void DropLast();
  void Clear();
  // How often the store was cleared: a part begun before holds nothing.
  [[nodiscard]] std::uint64_t Clears() const { return m_clears.load(std::memory_order_relaxed); }
  // Keeps only the frames listed, in the order listed (frame numbers from 1).
  // Only for a store that never let go of frames.
  void Reorder(const std::vector<std::uint32_t>& frames);  // throws std::bad_alloc

  // Streaming: the store holds only the frames numbered after those it let
  // go of; only those may be read. LetGo() forgets every frame held, while
  // the numbering goes on and the memory stays for the next frames, which
  // the store's own appends then reuse (so a long log decoded a block at a
  // time costs the memory of a block, cleared by the system once). Not
  // while parts decode. Clear() and Reorder() hold every frame again.
  void LetGo();
  // The frames held are numbered on from frames_before + 1; for a store
  // that holds one block of a longer log, once that block's place is known.
  void NumberAfter(std::size_t frames_before);
  // How many frames are held: those numbered after FramesLetGo().
  [[nodiscard]] std::size_t Held() const { return m_size - m_let_go; }
  [[nodiscard]] std::size_t FramesLetGo() const { return m_let_go; }

  // Makes room for at most parts parts that threads decode into at once,
  // for at most log_bytes of log lines; the store takes no frames of its
  // own until EndParts(). Parts may append at the same time; Join() is
  // called by one thread at a time, and only it may read the store's frames
  // meanwhile.
  void BeginParts(std::size_t log_bytes, std::size_t parts);
  // Numbers a part's batch after the frames already there; the batch is
  // left empty, with its memory, for the part's next one.
  void Join(FrameBatch& batch);  // throws std::bad_alloc
  void EndParts();

  // Says that about bytes of frames are about to be stored: for a large
  // load, a helper thread then has the next blocks of memory ready (the
  // system clears new memory, which takes a quarter of a load's time), so
  // decoding never waits for it. Growing() ends that.
  void ExpectBytes(std::size_t bytes);
  void DoneGrowing();

  // Bytes taken from the system.
  [[nodiscard]] std::size_t ReservedBytes() const { return m_reserved.load(std::memory_order_relaxed); }
  // Growing past limit bytes throws std::bad_alloc, so that a log too large
  // for the machine ends in a message before the system runs out of memory.
  // 0 means no limit.
  void SetMemoryLimit(std::size_t limit) { m_memory_limit = limit; }
  // Whether new blocks are asked for in huge pages (by default): for a
  // store that holds few frames at a time (one that lets go of them), the
  // system's small pages are cleared only where frames went.
  void UseHugePages(bool use) { m_huge_pages = use; }

  // Where a frame's texts are (block and offset in the text blocks, where a
  // header with both lengths comes first), its flags, its log and its row
  // among the readings of its kind. Only the store and its parts use it.
  struct Entry {
    std::uint32_t text_block;
    std::uint32_t text_offset;
    std::uint32_t row;
    std::uint8_t flags;
    std::uint8_t unused = 0;
    std::uint16_t log;
  };

 private:
  friend class FrameStorePart;

  static constexpr std::uint8_t kAnalogFlag = 1;
  static constexpr std::uint8_t kChartAnalogFlag = 2;
  static constexpr int kRepairShift = 2;

  struct TextHeader {
    std::uint32_t prefix_bytes;
    std::uint32_t text_bytes;
  };

  // Records of one type in blocks that never move. A block's place may be
  // kept empty for a part that fills it later.
  template <typename T>
  class BlockArray {
   public:
    // A power of two, so that finding a record takes a shift, not a division.
    static constexpr std::size_t kPerBlock = std::bit_floor((std::size_t{4} << 20) / sizeof(T));
    [[nodiscard]] T& operator[](std::size_t i) const {
      return reinterpret_cast<T*>(m_blocks[i / kPerBlock].data())[i % kPerBlock];
    }
    // The place of record i, making room for it when needed.
    T& Place(std::size_t i, FrameStore& store) {
      const std::size_t block = i / kPerBlock;
      if (block == m_blocks.size()) [[unlikely]] {
        m_blocks.reserve(m_blocks.size() + 1);
        m_blocks.push_back(store.NewBlock(kPerBlock * sizeof(T)));
      } else if (m_blocks[block].data() == nullptr) [[unlikely]] {
        m_blocks[block] = store.NewBlock(kPerBlock * sizeof(T));
      }
      return (*this)[i];
    }
    [[nodiscard]] std::size_t BlockCount() const { return m_blocks.size(); }
    // Empty places for count blocks more.
    void KeepPlaces(std::size_t count) { m_blocks.resize(m_blocks.size() + count); }
    // Gives up the empty places at the end.
    void DropEmptyPlaces() {
      while (!m_blocks.empty() && m_blocks.back().data() == nullptr) m_blocks.pop_back();
    }
    void Clear() {
      m_blocks.clear();
      m_blocks.shrink_to_fit();
    }
    [[nodiscard]] std::size_t Bytes() const;

   private:
    std::vector<MemoryBlock> m_blocks;
  };

  // Where a writer (the store itself, or one part) puts its next readings
  // and texts. Records of a block are written by one writer only. A full
  // block is followed by a new one at the end, or while parts decode, in a
  // place BeginParts kept.
  struct Cursor {
    std::size_t sensor_next = 0;  // record index of the next sensor row
    std::size_t analog_next = 0;
    std::size_t text_block = 0;  // the text block being filled, when text_open
    std::size_t text_used = 0;
    bool text_open = false;
  };
  // The places kept for parts, taken one block at a time.
  struct PartPlaces {
    std::atomic<std::size_t> sensor_block{0};
    std::atomic<std::size_t> analog_block{0};
    std::atomic<std::size_t> text_block{0};
    std::size_t sensor_end = 0;
    std::size_t analog_end = 0;
    std::size_t text_end = 0;
  };

  // The entry of frame number slot + 1, which the store must hold.
  [[nodiscard]] const Entry& EntryAt(std::size_t slot) const { return m_entries[slot - m_let_go]; }
  [[nodiscard]] std::uint8_t Flags(std::size_t n) const { return EntryAt(n - 1).flags; }
  [[nodiscard]] FrameRecord RecordOf(const Entry& entry) const;
  [[nodiscard]] double ValueOf(const Entry& entry, int channel) const;
  [[nodiscard]] const char* TextAt(const Entry& entry) const {
    return m_text_blocks[entry.text_block].data() + entry.text_offset;
  }
  [[nodiscard]] TextHeader HeaderOf(const Entry& entry) const {
    TextHeader header;
    std::memcpy(&header, TextAt(entry), sizeof header);
    return header;
  }
  // The entry of a new frame, its readings and texts written; the caller
  // stores the entry and counts it.
  Entry MakeSensor(Cursor& at, std::string_view prefix, std::string_view line, std::string_view note,
                   const SensorReadings& readings, SensorRepair repair, bool charts_as_analog, std::uint16_t log);
  Entry MakeAnalog(Cursor& at, std::string_view prefix, std::string_view text, const AnalogReadings& readings,
                   std::uint16_t log);
  // The index of a writer's next row of array, moving it to a new block
  // when its block is full.
  template <typename T>
  std::size_t NextRow(BlockArray<T>& array, std::size_t& next, std::atomic<std::size_t>* kept, std::size_t end);
  // A part's cursor: one an ended part left, whose blocks have room, or a
  // new one. A cursor given back after a Clear() since it was taken (the
  // clears count then) is dropped: its blocks are gone.
  Cursor TakeCursor();
  void GiveBackCursor(const Cursor& cursor, std::uint64_t clears_when_taken);
  Entry StoreTexts(Cursor& at, std::string_view prefix, std::string_view line, std::string_view note);
  void NewTextBlock(Cursor& at, std::size_t bytes);
  void CountFrame(std::uint8_t flags);
  MemoryBlock NewBlock(std::size_t bytes);

  BlockArray<Entry> m_entries;
  BlockArray<SensorReadings> m_sensor_rows;
  BlockArray<AnalogReadings> m_analog_rows;
  std::vector<MemoryBlock> m_text_blocks;
  Cursor m_own;  // where the store's own appends go
  std::unique_ptr<PartPlaces> m_parts;
  std::mutex m_cursors_mutex;
  std::vector<Cursor> m_part_cursors;  // of parts that ended, for the next ones
  std::size_t m_size = 0;     // frames numbered, those let go of included
  std::size_t m_let_go = 0;   // frames let go of: entry i is frame m_let_go + i + 1
  bool m_reusing = false;     // own appends go into the blocks held before LetGo()
  bool m_huge_pages = true;
  std::size_t m_chart_analog_count = 0;
  std::size_t m_analog_frames = 0;
  std::size_t m_memory_limit = 0;
  std::atomic<std::size_t> m_reserved{0};
  std::atomic<std::uint64_t> m_clears{0};
  double m_correction = 0;
  std::unique_ptr<BlockPrefetcher> m_prefetcher;
};

// Frames a part decoded since its last batch, in order, not yet numbered.
struct FrameBatch {
  std::vector<FrameStore::Entry> entries;
  std::size_t chart_analog = 0;  // of them, the frames the chart counts as analog
  std::size_t analog = 0;        // the frames the decoder took for analog frames
};

// The value of an analog reading: the correction is added, then the sum is
// scaled from the converter's 4095 steps to 50 units.
[[nodiscard]] inline double AnalogValue(double correction, double raw) { return (correction + raw) / 4095 * 50; }

inline double FrameStore::ValueOf(const Entry& entry, int channel) const {
  const bool analog_channel = channel >= kSensorChannels;
  // A frame of the other kind carries no value of the channel: it reads 0.
  if (((entry.flags & kAnalogFlag) != 0) != analog_channel) return 0;
  if (analog_channel) {
    const AnalogReadings& row = m_analog_rows[entry.row];
    if (channel == kChannelCount - 1) return row.interval;
    return AnalogValue(m_correction, row.raw[channel - kSensorChannels]);
  }
  // Sun sensors, then temperatures in signed 8.8 fixed point.
  const std::int16_t raw = m_sensor_rows[entry.row].raw[channel];
  return channel < 6 ? raw : raw / 256.0;
}

template <typename Visit>
void FrameStore::ForEachChartValue(int channel, bool analog, Visit visit, std::size_t first) const {
  for (std::size_t slot = std::max(first - 1, m_let_go); slot < m_size; ++slot) {
    const Entry& entry = EntryAt(slot);
    if (((entry.flags & kChartAnalogFlag) != 0) != analog) continue;
    visit(slot + 1, ValueOf(entry, channel));
  }
}

}  // namespace nevo
