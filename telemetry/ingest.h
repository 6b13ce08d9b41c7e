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

class Ingest {
 public:
  // Lines are decoded with or without their prefix, as frames of log
  // number log when several share the store.
  Ingest(Pass& pass, bool prefix_mode, std::uint16_t log = 0)
      : m_pass(pass), m_prefix_mode(prefix_mode), m_log(log) {}

  void AddSink(FrameSink* sink) { m_sinks.push_back(sink); }
  // A sink that failed is handed nothing more.
  void RemoveSink(FrameSink* sink);

  // Decodes one line into a new frame and hands it to every sink. Returns
  // the sink that failed on it, if any. Throws std::bad_alloc when the
  // store is full; the line then is no frame.
  FrameSink* Line(std::string_view line) {
    const DecodedLine decoded = DecodeLine(line, m_prefix_mode, m_pass.Frames, m_log);
    ++m_lines;
    if (!decoded.frame_shaped && m_non_frames++ == 0) m_first_non_frame = m_lines;
    m_analog += decoded.analog;
    return m_sinks.empty() ? nullptr : HandOn(decoded.analog);
  }

  // What went through: lines (one frame each), by kind, and the lines
  // without a frame's shape (with the first of them, counted from 1).
  [[nodiscard]] std::uint64_t Lines() const { return m_lines; }
  [[nodiscard]] std::uint64_t SensorFrames() const { return m_lines - m_analog; }
  [[nodiscard]] std::uint64_t AnalogFrames() const { return m_analog; }
  [[nodiscard]] std::uint64_t NonFrameLines() const { return m_non_frames; }
  [[nodiscard]] std::uint64_t FirstNonFrameLine() const { return m_first_non_frame; }
  // Forgets the lines without a frame's shape (their frames are gone).
  void ForgetNonFrames() { m_non_frames = m_first_non_frame = 0; }

 private:
  FrameSink* HandOn(bool analog);

  Pass& m_pass;
  bool m_prefix_mode;
  std::uint16_t m_log;
  std::vector<FrameSink*> m_sinks;
  std::uint64_t m_lines = 0;
  std::uint64_t m_analog = 0;
  std::uint64_t m_non_frames = 0;
  std::uint64_t m_first_non_frame = 0;
};

}  // namespace nevo
