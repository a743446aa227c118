// The option table and the command-line parser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Parameter values, indexed from 1 (index 0 unused).
using OptionValues = std::vector<std::string>;
using OptionHandler = void (*)(const OptionValues& values);

struct OptionEntry {
  std::string name;
  std::string shortForm;
  std::string paramLabel;
  std::string description;
  uint32_t* target = nullptr;
  OptionHandler handler = nullptr;
  int32_t value = 0;
  uint8_t applied = 0;
};

extern std::vector<OptionEntry> OptionTable;

// Process arguments: argument i counted from 1; past the last reads as "".
void SetProgramArguments(int argc, char** argv);
std::string ProgramArgument(int index);

void CreateOptionTable();
void FreeOptionTable();
// Registers a switch (valueOrLabel reads back as its own number) or a
// handler option (anything else).  Exactly one of target/handler is used.
void RegisterOption(const std::string& name, uint32_t* target, OptionHandler handler,
                    const std::string& valueOrLabel, const std::string& description);
void RegisterDefaultOptions();
// 0 = the run goes on, 1 = the run ends.
int ParseCommandLine();
int CheckOptionValues(OptionValues& output, const std::string& name, const OptionValues& input,
                      const std::string& label);

// Number reading: "&H", "&O", "&B" bases, decimal with a "D" exponent.
double ReadNumber(const std::string& text);
// Round to nearest, halves to even.
int64_t RoundHalfEven(double value);
std::string DeriveShortForm(const std::string& name);

// One word of a parameter label such as "VAL:Threshold": the type before the
// first colon (upper-cased) and the name after it.  A word without a colon is
// both its own type and its own name.
struct LabelWord {
  std::string type;
  std::string name;
};
// The words of a parameter label, one per parameter, in order.
std::vector<LabelWord> SplitParamLabel(const std::string& label);

// Small text helpers shared by the driver files.
std::string TrimSpaces(const std::string& text);
std::string UpperCase(const std::string& text);
std::string LowerCase(const std::string& text);

void OnSetAlpha(const OptionValues& values);
void OnLookUp(const OptionValues& values);
void OnPalette(const OptionValues& values);
void OnFolder(const OptionValues& values);
void OnSource(const OptionValues& values);
