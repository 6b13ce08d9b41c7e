// SPDX-License-Identifier: GPL-3.0-or-later
// Each limited channel followed through a run's frames in order. A
// violation begins (its onset) once the channel's frames were beyond a
// limit on one side for its persistence in a row, at the least severe state
// those frames share; it changes when the state does (a yellow one turning
// red, a red one falling back to yellow), and it
// clears at the first frame back within limits. Only the frames that carry
// a channel count for it: sensor frames for the sensors, analog frames for
// the analog channels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/channel_table.h"
#include "telemetry/limits/channel_limits.h"

namespace nevo {

// A channel's state changed at a frame.
struct LimitEvent {
  int channel = 0;
  LimitState state = LimitState::kWithin;  // now
  LimitState was = LimitState::kWithin;
  double value = 0;  // the frame's value
};

class LimitWatch {
 public:
  explicit LimitWatch(const Limits& limits);

  // The next frame: analog, or a sensor frame. The changes it makes are
  // appended to events.
  void Look(bool analog, const std::array<double, kChannelCount>& values, std::vector<LimitEvent>& events);
  // A log loaded anew: every channel within again, the counts kept.
  void Restart();

  [[nodiscard]] const Limits& LimitsOf() const { return m_limits; }
  [[nodiscard]] LimitState State(int channel) const { return m_channels[static_cast<std::size_t>(channel)].state; }
  // Violations begun (from within limits), by channel and in all.
  [[nodiscard]] std::uint64_t Onsets(int channel) const { return m_channels[static_cast<std::size_t>(channel)].onsets; }
  [[nodiscard]] std::uint64_t Onsets() const;
  // Whether any channel was red.
  [[nodiscard]] bool RedSeen() const { return m_red_seen; }

 private:
  struct Channel {
    std::vector<LimitState> recent;  // the last persistence states, a ring
    std::size_t next = 0;
    std::uint64_t beyond_run = 0;    // frames beyond a limit on one side in a row
    LimitState last = LimitState::kWithin;  // the last frame's own state
    LimitState state = LimitState::kWithin;
    std::uint64_t onsets = 0;
  };
  Limits m_limits;
  std::array<Channel, kChannelCount> m_channels;
  bool m_red_seen = false;
};

// "Battery Input 5.61 V above red high 5.5", "Temp Sensor 1 -12.5 °C below
// yellow low -10", "Battery Input 5.2 V back within limits": the value as
// the channel's value box shows it, in UTF-8.
[[nodiscard]] std::string LimitEventText(const ChannelTable& channels, const Limits& limits, const LimitEvent& event);
// Its last words alone: "above red high 5.5", "back within limits".
[[nodiscard]] std::string LimitStateWords(const Limits& limits, const LimitEvent& event);

}  // namespace nevo
