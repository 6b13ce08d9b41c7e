// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/frame_sinks.h"

#include <algorithm>

namespace nevo {

void FrameSinks::Register(FrameSink* sink) {
  // The linear search keeps the list free of duplicates, so no sink is told the same moment twice.
  if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) m_sinks.push_back(sink);
}

void FrameSinks::Remove(FrameSink* sink) { std::erase(m_sinks, sink); }

template <typename Moment>
FrameSink* FrameSinks::Tell(Moment moment) {
  FrameSink* failed = nullptr;
  for (FrameSink* sink : std::vector<FrameSink*>(m_sinks)) {  // a copy: failed sinks leave the list
    if (!moment(*sink)) {
      // Only the first failure is returned. Any later sink that fails is still removed, but its
      // owner hears of just the first.
      if (failed == nullptr) failed = sink;
      Remove(sink);
    }
  }
  return failed;
}

FrameSink* FrameSinks::Begin(const Pass& pass, const LogStart& log) {
  return Tell([&](FrameSink& sink) { return sink.Begin(pass, log); });
}

FrameSink* FrameSinks::Loaded(const Pass& pass, WholeLoad why) {
  return Tell([&](FrameSink& sink) { return sink.Loaded(pass, why); });
}

void FrameSinks::End(RunEnd how) {
  // End cannot fail, so no sink leaves the list here. Sinks that failed at an earlier moment are
  // already gone and get no End.
  for (FrameSink* sink : m_sinks) sink->End(how);
}

}  // namespace nevo
