// Fixed table of temporary files, readable from a signal handler.
#include "temp_registry.h"

#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kaltex {

namespace {

constexpr int TEMP_SLOTS = 256;
constexpr size_t TEMP_PATH_BYTES = 4096;

// A slot is free, being filled, holds the path of a file to remove, or is
// being read by the handler that ends the program.  Slots are claimed and
// freed from any thread; the states are lock-free atomics, so that a signal
// handler may read them too.  The handler takes a slot (HELD to ENDING)
// before it reads the path, so that no thread frees the slot and fills it
// with another path while it reads; a thread that finds its slot taken so
// waits for the end, which is near.
enum SlotState : int { FREE = 0, FILLING = 1, HELD = 2, ENDING = 3 };

// Frees a slot unless the handler has taken it.
template <typename Slot>
void Free(Slot& slot) {
  int expected = HELD;
  if (!slot.state.compare_exchange_strong(expected, FREE)) {
    for (;;) pause();
  }
}

// Takes a held slot for the handler; false when it holds nothing.
template <typename Slot>
bool TakeForEnd(Slot& slot) {
  int expected = HELD;
  return slot.state.compare_exchange_strong(expected, ENDING);
}

struct TempSlot {
  std::atomic<int> state;
  char path[TEMP_PATH_BYTES];
};
static_assert(std::atomic<int>::is_always_lock_free, "signal handlers need lock-free slots");

TempSlot g_slots[TEMP_SLOTS];

}  // namespace

bool RegisterTemporaryFile(const char* path, int& slot) {
  size_t length = std::strlen(path);
  if (length >= TEMP_PATH_BYTES) return false;
  for (int i = 0; i < TEMP_SLOTS; ++i) {
    int expected = FREE;
    if (!g_slots[i].state.compare_exchange_strong(expected, FILLING)) continue;
    std::memcpy(g_slots[i].path, path, length + 1);
    // The path is complete before the slot is marked, so a handler never sees
    // a half-written name.
    g_slots[i].state.store(HELD);
    slot = i;
    return true;
  }
  return false;
}

void ForgetTemporaryFile(int slot) {
  if (slot >= 0 && slot < TEMP_SLOTS) Free(g_slots[slot]);
}

void RemoveRegisteredTemporaryFiles() {
  for (int i = 0; i < TEMP_SLOTS; ++i) {
    if (TakeForEnd(g_slots[i])) unlink(g_slots[i].path);
  }
}

namespace {

// One pair at a time for each writer, with room to spare.
constexpr int PAIR_SLOTS = 32;

struct PairSlot {
  std::atomic<int> state;
  char paths[4][TEMP_PATH_BYTES];  // first temporary, first target, second ...
};

PairSlot g_pairs[PAIR_SLOTS];
std::atomic<bool> g_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need a lock-free flag");

}  // namespace

PairRegistration RegisterRenamePair(const char* firstTemp, const char* firstTarget,
                                    const char* secondTemp, const char* secondTarget, int& slot) {
  const char* paths[4] = {firstTemp, firstTarget, secondTemp, secondTarget};
  for (const char* path : paths) {
    if (std::strlen(path) >= TEMP_PATH_BYTES) return PairRegistration::Unguarded;
  }
  for (int i = 0; i < PAIR_SLOTS; ++i) {
    int expected = FREE;
    if (!g_pairs[i].state.compare_exchange_strong(expected, FILLING)) continue;
    for (int p = 0; p < 4; ++p) std::memcpy(g_pairs[i].paths[p], paths[p], std::strlen(paths[p]) + 1);
    g_pairs[i].state.store(HELD);
    slot = i;
    // Both sequentially consistent: either the handler sees this pair, or
    // this thread sees that the program is ending (or both).
    return g_ending.load() ? PairRegistration::Ending : PairRegistration::Registered;
  }
  return PairRegistration::Unguarded;
}

void ForgetRenamePair(int slot) {
  if (slot >= 0 && slot < PAIR_SLOTS) Free(g_pairs[slot]);
}

void FinishRegisteredRenamePairs() {
  g_ending.store(true);
  for (int i = 0; i < PAIR_SLOTS; ++i) {
    if (!TakeForEnd(g_pairs[i])) continue;
    // A file renamed already is not there any more: its rename fails.
    rename(g_pairs[i].paths[0], g_pairs[i].paths[1]);
    rename(g_pairs[i].paths[2], g_pairs[i].paths[3]);
  }
}

}  // namespace kaltex
