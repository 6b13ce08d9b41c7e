// SPDX-License-Identifier: GPL-3.0-or-later
// View, Go to...: what the user types, read as a frame number ("120",
// "#120") or a reception time ("2008-05-13 12:10:30", or "12:10:30" on the
// first frame's day), and the frame it stands for: that frame, or the one
// received nearest to that time.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>

namespace nevo {

class FrameStore;

// The frame (from 1) text asks for among frames; none when the text is
// neither a frame number in the log nor a time a frame was received near.
[[nodiscard]] std::optional<std::size_t> FrameToGoTo(const QString& text, const FrameStore& frames);

}  // namespace nevo
