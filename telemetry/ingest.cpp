// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/ingest.h"

#include <algorithm>

#include "telemetry/frame_decoder.h"

namespace nevo {

void Ingest::RemoveSink(FrameSink* sink) { m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end()); }

FrameSink* Ingest::Line(std::string_view line) {
  const DecodedLine decoded = DecodeLine(line, m_prefix_mode, m_pass.Frames, m_log);
  ++m_lines;
  if (!decoded.frame_shaped && m_non_frames++ == 0) m_first_non_frame = m_lines;
  m_analog += decoded.analog;
  const std::size_t n = m_pass.Frames.size();
  FrameSink* failed = nullptr;
  for (FrameSink* sink : m_sinks) {
    if (!sink->Add(m_pass, n, decoded.analog) && failed == nullptr) failed = sink;
  }
  return failed;
}

}  // namespace nevo
