// Loaded ahead of the program (LD_PRELOAD) by the tests: makes allocations
// fail on every thread but the main one, so that what a worker, a writer or
// a table-building helper does when memory runs out is tested for real, at
// a chosen place, which a limit on the address space cannot pick.
//
// KALTEX_FAILING_ALLOC = "bytes" or "bytes,count": allocations of at least
// that many bytes (through malloc, operator new or posix_memalign) fail off
// the main thread, all of them or only the first count.  kaltex has the C++
// runtime linked in, so its operator new is reached only through malloc.
// KALTEX_FAILING_ALLOC_COUNT names a file that gets, when the program ends,
// how many allocations were made to fail: a test can tell that its failures
// happened.
#include <dlfcn.h>
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

struct Rule {
  bool active = false;
  size_t bytes = 0;
  long count = -1;  // -1: every one
};

const Rule& TheRule() {
  static const Rule rule = [] {
    Rule made;
    const char* text = std::getenv("KALTEX_FAILING_ALLOC");
    if (text == nullptr || *text == '\0') return made;
    char* end = nullptr;
    made.active = true;
    made.bytes = std::strtoull(text, &end, 10);
    if (end != nullptr && *end == ',') made.count = std::strtol(end + 1, nullptr, 10);
    return made;
  }();
  return rule;
}

std::atomic<long> tried{0};   // allocations the rule applied to, with a count
std::atomic<long> failed{0};  // allocations made to fail

bool ShouldFail(size_t bytes) {
  const Rule& rule = TheRule();
  if (!rule.active || bytes < rule.bytes) return false;
  if (syscall(SYS_gettid) == getpid()) return false;  // the main thread
  if (rule.count >= 0 && tried.fetch_add(1) >= rule.count) return false;
  failed.fetch_add(1);
  return true;
}

// Writes the count of failures where KALTEX_FAILING_ALLOC_COUNT says, when
// the program ends.
struct CountAtExit {
  ~CountAtExit() {
    const char* path = std::getenv("KALTEX_FAILING_ALLOC_COUNT");
    if (path == nullptr || *path == '\0') return;
    if (FILE* file = std::fopen(path, "w")) {
      std::fprintf(file, "%ld\n", failed.load());
      std::fclose(file);
    }
  }
} countAtExit;

}  // namespace

extern "C" void* __libc_malloc(size_t bytes);

extern "C" void* malloc(size_t bytes) {
  if (ShouldFail(bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(bytes);
}

void* operator new(size_t bytes) {
  if (ShouldFail(bytes)) throw std::bad_alloc();
  void* memory = __libc_malloc(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void* operator new[](size_t bytes) { return ::operator new(bytes); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t) noexcept { std::free(memory); }

extern "C" int posix_memalign(void** memory, size_t alignment, size_t bytes) {
  using Real = int (*)(void**, size_t, size_t);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "posix_memalign"));
  if (ShouldFail(bytes)) return ENOMEM;
  return real(memory, alignment, bytes);
}
