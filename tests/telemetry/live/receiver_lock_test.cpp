// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/live/receiver_lock.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace nevo {
namespace {

// One receiver per folder: a second is refused until the first lets go,
// and a folder that is not there says so.
TEST(ReceiverLock, OneReceiverPerFolder) {
  const test::TempDir dir;
  ReceiverLock first;
  ASSERT_FALSE(first.Take(dir.path().string()));
  ReceiverLock second;
  const std::optional<Problem> refused = second.Take(dir.path().string());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->text,
            "another receiver adds to the station logs of this folder already; one receiver per folder, so that no "
            "frame is written twice");
  EXPECT_EQ(refused->file, dir.path().string());
  ReceiverLock moved = std::move(first);
  EXPECT_TRUE(second.Take(dir.path().string())) << "a moved lock is still held";
  moved.Release();
  EXPECT_FALSE(second.Take(dir.path().string()));
  EXPECT_EQ(ReceiverLock().Take(dir / "none")->text, "the folder cannot be opened: No such file or directory");
}

}  // namespace
}  // namespace nevo
