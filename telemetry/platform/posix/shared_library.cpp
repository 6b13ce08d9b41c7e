// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/platform/shared_library.h"

#include <dlfcn.h>

namespace nevo::platform {

void* LoadSharedLibrary(const char* name, std::string& error) {
  // Every symbol at once: a missing one fails here, not in the middle of a
  // call.
  void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    error = why != nullptr ? why : name;
  }
  return library;
}

void* SharedLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace nevo::platform
