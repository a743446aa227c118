// State shared by the console's output, key and terminal files
// (platform-internal).
#pragma once
#include <signal.h>

#include <string>

namespace kaltex {

struct ConsoleState {
  bool initialized = false;
  bool outputTerminal = false;  // stdout is a terminal
  bool cursorMoves = false;     // stdout is a terminal that takes cursor moves (TERM not "dumb")
  bool inputTerminal = false;   // stdin is a terminal
  bool utf8 = false;            // the locale's character set is UTF-8
  int row = 1;                  // lines printed + 1, or the screen row after a query
  bool rowFromScreen = false;   // row holds a real screen row
  bool cursorKnown = false;     // a query result still holds (nothing moved since)
  unsigned scrolls = 0;         // lines the screen scrolled (rows from the screen only)
};

extern ConsoleState g_console;

// Read from signal handlers, hence sig_atomic_t: a colour was set on
// standard output, on standard error.
extern volatile sig_atomic_t g_colorUsed;
extern volatile sig_atomic_t g_errorColorUsed;
// Bytes were written to standard output, to standard error, since their last
// line break: a line is begun there.
extern volatile sig_atomic_t g_outputLineOpen;
extern volatile sig_atomic_t g_errorLineOpen;

// Terminal mode (console_terminal.cpp).  Key mode is held while at least one
// key wait is open; RestoreTerminalMode ends every wait.
void EnterKeyMode();
void LeaveKeyMode();
void RestoreTerminalMode();
unsigned ResizeCount();  // window size changes seen so far
// The signals that end a program by default (besides crashes, SIGKILL and
// SIGSTOP): caught on the main thread, blocked in worker threads.
constexpr int TERMINATING_SIGNALS[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGPIPE, SIGALRM,
                                       SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
void InstallSignalHandlers();
int TerminalRows();  // 0 when unknown

// Keys (console_keys.cpp).
void PumpKeys();
// Writes the query and waits a short while for the reply; false without one.
bool QueryCursorPosition(int& row, int& column);

// Each standard descriptor the program was started without, opened on
// /dev/null (descriptors.cpp).
void OpenStandardDescriptors();
// In a terminal the real cursor (asked with ESC[6n; a terminal that does not
// answer within a short time is not asked again), otherwise tracked values.
int CursorRow();
int CursorColumn();

// Output (console.cpp).
// Async-signal-safe: the whole of count bytes, or as much as the file takes.
void WriteAll(int fd, const char* bytes, size_t count);
// Writes out what both streams hold (a begun line too).
void FlushOutput();
// Async-signal-safe: the default colour back on each stream that was given
// another one.
void ResetColorsForExit();

}  // namespace kaltex
