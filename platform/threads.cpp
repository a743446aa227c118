// Worker threads on small stacks that leave the program's signals to the
// main thread.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"
#include "console_state.h"

namespace kaltex {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's checks make every frame several times larger.
constexpr size_t kStackBytes = 4 * WORKER_STACK_BYTES;
#else
constexpr size_t kStackBytes = WORKER_STACK_BYTES;
#endif

// Under an address-space limit a worker's stack takes at most a quarter of
// the room left, so that the work has the rest: more threads would only
// make them fail.
bool RoomForAnotherStack() { return kStackBytes <= AddressSpaceLeft() / 4; }

}  // namespace

struct WorkerThread::State {
  std::function<void()> work;
  std::exception_ptr error;
  pthread_t id;
  // The thread's stack, with a guard page below it, mapped here and unmapped
  // when the thread has been joined: the system's threads would keep the
  // stacks of ended threads for later ones, room a run short of address
  // space needs back.
  void* stack = nullptr;
  size_t stackBytes = 0;
};

namespace {

// Every worker thread begins here: nothing the work throws goes past it.
void* Entry(void* argument) {
  auto* state = static_cast<WorkerThread::State*>(argument);
  try {
    state->work();
  } catch (...) {
    state->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

WorkerThread::WorkerThread(WorkerThread&& other) noexcept : state_(other.state_) {
  other.state_ = nullptr;
}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  if (this != &other) {
    Join();
    state_ = other.state_;
    other.state_ = nullptr;
  }
  return *this;
}

bool WorkerThread::Start(std::function<void()> work) noexcept {
  Join();
  if (!RoomForAnotherStack()) return false;
  State* state = new (std::nothrow) State;
  if (state == nullptr) return false;
  try {
    state->work = std::move(work);
  } catch (...) {
    delete state;
    return false;
  }
  const size_t guard = size_t(sysconf(_SC_PAGESIZE));
  state->stackBytes = guard + kStackBytes;
  state->stack = mmap(nullptr, state->stackBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (state->stack == MAP_FAILED) {
    delete state;
    return false;
  }
  const auto release = [state] {
    munmap(state->stack, state->stackBytes);
    delete state;
  };
  pthread_attr_t attributes;
  if (mprotect(state->stack, guard, PROT_NONE) != 0 || pthread_attr_init(&attributes) != 0) {
    release();
    return false;
  }
  pthread_attr_setstack(&attributes, static_cast<char*>(state->stack) + guard, kStackBytes);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int signal : TERMINATING_SIGNALS) sigaddset(&blocked, signal);
  for (int signal : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&blocked, signal);
  // The new thread takes the mask it was started with; this thread's own
  // comes back at once.
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  const int started = pthread_create(&state->id, &attributes, Entry, state);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    release();
    return false;
  }
  state_ = state;
  return true;
}

std::exception_ptr WorkerThread::Join() noexcept {
  if (state_ == nullptr) return nullptr;
  pthread_join(state_->id, nullptr);
  std::exception_ptr error = std::move(state_->error);
  munmap(state_->stack, state_->stackBytes);
  delete state_;
  state_ = nullptr;
  return error;
}

unsigned ProcessorCount() {
  // The processors this process may run on (taskset, a container's share),
  // not merely those the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

}  // namespace kaltex
