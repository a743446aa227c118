// Loading the image library while the program goes on with its own work.
#include "image_library.h"

#include <condition_variable>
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
#define KALTEX_RESOLVE(name)                                                                \
  library.name = reinterpret_cast<decltype(library.name)>(                                  \
      SharedLibrarySymbol(handle, "FreeImage_" #name));                                     \
  if (library.name == nullptr) {                                                            \
    why = std::string("the image library " KALTEX_IMAGE_LIBRARY_FILE " has no FreeImage_") + \
          #name;                                                                            \
    return false;                                                                           \
  }
  KALTEX_IMAGE_LIBRARY_FUNCTIONS(KALTEX_RESOLVE)
#undef KALTEX_RESOLVE
  library.SetOutputMessage(SwallowLibraryMessage);
  return true;
}

enum class LoadState { NotBegun, Loading, Loaded, Failed };

struct Loader {
  std::mutex mutex;
  std::condition_variable ended;
  LoadState state = LoadState::NotBegun;
  ImageLibrary library;
  std::string why;
  WorkerThread thread;  // the load begun ahead, joined at the latest at exit

  // Loads on the calling thread; the state is Loading meanwhile.
  void Load() noexcept {
    ImageLibrary made;
    std::string failure;
    bool loaded = false;
    try {
      loaded = Resolve(made, failure);
    } catch (...) {
      failure = "the image library cannot be loaded: out of memory";
    }
    std::lock_guard<std::mutex> hold(mutex);
    library = made;
    why = failure;
    state = loaded ? LoadState::Loaded : LoadState::Failed;
    ended.notify_all();
  }
};

Loader& TheLoader() {
  static Loader loader;
  return loader;
}

}  // namespace

void StartLoadingImageLibrary() {
  Loader& loader = TheLoader();
  {
    std::lock_guard<std::mutex> hold(loader.mutex);
    if (loader.state != LoadState::NotBegun) return;
    loader.state = LoadState::Loading;
  }
  if (loader.thread.Start([&loader] { loader.Load(); })) return;
  // No thread to be had: the first image that needs the library loads it.
  std::lock_guard<std::mutex> hold(loader.mutex);
  loader.state = LoadState::NotBegun;
}

const ImageLibrary* LoadImageLibrary(std::string& why) {
  Loader& loader = TheLoader();
  std::unique_lock<std::mutex> lock(loader.mutex);
  if (loader.state == LoadState::NotBegun) {
    loader.state = LoadState::Loading;
    lock.unlock();
    loader.Load();
    lock.lock();
  }
  loader.ended.wait(lock, [&] {
    return loader.state == LoadState::Loaded || loader.state == LoadState::Failed;
  });
  if (loader.state == LoadState::Loaded) return &loader.library;
  why = loader.why;
  return nullptr;
}

}  // namespace kaltex
