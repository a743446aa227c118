// Key input: a ring of queued keys fed from standard input without blocking,
// terminal escape sequences turned into 255 + a PC scan code, and the reply
// to a cursor position query.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "console_state.h"

namespace kaltex {

namespace {

constexpr int RING_SLOTS = 512;     // one slot always free: 511 keys at most
constexpr int SPECIAL = 256;        // key values from 256 up: 255 + (value - 256)
constexpr int ESCAPE_WAIT_MS = 30;  // how long a lone ESC waits for the rest
constexpr int REPLY_WAIT_MS = 300;  // how long a cursor query waits for the reply

int g_ring[RING_SLOTS];
int g_head = 0;  // oldest key
int g_tail = 0;  // next free slot
std::string g_pending;    // terminal bytes not yet decoded
bool g_inputEnded = false;
bool g_replySeen = false;
int g_replyRow = 0, g_replyColumn = 0;
bool g_queryAnswered = true;  // false after a query went unanswered

void PushKey(int key) {
  g_ring[g_tail] = key;
  g_tail = (g_tail + 1) % RING_SLOTS;
  if (g_tail == g_head) g_head = (g_head + 1) % RING_SLOTS;  // the oldest is pushed out
}

bool QueueEmpty() { return g_head == g_tail; }

// Waits up to timeoutMs for input; true when a read will not block.
bool InputReady(int timeoutMs) {
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  int ready = poll(&pfd, 1, timeoutMs);
  if (ready < 0) return false;
  if (ready > 0 && (pfd.revents & POLLNVAL)) {
    g_inputEnded = true;
    return false;
  }
  return ready > 0;
}

// Reads every byte available now; false when nothing came.
bool ReadAvailable(std::string& into) {
  bool any = false;
  char buffer[4096];
  // Bounded, so that an endless input (a device) cannot hold the program.
  for (int chunk = 0; chunk < 16 && !g_inputEnded && InputReady(0); ++chunk) {
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      g_inputEnded = true;
      break;
    }
    into.append(buffer, static_cast<size_t>(n));
    any = true;
  }
  return any;
}

int ScanCodeForTilde(int number) {
  switch (number) {
    case 1: case 7: return 71;   // home
    case 2: return 82;           // insert
    case 3: return 83;           // delete
    case 4: case 8: return 79;   // end
    case 5: return 73;           // page up
    case 6: return 81;           // page down
    case 11: case 12: case 13: case 14: case 15: return 59 + number - 11;  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return 64 + number - 17;  // F6-F10
    case 23: return 133;         // F11
    case 24: return 134;         // F12
    default: return 0;
  }
}

int ScanCodeForLetter(char letter) {
  switch (letter) {
    case 'A': return 72;  // up
    case 'B': return 80;  // down
    case 'C': return 77;  // right
    case 'D': return 75;  // left
    case 'H': return 71;  // home
    case 'F': return 79;  // end
    case 'P': return 59;  // F1
    case 'Q': return 60;  // F2
    case 'R': return 61;  // F3
    case 'S': return 62;  // F4
    default: return 0;
  }
}

enum class Sequence { Incomplete, Done };

// Decodes the escape sequence at the start of g_pending (which begins with
// ESC and has at least two bytes).  Sets length to the bytes it spans and
// code to the scan code (0: no key).
Sequence DecodeEscape(size_t& length, int& code) {
  const std::string& s = g_pending;
  code = 0;
  char kind = s[1];
  if (kind == '[' && s.size() >= 3 && s[2] == '[') {  // Linux console F1-F5
    if (s.size() < 4) return Sequence::Incomplete;
    length = 4;
    if (s[3] >= 'A' && s[3] <= 'E') code = 59 + (s[3] - 'A');
    return Sequence::Done;
  }
  size_t i = 2;
  int params[2] = {0, 0};
  int count = 0;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
    if (s[i] == ';') {
      ++count;
    } else if (count < 2 && params[count] < 100000) {
      params[count] = params[count] * 10 + (s[i] - '0');
    }
    ++i;
  }
  if (i >= s.size()) return Sequence::Incomplete;
  length = i + 1;
  char final = s[i];
  if (kind == '[' && final == 'R' && count == 1) {  // cursor position report
    g_replySeen = true;
    g_queryAnswered = true;
    g_replyRow = params[0];
    g_replyColumn = params[1];
    return Sequence::Done;
  }
  code = final == '~' ? ScanCodeForTilde(params[0]) : ScanCodeForLetter(final);
  return Sequence::Done;
}

