// Terminal mode for key input and the signal handlers that put the terminal
// back and remove temporary files on every way out.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console_state.h"
#include "temp_registry.h"

namespace kaltex {

namespace {

termios g_savedMode;
volatile sig_atomic_t g_modeChanged = 0;  // g_savedMode must be put back
volatile sig_atomic_t g_keyDepth = 0;     // open key waits
volatile sig_atomic_t g_resizes = 0;      // SIGWINCH seen

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Async-signal-safe.  Sets the terminal's mode with SIGTTOU held back, so that
// a program that went to the background in the meantime is never stopped by
// it; a background program leaves the terminal alone altogether, since the
// shell has taken it back.
void SetTerminalMode(const termios& mode) {
  if (!InForeground()) return;
  sigset_t ttou, previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// Async-signal-safe: the terminal back as it was before the key wait.
void PutModeBack() {
  if (!g_modeChanged) return;
  SetTerminalMode(g_savedMode);
  g_modeChanged = 0;
}

// Async-signal-safe: notes the terminal's mode and switches it to key mode
// (no line editing, no echo), when the program has the terminal.
void TakeKeyMode() {
  if (g_modeChanged || !g_console.inputTerminal || !InForeground()) return;
  if (tcgetattr(STDIN_FILENO, &g_savedMode) != 0) return;
  termios mode = g_savedMode;
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  g_modeChanged = 1;
  SetTerminalMode(mode);
}

// Async-signal-safe: what every way out must undo.  The temporary files go
// first: writing to the terminal may block.
void UndoOnExit() {
  FinishRegisteredRenamePairs();
  RemoveRegisteredTemporaryFiles();
  PutModeBack();
  ResetColorsForExit();
}

// Async-signal-safe: a line break where a line was begun, then
// "Interrupted." on standard error.
void SayInterrupted() {
  if (g_outputLineOpen) WriteAll(STDOUT_FILENO, "\n", 1);
  const char text[] = "Interrupted.\n";
  WriteAll(STDERR_FILENO, text, sizeof text - 1);
}

// Every signal that ends a program unless it is handled: the program removes
// its temporary files and puts the terminal back first, then ends with
// 128 + the signal's number.
void OnTerminate(int signal, siginfo_t* info, void*) {
  // A file that grew past the file-size limit: the system's own signal to the
  // writing thread, whose write then fails (EFBIG) and is reported as such.
  if (signal == SIGXFSZ && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid()) {
    return;
  }
  UndoOnExit();
  if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) SayInterrupted();
  _exit(128 + signal);
}

// A crash: undo, then let the default action (core dump) happen.
void OnCrash(int signal) {
  UndoOnExit();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Ctrl-Z: the terminal goes back to its own mode while the program is stopped
// and to key mode when it runs in the foreground again during a key wait.
void OnStop(int) {
  PutModeBack();
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

void OnContinue(int) {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  if (g_keyDepth > 0) TakeKeyMode();
}

void OnResize(int) { g_resizes = g_resizes + 1; }

void Handle(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal, &action, nullptr);
}

// A signal that the program was started with ignored (nohup, a background
// job) stays ignored.
bool Ignored(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void EnterKeyMode() {
  g_keyDepth = g_keyDepth + 1;
  if (g_keyDepth == 1) TakeKeyMode();
}

void LeaveKeyMode() {
  if (g_keyDepth <= 0) return;
  g_keyDepth = g_keyDepth - 1;
  if (g_keyDepth == 0) PutModeBack();
}

void RestoreTerminalMode() {
  g_keyDepth = 0;
  PutModeBack();
}

unsigned ResizeCount() { return static_cast<unsigned>(g_resizes); }

void InstallSignalHandlers() {
  for (int signal : TERMINATING_SIGNALS) {
    if (Ignored(signal)) continue;
    // Every other signal waits while the handler runs: a closed pipe met
    // while saying "Interrupted." cannot change the exit code.
    struct sigaction action {};
    action.sa_sigaction = OnTerminate;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    sigaction(signal, &action, nullptr);
  }
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(signal, OnCrash, 0);
  if (g_console.inputTerminal) {
    Handle(SIGTSTP, OnStop, 0);
    Handle(SIGCONT, OnContinue, SA_RESTART);
  }
  if (g_console.outputTerminal) Handle(SIGWINCH, OnResize, SA_RESTART);
}

int TerminalRows() {
  winsize size {};
  if (!g_console.outputTerminal || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

}  // namespace kaltex
