// SPDX-License-Identifier: GPL-3.0-or-later
// Tries that keep failing wait longer each time, up to a bound; a try that
// worked starts over.
#include "telemetry/retry_pause.h"

#include <gtest/gtest.h>

#include <vector>

namespace nevo {
namespace {

TEST(RetryPause, GrowsToItsBoundAndStartsOverAfterASuccess) {
  RetryPause pause;
  std::vector<int> pauses;
  for (int i = 0; i < 8; ++i) pauses.push_back(pause.Next());
  EXPECT_EQ(pauses, (std::vector<int>{1, 2, 4, 8, 16, 30, 30, 30}));
  pause.Reset();
  EXPECT_EQ(pause.Next(), 1);
  EXPECT_EQ(pause.Next(), 2);
}

}  // namespace
}  // namespace nevo
