// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_sinks.h"

#include <algorithm>

namespace nevo {

void FrameSinks::Register(FrameSink* sink) {
  if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) m_sinks.push_back(sink);
}

void FrameSinks::Remove(FrameSink* sink) { std::erase(m_sinks, sink); }

FrameSink* FrameSinks::Begin(const Pass& pass, const LogStart& log) {
  FrameSink* failed = nullptr;
  for (FrameSink* sink : std::vector<FrameSink*>(m_sinks)) {
    if (!sink->Begin(pass, log)) {
      if (failed == nullptr) failed = sink;
      Remove(sink);
    }
  }
  return failed;
}

FrameSink* FrameSinks::Loaded(const Pass& pass, WholeLoad why) {
  FrameSink* failed = nullptr;
  for (FrameSink* sink : std::vector<FrameSink*>(m_sinks)) {
    if (!sink->Loaded(pass, why)) {
      if (failed == nullptr) failed = sink;
      Remove(sink);
    }
  }
  return failed;
}

void FrameSinks::End(RunEnd how) {
  for (FrameSink* sink : m_sinks) sink->End(how);
}

}  // namespace nevo
