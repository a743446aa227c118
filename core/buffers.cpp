// Memory for large buffers, aligned to large pages.
#include <cstdlib>
#include <new>

#include "core/core.h"

namespace kaltex {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Below this, ordinary memory: a partly used large page would be waste.
constexpr size_t kLargeBlock = size_t{4} << 20;

LargeBlocks g_blocks;

size_t Rounded(size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

void SetLargeBlocks(const LargeBlocks& blocks) { g_blocks = blocks; }

void* AllocateBufferMemory(size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const size_t rounded = Rounded(bytes);
  void* memory = g_blocks.map != nullptr ? g_blocks.map(rounded)
                                         : std::aligned_alloc(kLargePage, rounded);
  if (memory == nullptr) throw std::bad_alloc();
  // Only a wish: without large pages the block works the same.
  if (g_blocks.advise != nullptr) g_blocks.advise(memory, rounded);
  return memory;
}

void FreeBufferMemory(void* memory, size_t bytes) {
  if (bytes < kLargeBlock) {
    ::operator delete(memory);
  } else if (g_blocks.unmap != nullptr) {
    g_blocks.unmap(memory, Rounded(bytes));
  } else {
    std::free(memory);
  }
}

}  // namespace kaltex
