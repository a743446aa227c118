// Placeholder console: plain output only, to be replaced by the full layer.
#include "platform/console.h"

#include <cstdio>
#include <ctime>

void ConsoleInit() {}
void ConsoleShutdown() { std::fflush(stdout); }
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }
void PrintLine(const std::string& text) { Print(text + "\n"); }
void NewLine() { Print("\n"); }
void SetColor(int) {}
int ConsoleWidth() { return 80; }
void TabTo(int) { Print(" "); }
int CursorRow() { return 1; }
int CursorColumn() { return 1; }
void MoveCursor(int, int) {}
void PrintRule(int count, bool lineBreak) {
  Print(std::string(count, '-'));
  if (lineBreak) NewLine();
}
std::string PollKey() { return ""; }
void WaitForKey() {}
bool KeyInputEnded() { return true; }
double Clock() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}
bool OutputIsTerminal() { return false; }
