// SPDX-License-Identifier: GPL-3.0-or-later
// A file for the program's own use that no folder shows and that is gone
// when it is closed, which can still be opened by a path while it is open.
#pragma once

#include <string>

namespace nevo::platform {

// Open for reading and writing: in memory where the system makes such
// files (Linux, under name), else without a name in folder (POSIX), or on
// Windows a hidden temporary file in folder deleted at its last close. -1
// with errno set when none can be made.
[[nodiscard]] int OpenScratchFile(const char* name, const std::string& folder);
// The path that opens the scratch file fd while it is open
// (/proc/self/fd/N on Linux); empty when there is none.
[[nodiscard]] std::string ScratchFilePath(int fd);

}  // namespace nevo::platform
