// SPDX-License-Identifier: GPL-3.0-or-later
// A feed for dashboards: one JSON object per frame, a line each, handed to
// its output as each frame is decoded (a followed log's or a live
// station's frames as they come). Each object holds the frame's number,
// its reception time (UTC, ISO 8601; null where the prefix has none), its
// kind, its sender where the prefix's packet header names one, the
// receiving station where one is given, every channel of its kind by the
// CSV's name with its value and unit, and the frame's text, in UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "telemetry/frame_sink.h"

namespace nevo {

struct Pass;

class JsonFeed final : public FrameSink {
 public:
  // False from output stops the feed.
  using Output = std::function<bool(std::string_view lines)>;
  // station: the receiving station's call, empty when none is given.
  JsonFeed(Output output, std::string station) : m_output(std::move(output)), m_station(std::move(station)) {}

  bool Add(const Pass& pass, std::size_t n, bool analog) override;
  bool Loaded(const Pass& pass, WholeLoad why) override;

  // The line of frame n of pass, its line end included.
  [[nodiscard]] std::string Line(const Pass& pass, std::size_t n, std::uint64_t number) const;

 private:
  Output m_output;
  std::string m_station;
  std::uint64_t m_written = 0;  // numbers go on across the logs and loads of a run
  std::string m_lines;
};

}  // namespace nevo
