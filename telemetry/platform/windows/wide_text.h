// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows implementations share: UTF-8 paths as the wide text the
// system's calls take, and the system's error codes as errno values.
#pragma once

#include <string>

namespace nevo::platform {

// text (UTF-8) as UTF-16; a path gets "\\?\" before it where it is too long
// for the system's calls otherwise.
[[nodiscard]] std::wstring WideText(const std::string& text);
[[nodiscard]] std::wstring WidePath(const std::string& path);
[[nodiscard]] std::string Utf8Text(const wchar_t* text);
// The errno value closest to a GetLastError() or WSAGetLastError() code.
[[nodiscard]] int ErrnoOf(unsigned long code);
// Sets errno from GetLastError() and gives -1.
int FailWithLastError();

}  // namespace nevo::platform
