// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/ingest.h"

#include <vector>

namespace nevo {

void Ingest::RemoveSink(FrameSink* sink) { std::erase(m_sinks, sink); }

FrameSink* Ingest::Joined(const LineCounts& lines) {
  m_counts.Add(lines);
  const std::size_t last = m_pass.Frames.size();
  FrameSink* failed = nullptr;
  for (std::size_t n = last - lines.lines + 1; n <= last && !m_sinks.empty(); ++n) {
    if (FrameSink* sink = HandOn(n, m_pass.Frames.IsAnalog(n))) {
      if (failed == nullptr) failed = sink;
      RemoveSink(sink);
    }
  }
  return failed;
}

FrameSink* Ingest::HandOn(std::size_t n, bool analog) {
  FrameSink* failed = nullptr;
  for (FrameSink* sink : m_sinks) {
    if (!sink->Add(m_pass, n, analog) && failed == nullptr) failed = sink;
  }
  return failed;
}

}  // namespace nevo
