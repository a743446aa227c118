// Memory for large buffers, aligned to large pages.
#include <atomic>
#include <cstdlib>
#include <new>

#include "core/core.h"

namespace kaltex {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;
// Below this, ordinary memory: a partly used large page would be waste.
constexpr size_t kLargeBlock = size_t{4} << 20;

std::atomic<LargePageAdvice> g_advice{nullptr};

}  // namespace

void SetLargePageAdvice(LargePageAdvice advice) { g_advice.store(advice); }

void* AllocateBufferMemory(size_t bytes) {
  if (bytes < kLargeBlock) return ::operator new(bytes);
  const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* memory = std::aligned_alloc(kLargePage, rounded);
  if (memory == nullptr) throw std::bad_alloc();
  // Only a wish: without large pages the block works the same.
  if (const LargePageAdvice advice = g_advice.load()) advice(memory, rounded);
  return memory;
}

void FreeBufferMemory(void* memory, size_t bytes) {
  if (bytes < kLargeBlock) {
    ::operator delete(memory);
  } else {
    std::free(memory);
  }
}

}  // namespace kaltex
