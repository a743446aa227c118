// Worker threads that leave the program's signals to the main thread.
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/platform.h"

namespace kaltex {

std::thread StartWorkerThread(std::function<void()> work) {
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH,
                     SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&blocked, signal);
  }
  // The new thread takes the mask it was started with; this thread's own
  // comes back at once.
  pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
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
