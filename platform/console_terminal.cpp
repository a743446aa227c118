// Terminal mode for key input and the signal handlers that put the terminal
// back and remove temporary files on every way out.
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "console_state.h"
#include "temp_registry.h"

namespace kaltex {

namespace {

termios g_savedMode;
volatile sig_atomic_t g_modeChanged = 0;  // g_savedMode must be put back

const char COLOR_RESET[] = "\x1b[39m";

// Async-signal-safe: what every way out must undo.
void UndoOnExit() {
  if (g_modeChanged) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
  if (g_colorUsed && g_console.outputTerminal) {
    ssize_t ignored = write(STDOUT_FILENO, COLOR_RESET, sizeof COLOR_RESET - 1);
    (void)ignored;
  }
  RemoveRegisteredTemporaryFiles();
}

bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void ApplyKeyMode() {
  termios mode = g_savedMode;
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void OnTerminate(int signal) {
  UndoOnExit();
  _exit(signal == SIGINT ? 130 : 128 + signal);
}

// A crash: undo, then let the default action (core dump) happen.
void OnCrash(int signal) {
  UndoOnExit();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Ctrl-Z: the terminal goes back to its own mode while the program is stopped
// and to key mode when it runs in the foreground again.
void OnStop(int) {
  if (g_modeChanged) tcsetattr(STDIN_FILENO, TCSANOW, &g_savedMode);
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
}

void OnContinue(int) {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  if (g_modeChanged && InForeground()) ApplyKeyMode();
}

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
  if (!g_console.inputTerminal || g_modeChanged) return;
  // A program started in the background leaves the terminal alone.
  if (!InForeground() || tcgetattr(STDIN_FILENO, &g_savedMode) != 0) return;
  g_modeChanged = 1;
  ApplyKeyMode();
}

void RestoreTerminalMode() {
  if (!g_modeChanged) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedMode);
  g_modeChanged = 0;
}

void InstallSignalHandlers() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    if (!Ignored(signal)) Handle(signal, OnTerminate, 0);
  }
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Handle(signal, OnCrash, 0);
  // A file-size limit reached while writing must fail the write (EFBIG), which
  // the writers report, instead of killing the program mid-file.
  std::signal(SIGXFSZ, SIG_IGN);
  if (g_console.inputTerminal) {
    Handle(SIGTSTP, OnStop, 0);
    Handle(SIGCONT, OnContinue, SA_RESTART);
  }
}

int TerminalRows() {
  winsize size {};
  if (!g_console.outputTerminal || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

}  // namespace kaltex
