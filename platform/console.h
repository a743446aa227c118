// Console layer: the only code that talks to the terminal.
//
// When standard output is a terminal, colours are ANSI foreground colours,
// cursor moves are escape sequences and the width comes from the terminal.
// Otherwise no escape sequence is ever written, the width is 80 and the layer
// tracks the column itself.  Keys come from standard input: in a terminal it
// is switched to non-canonical, no-echo mode for the run and restored at every
// exit (normal end, error, Ctrl-C, SIGTERM).
#pragma once
#include <string>

// Sets the locale from the environment, detects terminals, puts an input
// terminal in key mode and installs the signal handlers (a signal ignored at
// start, as under nohup, stays ignored).  Safe to repeat.
void ConsoleInit();
// Restores the terminal and flushes output.  Safe to repeat; also run at exit.
void ConsoleShutdown();

void Print(const std::string& text);
void PrintLine(const std::string& text);
void NewLine();
// Foreground colour 0-15 (7 light grey, 8 dark grey, 15 white).
void SetColor(int color);
int ConsoleWidth();
// Moves to column c (from 1) of the current line; a line break first when the
// cursor stands right of c.  A c beyond the width becomes c modulo the width.
void TabTo(int column);
// In a terminal the real cursor (asked with ESC[6n; a terminal that does not
// answer within a short time is not asked again), otherwise tracked values.
int CursorRow();
int CursorColumn();
void MoveCursor(int row, int column);
// W copies of the banner rule glyph (U+2500 in a UTF-8 locale, byte 196
// otherwise), with or without a line break after it.
void PrintRule(int count, bool lineBreak);

// The oldest queued key without waiting: "" when none, one byte for a key
// with a character, two bytes (255, code) for a key without one.
std::string PollKey();
// Returns once a key is queued (it stays queued), or at once at end of input.
void WaitForKey();
// True once standard input has reached its end and no key is queued.
bool KeyInputEnded();

// Seconds from a monotonic clock.
double Clock();

bool OutputIsTerminal();
