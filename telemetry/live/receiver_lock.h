// SPDX-License-Identifier: GPL-3.0-or-later
// One receiver per station log folder: a receiving session holds an
// advisory lock on the folder its station logs go to, so that a second
// receiver there (another service, the window, a second nevo-tlm) is
// refused instead of writing every frame twice. The lock goes with the
// process: a killed receiver leaves none behind.
#pragma once

#include <optional>
#include <string>

#include "telemetry/problem.h"

namespace nevo {

class ReceiverLock {
 public:
  ReceiverLock() = default;
  ~ReceiverLock();
  ReceiverLock(ReceiverLock&& other) noexcept;
  ReceiverLock& operator=(ReceiverLock&& other) noexcept;
  ReceiverLock(const ReceiverLock&) = delete;
  ReceiverLock& operator=(const ReceiverLock&) = delete;

  // Takes the lock of folder (empty: the current folder). The problem
  // when another receiver holds it, or the folder cannot be opened.
  [[nodiscard]] std::optional<Problem> Take(const std::string& folder);
  void Release();
  [[nodiscard]] bool Held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace nevo
