#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  kaltex::ConsoleInit();
  std::vector<std::string> args(argv, argv + argc);
  int status = kaltex::RunProgram(args);
  kaltex::ConsoleShutdown();
  return status;
}
