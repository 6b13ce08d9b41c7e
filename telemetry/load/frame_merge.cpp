// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/load/frame_merge.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>

#include "telemetry/reception_time.h"

namespace nevo {

namespace {

std::uint64_t ContentHash(const FrameStore& frames, std::size_t n) {
  const std::uint64_t prefix = std::hash<std::string_view>{}(frames.Prefix(n));
  const std::uint64_t text = std::hash<std::string_view>{}(frames.FrameText(n));
  // The hash is only a hint: frames with equal hashes can still differ, and SameContent decides.
  // The prefix hash is multiplied before the xor so that it is not simply xored with the text
  // hash.
  return prefix * 0x9E3779B97F4A7C15ull ^ text;
}

bool SameContent(const FrameStore& frames, std::size_t a, std::size_t b) {
  return frames.Prefix(a) == frames.Prefix(b) && frames.FrameText(a) == frames.FrameText(b);
}

}  // namespace

MergeOrder OrderMergedFrames(const FrameStore& frames) {
  MergeOrder order;
  const std::size_t count = frames.size();
  std::vector<std::uint32_t> sequence(count);
  // Frame numbers in the store start at 1, so frame i + 1 sits at index i.
  for (std::size_t i = 0; i < count; ++i) sequence[i] = static_cast<std::uint32_t>(i + 1);

  // Reception times, when every frame has one.
  std::vector<std::int64_t> times;
  times.reserve(count);
  for (std::size_t n = 1; n <= count; ++n) {
    const std::optional<std::int64_t> time = ReceptionTime(frames.Prefix(n));
    // The first frame without a reception time ends the scan; times then stays short, and the
    // stored order is kept.
    if (!time) break;
    times.push_back(*time);
  }
  order.by_reception_time = count > 0 && times.size() == count;
  if (order.by_reception_time) {
    // The stable sort keeps frames of equal time in stored order, log by log.
    std::stable_sort(sequence.begin(), sequence.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return times[a - 1] < times[b - 1]; });
  }
  // Asks for the times to be freed before keyed is built, to lower the peak memory.
  times.clear();
  times.shrink_to_fit();

  // Frames of equal content meet in runs of equal hashes, each in the order shown.
  struct Keyed {
    std::uint64_t hash;
    std::uint32_t position;
  };
  std::vector<Keyed> keyed(count);
  for (std::size_t i = 0; i < count; ++i) keyed[i] = {ContentHash(frames, sequence[i]), static_cast<std::uint32_t>(i)};
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return a.hash != b.hash ? a.hash < b.hash : a.position < b.position; });
  std::vector<bool> left_out(count, false);
  // One content within a run: the first frame that had it, and whether a
  // second log has had it too (then every later frame with it is a duplicate).
  struct Content {
    std::uint32_t first;
    std::uint16_t first_log;
    bool other_log = false;
  };
  std::vector<Content> contents;
  for (std::size_t begin = 0; begin < count;) {
    std::size_t end = begin + 1;
    while (end < count && keyed[end].hash == keyed[begin].hash) ++end;
    contents.clear();
    // A run of one frame is skipped: a hash no other frame has cannot be a duplicate.
    for (std::size_t k = begin; k < end && end - begin > 1; ++k) {
      const std::uint32_t frame = sequence[keyed[k].position];
      const std::uint16_t log = frames.LogIndex(frame);
      const auto same = std::find_if(contents.begin(), contents.end(),
                                     [&](const Content& c) { return SameContent(frames, c.first, frame); });
      if (same == contents.end()) {
        contents.push_back({frame, log});
      } else if (same->other_log || same->first_log != log) {
        same->other_log = true;
        left_out[keyed[k].position] = true;
      }
    }
    begin = end;
  }
  order.frames.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (left_out[i]) {
      ++order.duplicates;
    } else {
      // left_out is indexed by position, so the kept frames stay in the sorted order.
      order.frames.push_back(sequence[i]);
    }
  }
  return order;
}

}  // namespace nevo
