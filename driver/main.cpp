#include <cstdlib>

#include "driver/options.h"
#include "driver/run.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  ConsoleInit();
  SetProgramArguments(argc, argv);
  CreateOptionTable();
  std::atexit(FreeOptionTable);
  int status = RunProgram();
  ConsoleShutdown();
  return status;
}
