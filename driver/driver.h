// The program: one run from the command line to its exit code.  The rest of
// the driver (options, the job and its entries, the conversion, the export,
// the reporter and the question) has headers of its own in this folder.
#pragma once
#include <string>
#include <vector>

namespace kaltex {

// One whole run; args[0] is the program's name.  Returns the exit code.
int RunProgram(const std::vector<std::string>& args);

}  // namespace kaltex
