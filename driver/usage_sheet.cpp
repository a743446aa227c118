// The usage sheet and the one-option syntax line, both built from the
// option table.
#include <algorithm>
#include <cctype>
#include <string>

#include "options.h"

namespace kaltex {
namespace {

constexpr const char* USAGE_HINT = "For more information: man kaltex";

constexpr int COLOR_GREY = 7;
constexpr int COLOR_DARK_GREY = 8;
constexpr int COLOR_WHITE = 15;

// The name one character at a time: the short-form characters (those equal
// to their upper-case form) in white, the others in grey.
void PrintColoredName(const std::string& name, Stream stream) {
  for (char c : name) {
    bool upper = std::toupper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c);
    SetColor(upper ? COLOR_WHITE : COLOR_GREY, stream);
    Print(std::string(1, c), stream);
  }
}

// " <name>" for an option's value, in dark grey.
void PrintValuePart(const OptionEntry& entry, Stream stream) {
  if (!entry.TakesValue()) return;
  SetColor(COLOR_DARK_GREY, stream);
  Print(" <" + entry.valueName + ">", stream);
}

// The column where the descriptions start, counted from 1: two spaces past
// the widest option, each value counted as four characters more than its
// name (as the sheet has always been laid out).
int DescriptionColumn(const OptionTable& table) {
  size_t widest = 0;
  for (const OptionEntry& entry : table.entries()) {
    size_t width = entry.name.size();
    if (entry.TakesValue()) width += entry.valueName.size() + 4;
    widest = std::max(widest, width);
  }
  return static_cast<int>(widest) + 4 + 2;
}

}  // namespace

void ShowUsageSheet(const OptionTable& table) {
  PrintLine("Syntax: kaltex [Commands] [image ...]");
  int column = DescriptionColumn(table);
  for (const OptionEntry& entry : table.entries()) {
    Print("   ");
    PrintColoredName(entry.name, Stream::Output);
    PrintValuePart(entry, Stream::Output);
    SetColor(COLOR_WHITE);
    TabTo(column);
    PrintLine(entry.description);
  }
  SetColor(COLOR_GREY);
  NewLine();
  PrintLine(USAGE_HINT);
}

void PrintOptionSyntax(const OptionEntry& entry, Stream stream) {
  SetColor(COLOR_GREY, stream);
  Print("\"", stream);
  PrintColoredName(entry.name, stream);
  PrintValuePart(entry, stream);
  SetColor(COLOR_GREY, stream);
  PrintLine("\"", stream);
}

}  // namespace kaltex
