// Console output: text with column tracking, colours, the banner rule, tab
// stops and the cursor; start-up and shutdown of the console layer.
#include "platform/platform.h"

#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "console_state.h"

namespace kaltex {

ConsoleState g_console;
volatile sig_atomic_t g_colorUsed = 0;
volatile sig_atomic_t g_errorColorUsed = 0;
volatile sig_atomic_t g_outputLineOpen = 0;
volatile sig_atomic_t g_errorLineOpen = 0;

namespace {

// Foreground SGR codes for the 16 console colours, in console order.
const int COLOR_CODES[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
const char COLOR_RESET[] = "\x1b[39m";

// One of the two output streams.  Text is gathered until its line ends and
// then written with one call, so that each line goes out whole; a begun line
// is written at the end of each call on a terminal, and before a key is
// awaited.  Before one stream writes, the other writes what it holds, so that
// both keep the order in which the lines happened when they share a file.
struct OutputStream {
  OutputStream(int f, volatile sig_atomic_t* used, volatile sig_atomic_t* open)
      : fd(f), colorUsed(used), lineOpen(open) {}
  int fd;
  volatile sig_atomic_t* colorUsed;
  volatile sig_atomic_t* lineOpen;
  bool terminal = false;  // a terminal: it wraps lines by itself
  bool colors = false;    // colour sequences may be written
  int column = 1;         // where the next character goes; width + 1: the line is full
  // Off a terminal: the last piece of text filled the line.  As on a
  // terminal with a deferred wrap, the next text starts a new line and a line
  // break that follows at once adds no empty line.
  bool lineFull = false;
  std::string held;  // bytes not yet written
};

OutputStream g_streams[2] = {{STDOUT_FILENO, &g_colorUsed, &g_outputLineOpen},
                             {STDERR_FILENO, &g_errorColorUsed, &g_errorLineOpen}};

OutputStream& StreamOf(Stream stream) { return g_streams[stream == Stream::Error ? 1 : 0]; }
OutputStream& Out() { return g_streams[0]; }
OutputStream& Other(const OutputStream& s) { return &s == &g_streams[0] ? g_streams[1] : g_streams[0]; }


void WriteHeld(OutputStream& s) {
  if (s.held.empty()) return;
  WriteAll(s.fd, s.held.data(), s.held.size());
  *s.lineOpen = s.held.back() != '\n';
  s.held.clear();
}

// Both streams on one terminal: what one writes moves the other's cursor.
bool SharesScreenWithOutput(const OutputStream& s) {
  return &s == &Out() || (s.terminal && Out().terminal);
}

void Emit(OutputStream& s, const char* bytes, size_t count) {
  WriteHeld(Other(s));
  s.held.append(bytes, count);
  if (SharesScreenWithOutput(s)) g_console.cursorKnown = false;
}

void Emit(OutputStream& s, const std::string& bytes) { Emit(s, bytes.data(), bytes.size()); }

// A begun line waits for its end (or for a key wait, a cursor query, the
// other stream or the exit), so that it goes out whole even where another
// program writes to the same terminal.
void EndCall(OutputStream& s) {
  if (!g_console.initialized) WriteHeld(s);
}

int WidthOf(const OutputStream& s) {
  if (!s.terminal) return 80;
  winsize size{};
  if (ioctl(s.fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void NextRow(const OutputStream& s) {
  if (!SharesScreenWithOutput(s)) return;
  ++g_console.row;
  int rows = g_console.rowFromScreen ? TerminalRows() : 0;
  if (rows > 0 && g_console.row > rows) {  // the screen scrolled
    g_console.row = rows;
    ++g_console.scrolls;
  }
}

void LineBreak(OutputStream& s) {
  s.lineFull = false;
  Emit(s, "\n", 1);
  NextRow(s);
  s.column = 1;
  if (&s != &Out() && SharesScreenWithOutput(s)) Out().column = 1;
  WriteHeld(s);
}

// Text that follows a full line off a terminal begins the next line.
void EndFullLine(OutputStream& s) {
  if (s.lineFull) LineBreak(s);
}

// One character of `columns` display columns.  A character that does not fit
// goes to the next line, as the console's own wrap would put it (counted
// here; no line break is written for it).
void PutCharacter(OutputStream& s, const char* bytes, size_t count, int columns, int width) {
  EndFullLine(s);
  if (columns > 0 && s.column + columns - 1 > width) {
    NextRow(s);
    s.column = 1;
  }
  Emit(s, bytes, count);
  s.column += columns;
}

// After a piece of text: when it filled the line up to its last column, a
// console's cursor waits at its end and the next text goes to the next line.
// A terminal does this itself; elsewhere the line is ended when text follows.
void EndOfText(OutputStream& s, int width) {
  if (s.column > width && !s.terminal) s.lineFull = true;
}

// Byte length and display columns of the character at text[i].
void MeasureCharacter(const std::string& text, size_t i, size_t& length, int& columns) {
  length = 1;
  columns = 1;
  unsigned char byte = static_cast<unsigned char>(text[i]);
  if (byte < 32 || byte == 127) {
    columns = 0;
    return;
  }
  if (!g_console.utf8 || byte < 128) return;
  std::mbstate_t state{};
  wchar_t wide = 0;
  size_t used = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
  if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0) return;
  length = used;
  int shown = wcwidth(wide);
  columns = shown < 0 ? 1 : shown;
}

// A control character that a terminal would act on (C0 but tab, DEL, C1 as
// a raw byte or as UTF-8): written to a terminal as "?", like ls does.
bool IsTerminalControl(const std::string& text, size_t i, size_t length) {
  unsigned char byte = static_cast<unsigned char>(text[i]);
  if (length == 1) {
    return (byte < 32 && byte != '\t') || byte == 127 ||
           (byte >= 128 && byte < 160 && !g_console.utf8);
  }
  unsigned char next = static_cast<unsigned char>(text[i + 1]);
  return length == 2 && byte == 0xC2 && next >= 0x80 && next < 0xA0;
}

void PutControl(OutputStream& s, char c, int width) {
  EndFullLine(s);
  if (c == '\r') {
    Emit(s, "\r", 1);
    if (s.column > width) NextRow(s);
    s.column = 1;
  } else if (c == '\t') {
    int next = ((s.column - 1) / 8 + 1) * 8 + 1;
    Emit(s, "\t", 1);
    s.column = next > width ? width : next;
  } else {
    Emit(s, &c, 1);
  }
}

void PutText(OutputStream& s, const std::string& text, int width) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      LineBreak(s);
      ++i;
      continue;
    }
    size_t length = 1;
    int columns = 1;
    MeasureCharacter(text, i, length, columns);
    if (s.terminal && IsTerminalControl(text, i, length)) {
      PutCharacter(s, "?", 1, 1, width);  // a name cannot drive the terminal
    } else if (columns == 0 && length == 1 && static_cast<unsigned char>(text[i]) < 32) {
      PutControl(s, text[i], width);
    } else {
      PutCharacter(s, text.data() + i, length, columns, width);
    }
    i += length;
  }
  EndOfText(s, width);
}

void PutSpaces(OutputStream& s, int count, int width) {
  for (int i = 0; i < count; ++i) PutCharacter(s, " ", 1, 1, width);
}

bool CodesetIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

void SetLocaleFromEnvironment() {
  if (!std::setlocale(LC_ALL, "")) std::setlocale(LC_CTYPE, "");
  // Numbers are always written and read the same way, whatever the locale.
  std::setlocale(LC_NUMERIC, "C");
}

// The cursor as the terminal reports it, or as tracked.
void KnowCursor() {
  if (g_console.cursorKnown) return;
  int row = 0, column = 0;
  if (!QueryCursorPosition(row, column)) return;
  g_console.row = row;
  Out().column = column;
  g_console.rowFromScreen = true;
  g_console.cursorKnown = true;
}

// A variable of the environment that is set and not empty.
bool EnvironmentSays(const char* name, const char* value = nullptr) {
  const char* set = std::getenv(name);
  if (set == nullptr || *set == '\0') return false;
  return value == nullptr || std::strcmp(set, value) == 0;
}

}  // namespace

void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void FlushOutput() {
  std::fflush(stdout);
  WriteHeld(g_streams[0]);
  WriteHeld(g_streams[1]);
}

void ResetColorsForExit() {
  for (OutputStream& s : g_streams) {
    if (*s.colorUsed && s.terminal) WriteAll(s.fd, COLOR_RESET, sizeof COLOR_RESET - 1);
    *s.colorUsed = 0;
  }
}

void ConsoleInit() {
  if (g_console.initialized) return;
  g_console.initialized = true;
  OpenStandardDescriptors();
  SetLocaleFromEnvironment();
  g_console.utf8 = CodesetIsUtf8();
  // NO_COLOR asks for no colour; a "dumb" terminal takes no escape sequence.
  const bool dumb = EnvironmentSays("TERM", "dumb");
  const bool noColor = dumb || EnvironmentSays("NO_COLOR");
  for (OutputStream& s : g_streams) {
    s.terminal = isatty(s.fd) == 1;
    s.colors = s.terminal && !noColor;
  }
  g_console.outputTerminal = Out().terminal;
  g_console.cursorMoves = Out().terminal && !dumb;
  g_console.inputTerminal = isatty(STDIN_FILENO) == 1;
  InstallSignalHandlers();
  std::atexit(ConsoleShutdown);
}

void ConsoleShutdown() {
  FlushOutput();
  ResetColorsForExit();
  RestoreTerminalMode();
}

void Print(const std::string& text, Stream stream) {
  OutputStream& s = StreamOf(stream);
  PutText(s, text, WidthOf(s));
  EndCall(s);
}

void PrintLine(const std::string& text, Stream stream) {
  OutputStream& s = StreamOf(stream);
  PutText(s, text, WidthOf(s));
  LineBreak(s);
}

void NewLine(Stream stream) { LineBreak(StreamOf(stream)); }

void SetColor(int color, Stream stream) {
  OutputStream& s = StreamOf(stream);
  if (color < 0 || color > 15 || !s.colors) return;
  *s.colorUsed = 1;
  Emit(s, "\x1b[" + std::to_string(COLOR_CODES[color]) + "m");
  EndCall(s);
}

int ConsoleWidth() { return WidthOf(Out()); }

void TabTo(int column) {
  OutputStream& s = Out();
  int width = WidthOf(s);
  if (column > width) column %= width;
  if (column < 1) column = 1;
  if (s.column > width) {
    // At the end of a full line: the cursor counts as being in column 1 of
    // the next line, and the first space takes it there.
    PutSpaces(s, column - 1, width);
  } else {
    if (column < s.column) LineBreak(s);
    PutSpaces(s, column - s.column, width);
  }
  EndOfText(s, width);
  EndCall(s);
}

int CursorRow() {
  KnowCursor();
  if (Out().column > ConsoleWidth()) return g_console.row + 1;
  return g_console.row;
}

int CursorColumn() {
  KnowCursor();
  if (Out().column > ConsoleWidth()) return 1;
  return Out().column;
}

void MoveCursor(int row, int column) {
  OutputStream& s = Out();
  if (row < 1) row = 1;
  if (column < 1) column = 1;
  if (g_console.cursorMoves) {
    if (g_console.rowFromScreen) {
      Emit(s, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    } else {
      // Rows are only tracked: move by the difference.
      int rows = row - g_console.row;
      if (rows < 0) Emit(s, "\x1b[" + std::to_string(-rows) + "A");
      if (rows > 0) Emit(s, "\x1b[" + std::to_string(rows) + "B");
      Emit(s, "\x1b[" + std::to_string(column) + "G");
    }
    EndCall(s);
  }
  g_console.row = row;
  s.column = column;
  s.lineFull = false;
  g_console.cursorKnown = g_console.cursorMoves && g_console.rowFromScreen;
}

void PrintRule(int count, bool lineBreak) {
  OutputStream& s = Out();
  int width = WidthOf(s);
  const char* glyph = g_console.utf8 ? "\xe2\x94\x80" : "\xc4";
  size_t length = g_console.utf8 ? 3 : 1;
  for (int i = 0; i < count; ++i) PutCharacter(s, glyph, length, 1, width);
  EndOfText(s, width);
  if (lineBreak) LineBreak(s);
  EndCall(s);
}

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool OutputIsTerminal() { return g_console.outputTerminal; }

bool OutputMovesCursor() { return g_console.cursorMoves; }

bool InputIsTerminal() { return g_console.inputTerminal; }

KeyWait::KeyWait() { EnterKeyMode(); }
KeyWait::~KeyWait() { LeaveKeyMode(); }

PromptMark MarkPrompt() {
  PromptMark mark;
  mark.row = CursorRow();
  mark.column = CursorColumn();
  mark.width = ConsoleWidth();
  mark.scrolls = g_console.scrolls;
  mark.resizes = ResizeCount();
  return mark;
}

void WipePrompt(const PromptMark& mark, const std::string& text) {
  int columns = 0;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    int shown = 1;
    MeasureCharacter(text, i, length, shown);
    columns += shown;
    i += length;
  }
  int offset = mark.column - 1;
  int lastLine = columns > 0 ? (offset + columns - 1) / mark.width : 0;
  bool resized = ResizeCount() != mark.resizes;
  bool scrolled = g_console.scrolls != mark.scrolls;
  if (!g_console.cursorMoves ||
      (!resized && !scrolled && offset + columns + 1 <= mark.width)) {
    // On its own line: blanks over it and one more.
    MoveCursor(mark.row, mark.column);
    Print(std::string(static_cast<size_t>(columns) + 1, ' '));
    MoveCursor(mark.row, mark.column);
    return;
  }
  int row = mark.row - static_cast<int>(g_console.scrolls - mark.scrolls);
  int column = mark.column;
  if (resized) {
    // The terminal may have cut its lines or wrapped them anew: counted back
    // from where the cursor stands now, the question covers as many lines as
    // it did, or as it does at the new width, whichever is more.
    int width = ConsoleWidth();
    int end = CursorRow();
    int linesNow = columns > 0 ? (offset + columns - 1) / width - offset / width : 0;
    row = end - (lastLine > linesNow ? lastLine : linesNow);
    if (column > width) column = offset % width + 1;
  }
  if (row < 1) row = 1;
  // Everything from where the question began to the end of the screen.
  MoveCursor(row, column);
  Emit(Out(), "\x1b[J");
  MoveCursor(row, column);
}

}  // namespace kaltex
