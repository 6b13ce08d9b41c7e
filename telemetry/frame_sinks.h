// SPDX-License-Identifier: GPL-3.0-or-later
// The sinks of a run, registered once in its load settings and told every
// moment by whichever step has it: one-shot loads, merges, following and
// live reception alike. A sink that fails is taken off this list and gets
// nothing more; the step returns it so that its owner can say why.
#pragma once

#include <initializer_list>
#include <vector>

#include "telemetry/frame_sink.h"

namespace nevo {

class FrameSinks {
 public:
  FrameSinks() = default;
  FrameSinks(std::initializer_list<FrameSink*> sinks) : m_sinks(sinks) {}

  // Adds sink once, however often it is registered.
  void Register(FrameSink* sink);
  void Remove(FrameSink* sink);
  [[nodiscard]] bool Empty() const { return m_sinks.empty(); }
  [[nodiscard]] auto begin() const { return m_sinks.begin(); }
  [[nodiscard]] auto end() const { return m_sinks.end(); }

  // Each tells every sink; the first that failed is returned.
  FrameSink* Begin(const Pass& pass, const LogStart& log);
  FrameSink* Loaded(const Pass& pass, WholeLoad why);
  void End(RunEnd how);

 private:
  // Tells every sink by moment(sink), false when it failed.
  template <typename Moment>
  FrameSink* Tell(Moment moment);

  std::vector<FrameSink*> m_sinks;
};

}  // namespace nevo
