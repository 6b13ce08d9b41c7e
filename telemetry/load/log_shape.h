// SPDX-License-Identifier: GPL-3.0-or-later
// A first look at a file before it is loaded: how many of its first lines
// have a telemetry frame's shape. The window asks before it replaces the
// frames on screen with those of a file that is mostly something else.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace nevo {

struct LogShape {
  std::size_t lines = 0;       // the lines looked at
  std::size_t not_frames = 0;  // of them, those without a frame's shape

  // More than half of the lines looked at are not frames.
  [[nodiscard]] bool MostlyNotFrames() const { return not_frames * 2 > lines; }
};

// The shape of the first max_lines lines of the file at path (at most
// max_bytes of it), each tested as the decoder tests it (DecodedLine::
// frame_shaped) with prefix_mode; a last line without its line end counts.
// None when the file cannot be read: the load then says why.
[[nodiscard]] std::optional<LogShape> LookAtLogStart(const std::string& path, bool prefix_mode,
                                                     std::size_t max_lines = 1000,
                                                     std::size_t max_bytes = 4 << 20);

}  // namespace nevo
