// SPDX-License-Identifier: GPL-3.0-or-later
// Polling for what another thread or process does, without a test that
// sleeps a fixed time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace nevo::test {

// Whether done came to hold within timeout, asked every 10 ms.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  for (const auto until = std::chrono::steady_clock::now() + timeout; !done();) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace nevo::test
