// Memory for large buffers, in large pages where the system has them.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace kaltex {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Below this, ordinary memory: a partly used large page would be waste.
constexpr size_t kLargeBlock = size_t{4} << 20;

}  // namespace

void* AllocateBufferMemory(size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  void* memory = nullptr;
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  if (posix_memalign(&memory, kLargePage, rounded) != 0) throw std::bad_alloc();
  // Only a wish: without large pages the block works the same.
  madvise(memory, rounded, MADV_HUGEPAGE);
  return memory;
}

void FreeBufferMemory(void* memory, size_t bytes) {
  if (bytes < kLargeBlock) {
    ::operator delete(memory);
  } else {
    std::free(memory);
  }
}

void KeepFreedMemory() {
  // Blocks below 32 MiB come from the heap, whose free top is given back
  // only beyond 128 MiB.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

void ShareHeapUnderMemoryLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, 1);
  }
}

}  // namespace kaltex
