// Shared libraries loaded while the program runs.
#include <dlfcn.h>

#include "platform/platform.h"

namespace kaltex {

void* OpenSharedLibrary(const std::string& name, std::string& why) {
  // Functions are bound on first call, as for the libraries the program is
  // linked with; the library stays loaded until the program ends.
  void* library = dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* text = dlerror();
    why = text != nullptr ? text : name + ": cannot be loaded";
  }
  return library;
}

void* SharedLibrarySymbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
  return dlsym(library, name);
}

}  // namespace kaltex
