// Fixed table of temporary files, readable from a signal handler.
#include "temp_registry.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kaltex {

namespace {

constexpr int TEMP_SLOTS = 256;
constexpr size_t TEMP_PATH_BYTES = 4096;

struct TempSlot {
  volatile sig_atomic_t used;
  char path[TEMP_PATH_BYTES];
};

TempSlot g_slots[TEMP_SLOTS];

}  // namespace

bool RegisterTemporaryFile(const char* path, int& slot) {
  size_t length = std::strlen(path);
  if (length >= TEMP_PATH_BYTES) return false;
  for (int i = 0; i < TEMP_SLOTS; ++i) {
    if (g_slots[i].used) continue;
    std::memcpy(g_slots[i].path, path, length + 1);
    // The path is complete before the slot is marked, so a handler never sees
    // a half-written name.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_slots[i].used = 1;
    slot = i;
    return true;
  }
  return false;
}

void ForgetTemporaryFile(int slot) {
  if (slot >= 0 && slot < TEMP_SLOTS) g_slots[slot].used = 0;
}

void RemoveRegisteredTemporaryFiles() {
  for (int i = 0; i < TEMP_SLOTS; ++i) {
    if (g_slots[i].used) unlink(g_slots[i].path);
  }
}

}  // namespace kaltex
