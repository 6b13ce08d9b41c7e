// SPDX-License-Identifier: GPL-3.0-or-later
// How the window learns the frames a followed log added: a sink of its
// loads that notes the first and last frame handed to it since the last
// look. Frames loaded as a whole (following began, the log was loaded
// anew) and a log that begins are no additions. It is told once per frame
// of every load, so a frame costs a comparison and a store.
#pragma once

#include <cstdint>
#include <optional>

#include "telemetry/frame_sink.h"

namespace nevo {

class AddedFrames final : public FrameSink {
 public:
  struct Range {
    std::uint64_t first;
    std::uint64_t last;
  };

  bool Begin(const Pass& /*pass*/, const LogStart& /*log*/) override {
    Forget();
    return true;
  }
  bool Add(const Pass& /*pass*/, std::size_t n, bool /*analog*/) override {
    if (m_first == 0) m_first = n;
    m_last = n;
    return true;
  }
  bool Loaded(const Pass& /*pass*/, WholeLoad /*why*/) override {
    Forget();
    return true;
  }

  // The frames added since the last Take (or Forget), none when none was;
  // the next look starts afresh.
  [[nodiscard]] std::optional<Range> Take();
  void Forget() { m_first = m_last = 0; }

 private:
  std::uint64_t m_first = 0;  // 0: none added (frames count from 1)
  std::uint64_t m_last = 0;
};

}  // namespace nevo
