// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/limits/limit_sink.h"

#include "telemetry/pass.h"
#include "telemetry/reception_time.h"

namespace nevo {

bool LimitSink::Begin(const Pass& /*pass*/, const LogStart& log) {
  // The path is kept as an owned string because each notice's log is a view into m_log.
  m_log = std::string(log.path);
  // Restart keeps the watch's counts but puts every channel back within, so each log is watched
  // from its first frame.
  m_watch.Restart();
  return true;
}

bool LimitSink::Add(const Pass& pass, std::size_t n, bool /*analog*/) {
  const FrameRecord frame = pass.Frames[n];
  // The reused vector is cleared, so only this frame's changes are handed on.
  m_events.clear();
  m_watch.Look(frame.Analog, frame.Values, m_events);
  for (const LimitEvent& event : m_events) {
    // A change to within is a clear; otherwise it is an onset when coming from within, and red is
    // counted whenever the state turns red from a state that was not red.
    if (event.state == LimitState::kWithin) {
      ++m_clears;
    } else {
      if (event.was == LimitState::kWithin) ++m_onsets;
      if (IsRed(event.state) && !IsRed(event.was)) ++m_red;
    }
    m_say({m_log, n, ReceptionTime(frame.Prefix), event});
  }
  return true;
}

bool LimitSink::Loaded(const Pass& pass, WholeLoad /*why*/) {
  m_watch.Restart();
  // Every frame is watched again from within, and each event is said again through m_say.
  for (std::size_t n = 1; n <= pass.Frames.size(); ++n) Add(pass, n, pass.Frames.IsAnalog(n));
  return true;
}

}  // namespace nevo
