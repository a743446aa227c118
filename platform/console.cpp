// Console output: text with column tracking, colours, the banner rule, tab
// stops and the cursor; start-up and shutdown of the console layer.
#include "platform/platform.h"

#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwchar>

#include "console_state.h"

namespace kaltex {

ConsoleState g_console;
volatile sig_atomic_t g_colorUsed = 0;

namespace {

// Foreground SGR codes for the 16 console colours, in console order.
const int COLOR_CODES[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

void Emit(const char* bytes, size_t count) {
  std::fwrite(bytes, 1, count, stdout);
  g_console.cursorKnown = false;
}

void Emit(const std::string& bytes) { Emit(bytes.data(), bytes.size()); }

// In a terminal every call's output is shown at once; otherwise the stream
// is line-buffered.
void EndCall() {
  if (g_console.outputTerminal) FlushOutput();
}

void NextRow() {
  ++g_console.row;
  int rows = g_console.rowFromScreen ? TerminalRows() : 0;
  if (rows > 0 && g_console.row > rows) {  // the screen scrolled
    g_console.row = rows;
    ++g_console.scrolls;
  }
}

void LineBreak() {
  Emit("\n", 1);
  NextRow();
  g_console.column = 1;
}

// One character of `columns` display columns.  A character that does not fit
// goes to the next line, as the console's own wrap would put it.
void PutCharacter(const char* bytes, size_t count, int columns, int width) {
  if (columns > 0 && g_console.column + columns - 1 > width) {
    NextRow();
    g_console.column = 1;
  }
  Emit(bytes, count);
  g_console.column += columns;
}

// After a piece of text: when it filled the line up to its last column, a
// console's cursor has gone to the next line.  A terminal does this itself;
// elsewhere the line break is written.
void EndOfText(int width) {
  if (g_console.column <= width || g_console.outputTerminal) return;
  LineBreak();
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

void PutControl(char c, int width) {
  if (c == '\r') {
    Emit("\r", 1);
    if (g_console.column > width) NextRow();
    g_console.column = 1;
  } else if (c == '\t') {
    int next = ((g_console.column - 1) / 8 + 1) * 8 + 1;
    Emit("\t", 1);
    g_console.column = next > width ? width : next;
  } else {
    Emit(&c, 1);
  }
}

void PutText(const std::string& text, int width) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      EndOfText(width);
      LineBreak();
      ++i;
      continue;
    }
    size_t length = 1;
    int columns = 1;
    MeasureCharacter(text, i, length, columns);
    if (g_console.outputTerminal && IsTerminalControl(text, i, length)) {
      PutCharacter("?", 1, 1, width);  // a name cannot drive the terminal
    } else if (columns == 0 && length == 1 && static_cast<unsigned char>(text[i]) < 32) {
      PutControl(text[i], width);
    } else {
      PutCharacter(text.data() + i, length, columns, width);
    }
    i += length;
  }
  EndOfText(width);
}

void PutSpaces(int count, int width) {
  for (int i = 0; i < count; ++i) PutCharacter(" ", 1, 1, width);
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
  g_console.column = column;
  g_console.rowFromScreen = true;
  g_console.cursorKnown = true;
}

}  // namespace

void FlushOutput() { std::fflush(stdout); }

void ConsoleInit() {
  if (g_console.initialized) return;
  g_console.initialized = true;
  OpenStandardDescriptors();
  SetLocaleFromEnvironment();
  g_console.utf8 = CodesetIsUtf8();
  g_console.outputTerminal = isatty(STDOUT_FILENO) == 1;
  g_console.inputTerminal = isatty(STDIN_FILENO) == 1;
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  InstallSignalHandlers();
  std::atexit(ConsoleShutdown);
}

void ConsoleShutdown() {
  FlushOutput();
  if (g_colorUsed && g_console.outputTerminal) {
    const char reset[] = "\x1b[39m";
    std::fwrite(reset, 1, sizeof reset - 1, stdout);
    FlushOutput();
  }
  g_colorUsed = 0;
  RestoreTerminalMode();
}

void Print(const std::string& text) {
  PutText(text, ConsoleWidth());
  EndCall();
}

void PrintLine(const std::string& text) {
  PutText(text, ConsoleWidth());
  LineBreak();
  EndCall();
}

void NewLine() {
  LineBreak();
  EndCall();
}

void SetColor(int color) {
  if (color < 0 || color > 15 || !g_console.outputTerminal) return;
  g_colorUsed = 1;
  Emit("\x1b[" + std::to_string(COLOR_CODES[color]) + "m");
  EndCall();
}

int ConsoleWidth() {
  if (!g_console.outputTerminal) return 80;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void TabTo(int column) {
  int width = ConsoleWidth();
  if (column > width) column %= width;
  if (column < 1) column = 1;
  if (g_console.column > width) {
    // Wrap pending at the end of a full line: the cursor counts as being in
    // column 1 of the next line, and the first space takes it there.
    PutSpaces(column - 1, width);
  } else {
    if (column < g_console.column) LineBreak();
    PutSpaces(column - g_console.column, width);
  }
  EndCall();
}

int CursorRow() {
  KnowCursor();
  if (g_console.column > ConsoleWidth()) return g_console.row + 1;
  return g_console.row;
}

int CursorColumn() {
  KnowCursor();
  if (g_console.column > ConsoleWidth()) return 1;
  return g_console.column;
}

void MoveCursor(int row, int column) {
  if (row < 1) row = 1;
  if (column < 1) column = 1;
  if (g_console.outputTerminal) {
    if (g_console.rowFromScreen) {
      Emit("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
    } else {
      // Rows are only tracked: move by the difference.
      int rows = row - g_console.row;
      if (rows < 0) Emit("\x1b[" + std::to_string(-rows) + "A");
      if (rows > 0) Emit("\x1b[" + std::to_string(rows) + "B");
      Emit("\x1b[" + std::to_string(column) + "G");
    }
    EndCall();
  }
  g_console.row = row;
  g_console.column = column;
  g_console.cursorKnown = g_console.outputTerminal && g_console.rowFromScreen;
}

void PrintRule(int count, bool lineBreak) {
  int width = ConsoleWidth();
  const char* glyph = g_console.utf8 ? "\xe2\x94\x80" : "\xc4";
  size_t length = g_console.utf8 ? 3 : 1;
  for (int i = 0; i < count; ++i) PutCharacter(glyph, length, 1, width);
  EndOfText(width);
  if (lineBreak) LineBreak();
  EndCall();
}

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

bool OutputIsTerminal() { return g_console.outputTerminal; }

bool InputIsTerminal() { return g_console.inputTerminal; }

KeyWait::KeyWait() { EnterKeyMode(); }
KeyWait::~KeyWait() { LeaveKeyMode(); }

void PrintToErrorStream(const std::string& text) {
  std::string shown = text;
  if (isatty(STDERR_FILENO) == 1) {
    for (char& c : shown) {
      unsigned char byte = static_cast<unsigned char>(c);
      if ((byte < 32 && c != '\n') || byte == 127) c = '?';
    }
  }
  FlushOutput();
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
}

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
  if (!g_console.outputTerminal || (!resized && !scrolled && offset + columns + 1 <= mark.width)) {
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
  Emit("\x1b[J");
  MoveCursor(row, column);
}

}  // namespace kaltex
