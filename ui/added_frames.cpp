// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/added_frames.h"

namespace nevo {

std::optional<AddedFrames::Range> AddedFrames::Take() {
  // m_first stays 0 until Add is handed a frame, because frames count from 1.
  if (m_first == 0) return std::nullopt;
  const Range added{m_first, m_last};
  Forget();
  return added;
}

}  // namespace nevo
