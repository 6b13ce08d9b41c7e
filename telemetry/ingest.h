// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a log line becomes a frame: decoded into the pass's store,
// counted, and handed to the sinks (report, CSV, window). Loading,
// following and merging all go through it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "telemetry/frame_decoder.h"
#include "telemetry/frame_sink.h"
#include "telemetry/pass.h"

namespace nevo {

// How the lines that went through are counted: one frame each, by kind, and
// the lines without a frame's shape (with the first of them, from 1).
struct LineCounts {
  std::uint64_t lines = 0;
  std::uint64_t analog = 0;
  std::uint64_t non_frames = 0;
  std::uint64_t first_non_frame = 0;

  void Count(const DecodedLine& decoded) {
    ++lines;
    if (!decoded.frame_shaped && non_frames++ == 0) first_non_frame = lines;
    analog += decoded.analog;
  }
  // Adds the counts of the lines that came right after these.
  void Add(const LineCounts& later) {
    if (non_frames == 0 && later.non_frames != 0) first_non_frame = lines + later.first_non_frame;
    non_frames += later.non_frames;
    lines += later.lines;
    analog += later.analog;
  }
};

class Ingest {
 public:
  // Lines are decoded with or without their prefix, as frames of log
  // number log when several share the store.
  Ingest(Pass& pass, bool prefix_mode, std::uint16_t log = 0)
      : m_pass(pass), m_prefix_mode(prefix_mode), m_log(log) {}

  void AddSink(FrameSink* sink) { m_sinks.push_back(sink); }
  // A sink that failed is handed nothing more.
  void RemoveSink(FrameSink* sink);
  // Whether any sink takes the frames: without, lines need only be counted.
  [[nodiscard]] bool HasSinks() const { return !m_sinks.empty(); }

  // Decodes one line into a new frame and hands it to every sink. Returns
  // the sink that failed on it, if any. Throws std::bad_alloc when the
  // store is full or a sink ran out of memory; the line then is no frame,
  // so that the frames counted are those the sinks had.
  FrameSink* Line(std::string_view line) {
    const DecodedLine decoded = DecodeLine(line, m_prefix_mode, m_pass.Frames, m_log);
    FrameSink* failed = nullptr;
    if (!m_sinks.empty()) {
      try {
        failed = HandOn(m_pass, m_pass.Frames.size(), decoded.analog);
      } catch (...) {
        m_pass.Frames.DropLast();
        throw;
      }
    }
    m_counts.Count(decoded);
    return failed;
  }
  // The same for lines that another thread decoded into a part of the store
  // (DecodeLine with this ingest's prefix mode and log), once the store has
  // joined their frames: they are counted and handed to the sinks. A sink
  // that fails is taken off at once; the first of them is returned.
  FrameSink* Joined(const LineCounts& lines);
  // The same for lines that another thread decoded into a store of their
  // own (block), which holds just them, numbered on after the lines this
  // ingest counted before; block's other members are the pass's.
  FrameSink* Joined(const Pass& block, const LineCounts& lines);

  // Whether lines are decoded with their prefix, and as frames of which log.
  [[nodiscard]] bool PrefixMode() const { return m_prefix_mode; }
  [[nodiscard]] std::uint16_t Log() const { return m_log; }

  // What went through: lines (one frame each), by kind, and the lines
  // without a frame's shape (with the first of them, counted from 1).
  [[nodiscard]] std::uint64_t Lines() const { return m_counts.lines; }
  [[nodiscard]] std::uint64_t SensorFrames() const { return m_counts.lines - m_counts.analog; }
  [[nodiscard]] std::uint64_t AnalogFrames() const { return m_counts.analog; }
  [[nodiscard]] std::uint64_t NonFrameLines() const { return m_counts.non_frames; }
  [[nodiscard]] std::uint64_t FirstNonFrameLine() const { return m_counts.first_non_frame; }
  // Forgets the lines without a frame's shape (their frames are gone).
  void ForgetNonFrames() { m_counts.non_frames = m_counts.first_non_frame = 0; }

 private:
  FrameSink* HandOn(const Pass& pass, std::size_t n, bool analog);
  // Hands frames first..last of pass to the sinks, taking off those that fail.
  FrameSink* HandOnAll(const Pass& pass, std::size_t first, std::size_t last);

  Pass& m_pass;
  bool m_prefix_mode;
  std::uint16_t m_log;
  std::vector<FrameSink*> m_sinks;
  LineCounts m_counts;
};

}  // namespace nevo
