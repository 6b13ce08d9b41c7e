// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/shared_library.h"

#include <windows.h>

// Older headers leave it out; every supported Windows has it.
#ifndef LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
#endif

namespace nevo::platform {

void* LoadSharedLibrary(const char* name, std::string& error) {
  // Only from the system's folders, never from the current folder.
  HMODULE library = ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr) error = std::string(name) + ": error " + std::to_string(::GetLastError());
  return reinterpret_cast<void*>(library);
}

void* SharedLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace nevo::platform
