// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/ingest.h"

#include <vector>

namespace nevo {

// std::erase removes every copy of sink, so a sink added twice goes in one call.
void Ingest::RemoveSink(FrameSink* sink) { std::erase(m_sinks, sink); }

FrameSink* Ingest::Joined(const LineCounts& lines) {
  m_counts.Add(lines);
  // The joined frames are the store's last lines.lines ones, numbered from 1: with a size of 10
  // and 3 lines, frames 8 to 10 are handed on; 0 lines gives an empty range.
  const std::size_t last = m_pass.Frames.size();
  return HandOnAll(m_pass, last - lines.lines + 1, last);
}

FrameSink* Ingest::Joined(const Pass& block, const LineCounts& lines) {
  // The start is taken before Add: with 5 lines counted and 3 new ones, block's frames 6 to 8 are
  // handed on.
  const std::size_t first = m_counts.lines + 1;
  m_counts.Add(lines);
  return HandOnAll(block, first, m_counts.lines);
}

FrameSink* Ingest::HandOnAll(const Pass& pass, std::size_t first, std::size_t last) {
  FrameSink* failed = nullptr;
  // The loop stops early once every sink has been taken off.
  for (std::size_t n = first; n <= last && !m_sinks.empty(); ++n) {
    if (FrameSink* sink = HandOn(pass, n, pass.Frames.IsAnalog(n))) {
      if (failed == nullptr) failed = sink;
      RemoveSink(sink);
    }
  }
  return failed;
}

FrameSink* Ingest::HandOn(const Pass& pass, std::size_t n, bool analog) {
  FrameSink* failed = nullptr;
  for (FrameSink* sink : m_sinks) {
    // Every sink gets the frame even after another has failed on it; only the first failure is
    // returned, and removal is left to the callers.
    if (!sink->Add(pass, n, analog) && failed == nullptr) failed = sink;
  }
  return failed;
}

}  // namespace nevo
