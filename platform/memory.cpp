// The allocator's settings, large pages and the address space left.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/platform.h"

namespace kaltex {
namespace {

void AdviseLargePages(void* memory, size_t bytes) { madvise(memory, bytes, MADV_HUGEPAGE); }

// A block mapped on its own, of exactly its size: under a limit no room is
// spent on aligning it, and unmapping it gives its room back whole.
void* MapBlock(size_t bytes) {
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void UnmapBlock(void* memory, size_t bytes) { munmap(memory, bytes); }

bool UnderAddressSpaceLimit() {
  struct rlimit limit;
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// The address space this process takes now, or 0 when it cannot be told.
uint64_t AddressSpaceInUse() {
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[64];
  const ssize_t length = read(file, text, sizeof text - 1);
  close(file);
  if (length <= 0) return 0;
  text[length] = '\0';
  return std::strtoull(text, nullptr, 10) * uint64_t(sysconf(_SC_PAGESIZE));
}

}  // namespace

void ConfigureMemory() {
  LargeBlocks blocks;
  blocks.advise = AdviseLargePages;
  if (UnderAddressSpaceLimit()) {
    mallopt(M_ARENA_MAX, 1);
    // A large block given up (the colour table, when memory runs short) then
    // leaves no hole in the heap that a larger one cannot use.
    blocks.map = MapBlock;
    blocks.unmap = UnmapBlock;
  }
  SetLargeBlocks(blocks);
}

void KeepFreedMemory() {
  // Under a limit, room given back counts for more than page faults saved.
  if (UnderAddressSpaceLimit()) return;
  // Blocks below 32 MiB come from the heap, whose free top is given back
  // only beyond 128 MiB.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

uint64_t AddressSpaceLeft() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  const uint64_t used = AddressSpaceInUse();
  return used < limit.rlim_cur ? limit.rlim_cur - used : 0;
}

}  // namespace kaltex
