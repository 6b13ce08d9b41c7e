// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/ingest.h"

#include <vector>

namespace nevo {

void Ingest::RemoveSink(FrameSink* sink) { std::erase(m_sinks, sink); }

FrameSink* Ingest::HandOn(bool analog) {
  const std::size_t n = m_pass.Frames.size();
  FrameSink* failed = nullptr;
  for (FrameSink* sink : m_sinks) {
    if (!sink->Add(m_pass, n, analog) && failed == nullptr) failed = sink;
  }
  return failed;
}

}  // namespace nevo
