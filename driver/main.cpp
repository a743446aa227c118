#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "report.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  kaltex::ConsoleInit();
  kaltex::ConfigureMemory();
  int status = 0;
  try {
    std::vector<std::string> args(argv, argv + argc);
    status = kaltex::RunProgram(args);
  } catch (const std::bad_alloc&) {
    // Where the run cannot go on without memory it ends with a message, and
    // the way out is the usual one (terminal restored, temporary files gone).
    kaltex::PrintLine("Not enough memory!", kaltex::Stream::Error);
    status = kaltex::EXIT_NO_MEMORY;
  }
  kaltex::ConsoleShutdown();
  return status;
}
