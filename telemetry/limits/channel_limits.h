// SPDX-License-Identifier: GPL-3.0-or-later
// A channel's limits and where a value stands against them. A value beyond
// a red limit is red, beyond a yellow one yellow; "beyond" is strictly
// above a high limit or below a low one, so a value on a limit is within.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "telemetry/frame_store.h"

namespace nevo {

enum class LimitState : std::uint8_t { kWithin, kYellowLow, kYellowHigh, kRedLow, kRedHigh };

// 0 within, 1 yellow, 2 red.
[[nodiscard]] int Severity(LimitState state);
[[nodiscard]] inline bool IsRed(LimitState state) { return Severity(state) == 2; }
[[nodiscard]] inline bool IsHigh(LimitState state) {
  return state == LimitState::kYellowHigh || state == LimitState::kRedHigh;
}
// "red high", "yellow low"; empty within: the CSV's limit state cell.
[[nodiscard]] std::string_view StateName(LimitState state);

struct ChannelLimits {
  std::optional<double> red_low;
  std::optional<double> yellow_low;
  std::optional<double> yellow_high;
  std::optional<double> red_high;
  // How many frames in a row that carry the channel must be beyond a limit
  // before the violation counts.
  std::uint32_t persistence = 1;

  [[nodiscard]] LimitState StateOf(double value) const;
  // The limit a state is beyond (a state other than within).
  [[nodiscard]] double Bound(LimitState state) const;
};

// Limits by channel; a channel without limits is never beyond any.
using Limits = std::array<std::optional<ChannelLimits>, kChannelCount>;

[[nodiscard]] inline bool AnyLimits(const Limits& limits) {
  for (const auto& channel : limits) {
    if (channel) return true;
  }
  return false;
}

}  // namespace nevo
