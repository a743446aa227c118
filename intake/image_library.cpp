// Loading the image library on first use.
#include "image_library.h"

#include <mutex>

#include "intake/intake.h"

namespace kaltex {
namespace {

// The library reports its own problems through this hook; the program
// reports ": unable to read!" itself, so the library's chatter is dropped.
void SwallowLibraryMessage(FREE_IMAGE_FORMAT, const char*) {}

bool Resolve(ImageLibrary& library, std::string& why) {
  std::string system;
  void* handle = OpenSharedLibrary(KALTEX_IMAGE_LIBRARY_FILE, system);
  if (handle == nullptr) {
    why = "the image library cannot be loaded: " + system;
    return false;
  }
#define KALTEX_RESOLVE(name)                                                         \
  library.name = reinterpret_cast<decltype(library.name)>(                           \
      SharedLibrarySymbol(handle, "FreeImage_" #name));                              \
  if (library.name == nullptr) {                                                     \
    why = "the image library " KALTEX_IMAGE_LIBRARY_FILE " has no FreeImage_" #name; \
    return false;                                                                    \
  }
  KALTEX_IMAGE_LIBRARY_FUNCTIONS(KALTEX_RESOLVE)
#undef KALTEX_RESOLVE
  library.SetOutputMessage(SwallowLibraryMessage);
  return true;
}

struct Loaded {
  bool ok = false;
  ImageLibrary library;
  std::string why;
};

}  // namespace

const ImageLibrary* LoadImageLibrary(std::string& why) {
  static std::once_flag once;
  static Loaded loaded;
  std::call_once(once, [] {
    Loaded made;
    made.ok = Resolve(made.library, made.why);
    loaded = made;
  });
  if (loaded.ok) return &loaded.library;
  why = loaded.why;
  return nullptr;
}

}  // namespace kaltex
