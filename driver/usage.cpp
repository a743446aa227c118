// The usage sheet and the one-option syntax line, both built from the
// option table.
#include "driver/usage.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "driver/options.h"
#include "driver/settings.h"
#include "platform/console.h"

namespace {

constexpr int COLOR_GREY = 7;
constexpr int COLOR_DARK_GREY = 8;
constexpr int COLOR_WHITE = 15;

// The name one character at a time: the short-form characters (those equal
// to their upper-case form) in white, the others in grey.
void PrintColoredName(const std::string& name) {
  for (char c : name) {
    bool upper = std::toupper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c);
    SetColor(upper ? COLOR_WHITE : COLOR_GREY);
    Print(std::string(1, c));
  }
}

// " <name>" for each parameter of a handler option, in dark grey.
void PrintParameterPart(const OptionEntry& entry) {
  if (entry.handler == nullptr) return;
  SetColor(COLOR_DARK_GREY);
  std::vector<LabelWord> words = SplitParamLabel(entry.paramLabel);
  for (int k = 0; k < entry.value && static_cast<size_t>(k) < words.size(); ++k) {
    Print(" <" + words[k].name + ">");
  }
}

// The column where the descriptions start, counted from 1.
int DescriptionColumn() {
  long widest = 0;
  for (const OptionEntry& entry : OptionTable) {
    long width = static_cast<long>(entry.name.size());
    if (entry.handler != nullptr) {
      width += static_cast<long>(entry.paramLabel.size()) + 1 - entry.value;
    }
    widest = std::max(widest, width);
  }
  return static_cast<int>(widest) + 4 + 2;
}

}  // namespace

void ShowUsageSheet() {
  PrintLine("Syntax: KALTEX.EXE [Commands]");
  int column = DescriptionColumn();
  for (const OptionEntry& entry : OptionTable) {
    if (entry.name.empty()) continue;
    Print("   ");
    PrintColoredName(entry.name);
    PrintParameterPart(entry);
    SetColor(COLOR_WHITE);
    TabTo(column);
    PrintLine(entry.description);
  }
  SetColor(COLOR_GREY);
  if (!UsageHint.empty()) {
    NewLine();
    PrintLine(UsageHint);
  }
  WaitForKey();
}

void PrintOptionSyntax(int index) {
  if (index < 0 || static_cast<size_t>(index) >= OptionTable.size()) return;
  const OptionEntry& entry = OptionTable[index];
  SetColor(COLOR_GREY);
  Print("\"");
  PrintColoredName(entry.name);
  PrintParameterPart(entry);
  SetColor(COLOR_GREY);
  PrintLine("\"");
}
