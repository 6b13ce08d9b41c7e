// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/limits/limit_watch.h"

#include <algorithm>

#include "telemetry/limits/limits_file.h"
#include "telemetry/text_encoding.h"
#include "telemetry/value_text.h"

namespace nevo {

LimitWatch::LimitWatch(const Limits& limits) : m_limits(limits) {
  for (std::size_t c = 0; c < m_limits.size(); ++c) {
    // A channel with limits gets a ring of persistence states, at least 1, so the modulo in Look
    // never divides by zero. Channels without limits keep an empty ring and are skipped in Look.
    if (m_limits[c]) m_channels[c].recent.assign(std::max<std::uint32_t>(1, m_limits[c]->persistence), LimitState::kWithin);
  }
}

void LimitWatch::Look(bool analog, const std::array<double, kChannelCount>& values, std::vector<LimitEvent>& events) {
  // Sensor channels run from 0 up to kFirstAnalogChannel and analog channels from there to
  // kChannelCount; the frame's other values are ignored.
  const int first = analog ? kFirstAnalogChannel : 0;
  const int end = analog ? kChannelCount : kFirstAnalogChannel;
  for (int c = first; c < end; ++c) {
    const auto index = static_cast<std::size_t>(c);
    if (!m_limits[index]) continue;
    Channel& channel = m_channels[index];
    const double value = values[index];
    const LimitState now = m_limits[index]->StateOf(value);
    // The newest state goes in at next, and next then moves on to the oldest.
    channel.recent[channel.next] = now;
    channel.next = (channel.next + 1) % channel.recent.size();
    // A run is of frames beyond limits on one side: from above to below
    // starts another.
    const bool same_side = channel.beyond_run != 0 && IsHigh(channel.last) == IsHigh(now);
    // Frames high, high, low give runs of 1, 2, 1; a frame within gives 0. Yellow high followed by
    // red high continues one run.
    channel.beyond_run = now == LimitState::kWithin ? 0 : same_side ? channel.beyond_run + 1 : 1;
    channel.last = now;
    LimitState state = LimitState::kWithin;
    // Once the run reaches the ring's size, every state in the ring is beyond a limit on the same
    // side. A switch of side drops the run to 1, so with a persistence above 1 an active violation
    // clears.
    if (channel.beyond_run >= channel.recent.size()) {
      // The least severe of the run's last frames; of equals, the latest
      // (the ring's oldest is at next).
      const std::size_t size = channel.recent.size();
      state = channel.recent[channel.next];
      for (std::size_t i = 1; i < size; ++i) {
        const LimitState later = channel.recent[(channel.next + i) % size];
        // With a persistence of 2 and the ring holding red high then yellow high, the result is
        // yellow high; with <=, the later of two equal states wins.
        if (Severity(later) <= Severity(state)) state = later;
      }
    }
    // A frame that leaves the state unchanged makes no event.
    if (state == channel.state) continue;
    // Only a violation begun from within is an onset; yellow turning red is a change, not a new
    // onset.
    if (channel.state == LimitState::kWithin) ++channel.onsets;
    if (IsRed(state)) m_red_seen = true;
    events.push_back({c, state, channel.state, value});
    channel.state = state;
  }
}

// The onset counts and m_red_seen survive a restart.
void LimitWatch::Restart() {
  for (Channel& channel : m_channels) {
    std::fill(channel.recent.begin(), channel.recent.end(), LimitState::kWithin);
    channel.next = 0;
    channel.beyond_run = 0;
    channel.last = LimitState::kWithin;
    channel.state = LimitState::kWithin;
  }
}

std::uint64_t LimitWatch::Onsets() const {
  std::uint64_t onsets = 0;
  for (const Channel& channel : m_channels) onsets += channel.onsets;
  return onsets;
}

std::string LimitEventText(const ChannelTable& channels, const Limits& limits, const LimitEvent& event) {
  const ChannelRecord& record = channels[static_cast<std::size_t>(event.channel)];
  std::string text = LimitsName(channels, event.channel) + " " + ChannelValueText(event.channel, event.value);
  // The unit is converted from Windows-1252 to UTF-8 and added only when the channel has one.
  if (!record.Unit.empty()) text += " " + Windows1252ToUtf8(record.Unit);
  return text + " " + LimitStateWords(limits, event);
}

std::string LimitStateWords(const Limits& limits, const LimitEvent& event) {
  if (event.state == LimitState::kWithin) return "back within limits";
  // Events come only for channels that have limits, so the dereference holds as long as limits are
  // the watch's own.
  const ChannelLimits& bounds = *limits[static_cast<std::size_t>(event.channel)];
  std::string words = IsHigh(event.state) ? "above " : "below ";
  words += StateName(event.state);
  words += " ";
  words += FormatShortest(bounds.Bound(event.state));
  return words;
}

}  // namespace nevo
