// Key input: a queue of keys fed from standard input without blocking,
// terminal escape sequences turned into 255 + a PC scan code, and the reply
// to a cursor position query.
//
// Every byte read becomes part of a key and every key is kept until it is
// taken, in order: input is read only when the queue has run empty (or
// while a cursor reply is awaited), so the queue never holds more than one
// read's worth and nothing is ever pushed out.  Escape sequences are decoded
// byte by byte, so a sequence of any length is one key whatever the reads
// cut it into.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/platform.h"
#include "console_state.h"

namespace kaltex {

namespace {

constexpr int SPECIAL = 256;        // key values from 256 up: 255 + (value - 256)
constexpr int ESCAPE_WAIT_MS = 30;  // how long a lone ESC waits for the rest
constexpr int REPLY_WAIT_MS = 300;  // how long a cursor query waits for the reply
constexpr int MAX_PARAMETER = 100000;

constexpr unsigned char ESC = 27;
constexpr unsigned char BEL = 7;
constexpr unsigned char CAN = 24;  // cancels a sequence
constexpr unsigned char SUB = 26;  // cancels a sequence

std::deque<uint16_t> g_keys;
bool g_inputEnded = false;
bool g_replySeen = false;
int g_replyRow = 0, g_replyColumn = 0;
bool g_queryAnswered = true;  // false after a query went unanswered

// Where the decoder stands in the terminal's byte stream.
enum class State {
  Ground,        // between keys
  Escape,        // after ESC
  Csi,           // ESC [ ... up to a final byte 0x40-0x7E
  LinuxFunction, // ESC [ [ and one more byte (Linux console F1-F5)
  Ss3,           // ESC O and one more byte
  String,        // ESC ] (OSC), ESC P (DCS), ESC X, ESC ^, ESC _ ... up to BEL or ST
  StringEscape,  // ESC inside a string: "\" ends it (ST)
};

State g_state = State::Ground;
// The numeric parameters of a control sequence: the first two, and how many
// ";" were seen.
int g_params[2] = {0, 0};
int g_separators = 0;
bool g_privateMarker = false;  // "<", "=", ">" or "?" among the parameters
size_t g_sequenceBytes = 0;    // bytes of the sequence so far

void PushKey(int key) { g_keys.push_back(static_cast<uint16_t>(key)); }

// A key without a character: scan code 0 when the sequence is not one the
// program knows.
void PushSpecial(int code) { PushKey(SPECIAL + code); }

bool QueueEmpty() { return g_keys.empty(); }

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

// Reads what is available now, up to 64 KiB; false when nothing came.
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

int ScanCodeForLetter(unsigned char letter) {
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

void StartControlSequence() {
  g_state = State::Csi;
  g_params[0] = g_params[1] = 0;
  g_separators = 0;
  g_privateMarker = false;
  g_sequenceBytes = 2;
}

// A control sequence ended with its final byte: a cursor position reply, or
// one key.
void FinishControlSequence(unsigned char final) {
  g_state = State::Ground;
  if (final == 'R' && g_separators == 1 && !g_privateMarker) {  // cursor position report
    g_replySeen = true;
    g_queryAnswered = true;
    g_replyRow = g_params[0];
    g_replyColumn = g_params[1];
    return;
  }
  if (g_privateMarker) {
    PushSpecial(0);
  } else if (final == '~') {
    PushSpecial(ScanCodeForTilde(g_params[0]));
  } else {
    PushSpecial(ScanCodeForLetter(final));
  }
}

void Decode(unsigned char byte);

// The byte after ESC.
void DecodeAfterEscape(unsigned char byte) {
  switch (byte) {
    case '[': StartControlSequence(); return;
    case 'O': g_state = State::Ss3; return;
    case ']': case 'P': case 'X': case '^': case '_': g_state = State::String; return;
    case ESC: PushKey(ESC); return;  // ESC ESC: the first is a key of its own
    default:
      // ESC followed by an ordinary key (Alt + key): both are keys.
      PushKey(ESC);
      g_state = State::Ground;
      Decode(byte);
      return;
  }
}

void DecodeControlSequence(unsigned char byte) {
  ++g_sequenceBytes;
  if (byte == '[' && g_sequenceBytes == 3) {
    g_state = State::LinuxFunction;
  } else if (byte >= '0' && byte <= '9') {
    if (g_separators < 2 && g_params[g_separators] < MAX_PARAMETER) {
      g_params[g_separators] = g_params[g_separators] * 10 + (byte - '0');
    }
  } else if (byte == ';') {
    ++g_separators;
  } else if (byte >= 0x3A && byte <= 0x3F) {
    g_privateMarker = g_privateMarker || byte != ':';
  } else if (byte >= 0x20 && byte <= 0x2F) {
    // An intermediate byte: part of the sequence.
  } else if (byte >= 0x40 && byte <= 0x7E) {
    FinishControlSequence(byte);
  } else if (byte == ESC) {
    g_state = State::Escape;  // the sequence is cut off by a new one
  } else if (byte == CAN || byte == SUB) {
    g_state = State::Ground;
  }
  // Any other byte (a control character, a byte above 127) is passed over
  // inside the sequence, as terminals do.
}

void Decode(unsigned char byte) {
  switch (g_state) {
    case State::Ground:
      if (byte == ESC) {
        g_state = State::Escape;
      } else {
        PushKey(byte);
      }
      return;
    case State::Escape: DecodeAfterEscape(byte); return;
    case State::Csi: DecodeControlSequence(byte); return;
    case State::LinuxFunction:
      g_state = State::Ground;
      PushSpecial(byte >= 'A' && byte <= 'E' ? 59 + (byte - 'A') : 0);
      return;
    case State::Ss3:
      g_state = State::Ground;
      if (byte >= 0x20 && byte <= 0x7E) {
        PushSpecial(ScanCodeForLetter(byte));
      } else {
        PushSpecial(0);
        Decode(byte);
      }
      return;
    case State::String:
      if (byte == BEL) {
        g_state = State::Ground;
        PushSpecial(0);
      } else if (byte == ESC) {
        g_state = State::StringEscape;
      } else if (byte == CAN || byte == SUB) {
        g_state = State::Ground;
      }
      return;
    case State::StringEscape:
      // ESC "\" is the string terminator; ESC and anything else ends the
      // string and starts a new sequence.
      PushSpecial(0);
      g_state = State::Escape;
      if (byte == '\\') {
        g_state = State::Ground;
      } else {
        DecodeAfterEscape(byte);
      }
      return;
  }
}

void DecodeAll(const std::string& bytes) {
  for (unsigned char byte : bytes) Decode(byte);
}

// At the end of input a lone ESC is a key; an unfinished sequence is none.
void EndOfInput() {
  if (g_state == State::Escape) PushKey(ESC);
  if (g_state == State::StringEscape) PushSpecial(0);
  g_state = State::Ground;
}

void PumpTerminal() {
  std::string bytes;
  ReadAvailable(bytes);
  DecodeAll(bytes);
  // The rest of a sequence that has begun gets a short while to come; a
  // lone ESC after that is the Escape key.  A sequence cut off for longer
  // goes on with the next read: its bytes never become keys.
  while (g_state != State::Ground && !g_inputEnded) {
    bytes.clear();
    if (!InputReady(ESCAPE_WAIT_MS) || !ReadAvailable(bytes)) break;
    DecodeAll(bytes);
  }
  if (g_state == State::Escape && !g_inputEnded) {
    PushKey(ESC);
    g_state = State::Ground;
  }
  if (g_inputEnded) EndOfInput();
}

void PumpPlain() {
  std::string bytes;
  ReadAvailable(bytes);
  for (unsigned char byte : bytes) PushKey(byte);
}

// Reads and decodes what is available, whether or not keys are queued.
void ReadInput() {
  if (g_inputEnded) return;
  if (g_console.inputTerminal) {
    PumpTerminal();
  } else {
    PumpPlain();
  }
}

}  // namespace

void PumpKeys() {
  // Keys still queued are taken first: more input is read once they are gone.
  if (QueueEmpty()) ReadInput();
}

bool QueryCursorPosition(int& row, int& column) {
  if (!g_console.cursorMoves || !g_console.inputTerminal || !g_queryAnswered) return false;
  KeyWait keys;  // the reply is read as keys, without echo
  FlushOutput();
  g_replySeen = false;
  const char query[] = "\x1b[6n";
  if (write(STDOUT_FILENO, query, sizeof query - 1) != sizeof query - 1) return false;
  double deadline = MonotonicSeconds() + REPLY_WAIT_MS / 1000.0;
  // Keys typed before the reply are queued in front of it.
  while (!g_replySeen && !g_inputEnded) {
    double left = deadline - MonotonicSeconds();
    if (left <= 0) break;
    if (InputReady(static_cast<int>(left * 1000) + 1)) ReadInput();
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
  int key = g_keys.front();
  g_keys.pop_front();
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
