// Test-only program: drives the console and file layers on command so that
// tests can watch them through a pipe and on a pseudo-terminal.
//
// Each argument is one command, run in order:
//   print:TEXT  line:TEXT  nl  tab:C  color:N  rule:N  ruleline:N
//   eprint:TEXT  eline:TEXT  enl  ecolor:N   the same on standard error
//   width        prints "W=<width>"
//   wait         WaitForKey
//   keys         prints "K:" and every queued key as numbers ("255+72 97 ")
//   waitkeys:N   waits until N keys were read, printing them like "keys"
//   cursor       prints "C=<row>,<column>"
//   move:R,C     MoveCursor
//   sleep:MS     sleeps
//   ended        prints "E=<KeyInputEnded>"
//   temp:PATH    starts a replacement of PATH, writes to it, prints "TEMP"
//   exit:N       leaves through exit(N) without ConsoleShutdown
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

using namespace kaltex;

namespace {

std::string KeyText(const std::string& key) {
  if (key.size() == 2) return "255+" + std::to_string(static_cast<unsigned char>(key[1]));
  return std::to_string(static_cast<unsigned char>(key[0]));
}

void PrintKeys(int atLeast) {
  std::string text = "K:";
  int count = 0;
  for (;;) {
    std::string key = PollKey();
    if (key.empty()) {
      if (count >= atLeast || KeyInputEnded()) break;
      WaitForKey();
      continue;
    }
    text += KeyText(key) + " ";
    ++count;
  }
  PrintLine(text + ";");
}

void Run(const std::string& command) {
  size_t colon = command.find(':');
  std::string name = command.substr(0, colon);
  std::string value = colon == std::string::npos ? "" : command.substr(colon + 1);
  int number = std::atoi(value.c_str());
  if (name == "print") Print(value);
  else if (name == "line") PrintLine(value);
  else if (name == "nl") NewLine();
  else if (name == "eprint") Print(value, Stream::Error);
  else if (name == "eline") PrintLine(value, Stream::Error);
  else if (name == "enl") NewLine(Stream::Error);
  else if (name == "ecolor") SetColor(number, Stream::Error);
  else if (name == "tab") TabTo(number);
  else if (name == "color") SetColor(number);
  else if (name == "rule") PrintRule(number, false);
  else if (name == "ruleline") PrintRule(number, true);
  else if (name == "width") PrintLine("W=" + std::to_string(ConsoleWidth()));
  else if (name == "wait") WaitForKey();
  else if (name == "keys") PrintKeys(0);
  else if (name == "waitkeys") PrintKeys(number);
  else if (name == "ended") PrintLine(std::string("E=") + (KeyInputEnded() ? "1" : "0"));
  else if (name == "sleep") usleep(static_cast<useconds_t>(number) * 1000);
  else if (name == "cursor") {
    const PromptMark mark = MarkPrompt();
    Print("C=" + std::to_string(mark.row) + "," + std::to_string(mark.column));
  } else if (name == "move") {
    size_t comma = value.find(',');
    MoveCursor(number, std::atoi(value.c_str() + comma + 1));
  } else if (name == "temp") {
    // Left unfinished on purpose: a signal must remove it.
    static std::vector<std::unique_ptr<Replacement>> unfinished;
    unfinished.push_back(std::make_unique<Replacement>(value));
    unfinished.back()->Write("partial", 7);
    PrintLine(unfinished.back()->IsOpen() ? "TEMP" : "TEMP-FAILED");
  } else if (name == "exit") {
    std::exit(number);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ConsoleInit();
  for (int i = 1; i < argc; ++i) Run(argv[i]);
  ConsoleShutdown();
  return 0;
}