bool LooksLikeSequenceStart(char c) { return c == '[' || c == 'O'; }

// Turns the decodable front of g_pending into keys; stops at an unfinished
// escape sequence.  With flushEscape, an unfinished sequence is a lone ESC.
void DecodePending(bool flushEscape) {
  size_t start = 0;
  while (start < g_pending.size()) {
    unsigned char byte = static_cast<unsigned char>(g_pending[start]);
    if (byte != 27) {
      PushKey(byte);
      ++start;
      continue;
    }
    g_pending.erase(0, start);
    start = 0;
    size_t length = 0;
    int code = 0;
    bool complete = g_pending.size() >= 2 && LooksLikeSequenceStart(g_pending[1]) &&
                    DecodeEscape(length, code) == Sequence::Done;
    if (complete && length <= 64) {
      if (code) PushKey(SPECIAL + code);
      start = length;
    } else if (g_pending.size() >= 2 && !LooksLikeSequenceStart(g_pending[1])) {
      PushKey(27);  // ESC followed by an ordinary key
      start = 1;
    } else if (flushEscape || g_pending.size() > 64) {
      PushKey(27);
      start = 1;
    } else {
      return;  // wait for the rest of the sequence
    }
  }
  g_pending.clear();
}

void PumpTerminal() {
  ReadAvailable(g_pending);
  DecodePending(false);
  // An unfinished sequence gets a short while to complete; then it is a lone
  // ESC followed by ordinary keys.
  while (!g_pending.empty()) {
    if (!InputReady(ESCAPE_WAIT_MS) || !ReadAvailable(g_pending)) {
      DecodePending(true);
      break;
    }
    DecodePending(false);
  }
}

void PumpPlain() {
  std::string bytes;
  ReadAvailable(bytes);
  for (unsigned char byte : bytes) PushKey(byte);
}

}  // namespace

void PumpKeys() {
  if (g_inputEnded) return;
  if (g_console.inputTerminal) {
    PumpTerminal();
  } else {
    PumpPlain();
  }
}

bool QueryCursorPosition(int& row, int& column) {
  if (!g_console.outputTerminal || !g_console.inputTerminal || !g_queryAnswered) return false;
  KeyWait keys;  // the reply is read as keys, without echo
  FlushOutput();
  PumpKeys();  // keys typed earlier go to the queue first
  g_replySeen = false;
  const char query[] = "\x1b[6n";
  if (write(STDOUT_FILENO, query, sizeof query - 1) != sizeof query - 1) return false;
  double deadline = MonotonicSeconds() + REPLY_WAIT_MS / 1000.0;
  while (!g_replySeen && !g_inputEnded) {
    double left = deadline - MonotonicSeconds();
    if (left <= 0) break;
    if (InputReady(static_cast<int>(left * 1000) + 1)) PumpKeys();
  }
  if (!g_replySeen || g_replyRow < 1 || g_replyColumn < 1) {
    // A terminal that does not answer is not asked again, unless a late
    // reply shows up.
    g_queryAnswered = false;
    return false;
  }
  row = g_replyRow;
  column = g_replyColumn;
  return true;
}

std::string PollKey() {
  KeyWait keys;
  PumpKeys();
  if (QueueEmpty()) return "";
  int key = g_ring[g_head];
  g_head = (g_head + 1) % RING_SLOTS;
  if (key < SPECIAL) return std::string(1, static_cast<char>(key));
  return std::string{static_cast<char>(255), static_cast<char>(key - SPECIAL)};
}

void WaitForKey() {
  KeyWait keys;
  FlushOutput();
  for (;;) {
    PumpKeys();
    if (!QueueEmpty() || g_inputEnded) return;
    InputReady(50);
  }
}

bool KeyInputEnded() {
  PumpKeys();
  return g_inputEnded && QueueEmpty();
}

}  // namespace kaltex
