// Placeholder option table, to be replaced by the full parser.
#include "driver/options.h"

std::vector<OptionEntry> OptionTable;
static std::vector<std::string> Arguments;

void SetProgramArguments(int argc, char** argv) { Arguments.assign(argv, argv + argc); }
std::string ProgramArgument(int index) {
  return index > 0 && static_cast<size_t>(index) < Arguments.size() ? Arguments[index] : "";
}
void CreateOptionTable() { OptionTable.assign(1, OptionEntry{}); }
void FreeOptionTable() { OptionTable.clear(); }
void RegisterOption(const std::string&, uint32_t*, OptionHandler, const std::string&, const std::string&) {}
void RegisterDefaultOptions() {}
int ParseCommandLine() { return 1; }
int CheckOptionValues(OptionValues&, const std::string&, const OptionValues&, const std::string&) { return 1; }
double ReadNumber(const std::string&) { return 0; }
int64_t RoundHalfEven(double) { return 0; }
std::string DeriveShortForm(const std::string&) { return ""; }
void OnSetAlpha(const OptionValues&) {}
void OnLookUp(const OptionValues&) {}
void OnPalette(const OptionValues&) {}
void OnFolder(const OptionValues&) {}
void OnSource(const OptionValues&) {}
