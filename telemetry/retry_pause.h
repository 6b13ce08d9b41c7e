// SPDX-License-Identifier: GPL-3.0-or-later
// The pause before the next try of something that failed (a connection, a
// write to a full disk): 1 s, doubling up to 30 s, and 1 s again after a
// try that worked.
#pragma once

namespace nevo {

class RetryPause {
 public:
  int Next() {
    const int pause = m_seconds;
    m_seconds = m_seconds >= 15 ? 30 : m_seconds * 2;
    return pause;
  }
  void Reset() { m_seconds = 1; }

 private:
  int m_seconds = 1;
};

}  // namespace nevo
