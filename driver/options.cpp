// The option table: registration, the command-line parser and the value
// validation.
#include "driver/options.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "driver/settings.h"
#include "driver/usage.h"
#include "platform/console.h"

std::vector<OptionEntry> OptionTable;

namespace {

std::vector<std::string> Arguments;

constexpr const char* RANGE_TEXT = "a value between 0 and 256 (included)";

// The number written back as decimal text with up to 16 significant digits,
// without trailing zeros or a trailing decimal point.
std::string NumberText(double number) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, number,
                              std::chars_format::general, 16);
  return std::string(buffer, result.ptr);
}

int32_t ClampToInt32(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Index of the first entry whose name or short form equals the argument
// (spaces trimmed, letter case ignored), or -1.
int FindOption(const std::string& argument) {
  std::string wanted = LowerCase(TrimSpaces(argument));
  if (wanted.empty()) return -1;
  for (size_t i = 0; i < OptionTable.size(); ++i) {
    const OptionEntry& entry = OptionTable[i];
    if ((!entry.name.empty() && LowerCase(entry.name) == wanted) ||
        (!entry.shortForm.empty() && LowerCase(entry.shortForm) == wanted)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ReportUnmatched(const std::string& argument) {
  const char* heading = !argument.empty() && argument[0] == '-' ? "   Argument unknown: "
                                                                 : "   Lonely parameter: ";
  PrintLine(heading + ("\"" + argument + "\""));
}

// Takes the parameters of the handler option at index, whose name is
// argument position; validates them and calls the handler.  Returns the
// position after its last parameter, or 0 when parsing must stop.
int ApplyHandlerOption(int index, int position) {
  const OptionEntry& entry = OptionTable[index];
  int count = entry.value > 0 ? entry.value : 0;
  OptionValues input(1);
  for (int k = 1; k <= count; ++k) {
    input.push_back(ProgramArgument(position + k));
    if (input.back().empty()) {
      Print("   Missing parameters: ");
      PrintOptionSyntax(index);
      return 0;
    }
  }
  OptionValues output;
  if (CheckOptionValues(output, entry.name, input, entry.paramLabel) == 0) return 0;
  entry.handler(output);
  return position + count + 1;
}

// ORs a switch into its target and lists it the first time it is given.
void ApplySwitch(OptionEntry& entry, bool& listed) {
  if (entry.applied) return;
  *entry.target |= static_cast<uint32_t>(entry.value);
  entry.applied = 1;
  if (!listed) PrintLine(":: OPTIONS");
  listed = true;
  PrintLine("   " + entry.description);
}

}  // namespace

std::string TrimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string UpperCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::string LowerCase(const std::string& text) {
  std::string result = text;
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

void SetProgramArguments(int argc, char** argv) {
  Arguments.clear();
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) Arguments.emplace_back(argv[i]);
}

std::string ProgramArgument(int index) {
  return index > 0 && static_cast<size_t>(index) < Arguments.size() ? Arguments[index] : "";
}

void CreateOptionTable() { OptionTable.assign(1, OptionEntry{}); }

void FreeOptionTable() {
  for (OptionEntry& entry : OptionTable) entry = OptionEntry{};
  OptionTable.clear();
  OptionTable.shrink_to_fit();
}

std::string DeriveShortForm(const std::string& name) {
  std::string kept;
  for (char c : name) {
    if (std::toupper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c)) kept += c;
  }
  return UpperCase(TrimSpaces(kept));
}

std::vector<LabelWord> SplitParamLabel(const std::string& label) {
  std::string text = label;
  if (text.empty() || text.back() != ' ') text += ' ';
  std::vector<LabelWord> words;
  size_t position = 0;
  for (size_t space = text.find(' '); space != std::string::npos;
       space = text.find(' ', position)) {
    std::string word = TrimSpaces(text.substr(position, space - position));
    size_t colon = word.find(':');
    if (colon == std::string::npos) {
      words.push_back({UpperCase(word), word});
    } else {
      words.push_back({UpperCase(word.substr(0, colon)), word.substr(colon + 1)});
    }
    position = space + 1;
  }
  return words;
}

void RegisterOption(const std::string& name, uint32_t* target, OptionHandler handler,
                    const std::string& valueOrLabel, const std::string& description) {
  if (OptionTable.empty() || !OptionTable.back().name.empty()) OptionTable.emplace_back();
  OptionEntry& entry = OptionTable.back();
  entry = OptionEntry{};
  entry.name = TrimSpaces(name);
  entry.description = description;
  entry.shortForm = DeriveShortForm(entry.name);

  std::string label = TrimSpaces(valueOrLabel);
  double number = ReadNumber(label);
  if (NumberText(number) == label) {
    entry.target = target;
    entry.value = ClampToInt32(RoundHalfEven(number));
  } else {
    entry.handler = handler;
    entry.value = 1;
    for (char c : label) entry.value += c == ' ' ? 1 : 0;
    entry.paramLabel = label;
  }
}

int ParseCommandLine() {
  // No argument at all, or "-Help" anywhere, shows the usage sheet.
  bool showSheet = ProgramArgument(1).empty();
  if (!showSheet) PrintLine(":: Parsing command line parameters");
  bool listed = false;
  for (int position = 1; !ProgramArgument(position).empty();) {
    std::string argument = ProgramArgument(position);
    int index = FindOption(argument);
    if (index < 0) {
      ReportUnmatched(argument);
      return 1;
    }
    OptionEntry& entry = OptionTable[index];
    if (entry.handler != nullptr) {
      position = ApplyHandlerOption(index, position);
      if (position == 0) return 1;
    } else if (entry.target == nullptr) {
      // "-Help": the arguments after it are not looked at.
      showSheet = true;
      break;
    } else {
      ApplySwitch(entry, listed);
      ++position;
    }
  }
  if (showSheet) {
    ShowUsageSheet();
    return 1;
  }
  return 0;
}

int CheckOptionValues(OptionValues& output, const std::string& name, const OptionValues& input,
                      const std::string& label) {
  int result = 1;
  std::vector<LabelWord> words = SplitParamLabel(label);
  output.assign(input.size(), "");
  for (size_t k = 1; k < input.size(); ++k) {
    LabelWord word = k - 1 < words.size() ? words[k - 1] : LabelWord{};
    if (word.type == "VAL") {
      double number = ReadNumber(input[k]);
      if (!(number >= 0 && number <= 256)) {
        PrintLine(name + ": <" + word.name + "> must be " + RANGE_TEXT);
        result = 0;
        RunStatus = 1;
        continue;
      }
    }
    output[k] = input[k];
  }
  return result;
}
