// SPDX-License-Identifier: GPL-3.0-or-later
// A lock on a folder that one holder at a time has, for as long as it
// holds it (or lives), whichever of its threads works. It keeps nothing
// else from the folder: its files are read, written and renamed as ever.
#pragma once

#include <string>

namespace nevo::platform {

enum class FolderLockFault { kNone, kCannotOpen, kHeldElsewhere, kCannotLock };

// A number that holds the lock until UnlockFolder (POSIX: the open folder,
// locked with flock; Windows: a mutex named after the folder's identity), or -1 with fault
// and error (the errno) saying why not.
[[nodiscard]] int LockFolder(const std::string& folder, FolderLockFault& fault, int& error);
void UnlockFolder(int lock);

}  // namespace nevo::platform
