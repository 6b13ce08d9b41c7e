// SPDX-License-Identifier: GPL-3.0-or-later
// The limit watch as a sink of a run: each onset, change and clear of a
// violation is handed on as it is decoded, with its log, frame and
// reception time, and counted. Each log is watched from its start; frames
// loaded as a whole (a followed log at first or loaded anew, a merge) are
// watched from the first again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "telemetry/frame_sink.h"
#include "telemetry/limits/limit_watch.h"

namespace nevo {

struct LimitNotice {
  std::string_view log;                 // as the run names it
  std::uint64_t frame = 0;              // from 1
  std::optional<std::int64_t> received;  // seconds since 1970, UTC, from the frame's prefix
  LimitEvent event;
};

class LimitSink final : public FrameSink {
 public:
  using Say = std::function<void(const LimitNotice& notice)>;
  // limits must outlive this.
  LimitSink(const Limits& limits, Say say) : m_watch(limits), m_say(std::move(say)) {}

  bool Begin(const Pass& pass, const LogStart& log) override;
  bool Add(const Pass& pass, std::size_t n, bool analog) override;
  bool Loaded(const Pass& pass, WholeLoad why) override;

  // Violations begun, those of them red (from within limits, or a yellow
  // one turning red), and clears, over the run.
  [[nodiscard]] std::uint64_t Onsets() const { return m_onsets; }
  [[nodiscard]] std::uint64_t RedOnsets() const { return m_red; }
  [[nodiscard]] std::uint64_t Clears() const { return m_clears; }
  [[nodiscard]] bool RedSeen() const { return m_watch.RedSeen(); }

 private:
  LimitWatch m_watch;
  Say m_say;
  std::string m_log;
  std::vector<LimitEvent> m_events;
  std::uint64_t m_onsets = 0;
  std::uint64_t m_red = 0;
  std::uint64_t m_clears = 0;
};

}  // namespace nevo
