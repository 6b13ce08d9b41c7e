// SPDX-License-Identifier: GPL-3.0-or-later
// A shared library loaded when it is first needed, rather than by the system
// at every start: a client library that brings dozens of others with it
// would otherwise slow down every run that never uses it.
#pragma once

#include <string>

namespace nevo::platform {

// Loads the library by its file name ("libpq.so.5"); the handle stays until
// the process ends. Null when it cannot be loaded:
// error then says why, as the system put it.
[[nodiscard]] void* LoadSharedLibrary(const char* name, std::string& error);
// The address of a function of a loaded library, or null.
[[nodiscard]] void* SharedLibrarySymbol(void* library, const char* name);

// Sets function to the library's function of that name; complete becomes
// false when the library has none.
template <typename Function>
void FindFunction(void* library, const char* name, Function& function, bool& complete) {
  function = reinterpret_cast<Function>(SharedLibrarySymbol(library, name));
  complete = complete && function != nullptr;
}

}  // namespace nevo::platform
