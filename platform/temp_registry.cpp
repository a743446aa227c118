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

// A slot is free, being filled, or holds the path of a file to remove.
// Slots are claimed and freed from any thread; the states are lock-free
// atomics, so that a signal handler may read them too.
enum SlotState : int { FREE = 0, FILLING = 1, HELD = 2 };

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
  if (slot >= 0 && slot < TEMP_SLOTS) g_slots[slot].state.store(FREE);
}

void RemoveRegisteredTemporaryFiles() {
  for (int i = 0; i < TEMP_SLOTS; ++i) {
    if (g_slots[i].state.load() == HELD) unlink(g_slots[i].path);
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

}  // namespace

bool RegisterRenamePair(const char* firstTemp, const char* firstTarget, const char* secondTemp,
                        const char* secondTarget, int& slot) {
  const char* paths[4] = {firstTemp, firstTarget, secondTemp, secondTarget};
  for (const char* path : paths) {
    if (std::strlen(path) >= TEMP_PATH_BYTES) return false;
  }
  for (int i = 0; i < PAIR_SLOTS; ++i) {
    int expected = FREE;
    if (!g_pairs[i].state.compare_exchange_strong(expected, FILLING)) continue;
    for (int p = 0; p < 4; ++p) std::memcpy(g_pairs[i].paths[p], paths[p], std::strlen(paths[p]) + 1);
    g_pairs[i].state.store(HELD);
    slot = i;
    return true;
  }
  return false;
}

void ForgetRenamePair(int slot) {
  if (slot >= 0 && slot < PAIR_SLOTS) g_pairs[slot].state.store(FREE);
}

void FinishRegisteredRenamePairs() {
  for (int i = 0; i < PAIR_SLOTS; ++i) {
    if (g_pairs[i].state.load() != HELD) continue;
    // A file renamed already is not there any more: its rename fails.
    rename(g_pairs[i].paths[0], g_pairs[i].paths[1]);
    rename(g_pairs[i].paths[2], g_pairs[i].paths[3]);
  }
}

}  // namespace kaltex
