// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/limits/channel_limits.h"

namespace nevo {

// Low and high of one colour rank equal, which lets LimitWatch pick the least severe state of a
// run by colour alone.
int Severity(LimitState state) {
  switch (state) {
    case LimitState::kWithin:
      return 0;
    case LimitState::kYellowLow:
    case LimitState::kYellowHigh:
      return 1;
    case LimitState::kRedLow:
    case LimitState::kRedHigh:
      return 2;
  }
  // Only reached by a value outside the named enumerators, which is treated as within.
  return 0;
}

std::string_view StateName(LimitState state) {
  switch (state) {
    case LimitState::kWithin:
      // The empty view leaves the CSV's limit state cell blank.
      return {};
    case LimitState::kYellowLow:
      return "yellow low";
    case LimitState::kYellowHigh:
      return "yellow high";
    case LimitState::kRedLow:
      return "red low";
    case LimitState::kRedHigh:
      return "red high";
  }
  return {};
}

// Red is tested before yellow, so with yellow_high 5.0 and red_high 5.5, a value of 5.61 is red
// high, 5.2 is yellow high, and 5.5 is yellow high. A NaN fails every comparison and comes out
// within.
LimitState ChannelLimits::StateOf(double value) const {
  if (red_high && value > *red_high) return LimitState::kRedHigh;
  if (red_low && value < *red_low) return LimitState::kRedLow;
  if (yellow_high && value > *yellow_high) return LimitState::kYellowHigh;
  if (yellow_low && value < *yellow_low) return LimitState::kYellowLow;
  return LimitState::kWithin;
}

// Gives 0 for within or for a limit that is not set; states that StateOf returns always have their
// limit set.
double ChannelLimits::Bound(LimitState state) const {
  switch (state) {
    case LimitState::kYellowLow:
      return yellow_low.value_or(0);
    case LimitState::kYellowHigh:
      return yellow_high.value_or(0);
    case LimitState::kRedLow:
      return red_low.value_or(0);
    case LimitState::kRedHigh:
      return red_high.value_or(0);
    case LimitState::kWithin:
      break;
  }
  return 0;
}

}  // namespace nevo
