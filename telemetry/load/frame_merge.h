// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which the frames of several logs are shown as one sequence,
// and the frames that two stations both heard.
#pragma once

#include <cstdint>
#include <vector>

#include "telemetry/frame_store.h"

namespace nevo {

struct MergeOrder {
  std::vector<std::uint32_t> frames;  // the frames to show (numbers in the store), in order
  std::uint64_t duplicates = 0;       // frames left out
  bool by_reception_time = false;
};

// For a store holding several logs one after the other (FrameStore::LogIndex
// tells them apart): ordered by reception time when every frame's prefix
// reads as one (frames of one time keep their order), otherwise as stored,
// log by log. A frame with the same prefix and the same frame text as an
// earlier frame of another log is left out; within one log every line is
// kept.
[[nodiscard]] MergeOrder OrderMergedFrames(const FrameStore& frames);

}  // namespace nevo
