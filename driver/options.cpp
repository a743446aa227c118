// The option table, the twelve options and the command-line parser.
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "driver/driver.h"

namespace kaltex {
namespace {

constexpr const char* RANGE_TEXT = "a value between 0 and 256 (included)";

std::string FirstValue(const OptionValues& values) {
  return values.size() > 1 ? values[1] : std::string();
}

// True when the last characters of text, lower-cased, are extension.
bool EndsWithExtension(const std::string& text, const std::string& extension) {
  return text.size() >= extension.size() &&
         LowerCase(text.substr(text.size() - extension.size())) == extension;
}

std::string WithExtension(const std::string& text, const std::string& extension) {
  return EndsWithExtension(text, extension) ? text : text + extension;
}

void OnSetAlpha(Options& options, const OptionValues& values) {
  int64_t threshold = RoundHalfEven(ReadNumber(FirstValue(values)));
  options.alphaThreshold = static_cast<uint32_t>(std::clamp<int64_t>(threshold, 0, 256));
}

void OnJobs(Options& options, const OptionValues& values) {
  int64_t count = RoundHalfEven(ReadNumber(FirstValue(values)));
  options.jobs = static_cast<uint32_t>(std::clamp<int64_t>(count, 0, 256));
}

void OnLookUp(Options& options, const OptionValues& values) {
  options.lookupPath = PosixPath(WithExtension(FirstValue(values), ".dat"));
}

// A name of one of the palette formats is used as it stands; any other gets
// the first format's extension (".act").
void OnPalette(Options& options, const OptionValues& values) {
  std::string path = FirstValue(values);
  options.palettePath =
      PosixPath(NamesPaletteFormat(path) ? path : path + "." + PaletteExtensions().front());
}

// "Palette .act/.pcx/.lmp/.pal (required)": the formats -PALette takes.
std::string PaletteDescription() {
  std::string formats;
  for (const std::string& extension : PaletteExtensions()) {
    formats += (formats.empty() ? "." : "/.") + extension;
  }
  return "Palette " + formats + " (required)";
}

void OnFolder(Options& options, const OptionValues& values) {
  options.sourceFolder = NormalizePath(FirstValue(values));
}

// A map name ends in ".bsp": a name without an extension gets it, another
// extension (from the last "." of the file-name part) is replaced by it.
void OnSource(Options& options, const OptionValues& values) {
  std::string path = PosixPath(FirstValue(values));
  if (!EndsWithExtension(path, ".bsp")) {
    size_t nameStart = path.rfind('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot >= nameStart) path.erase(dot);
    path += ".bsp";
    PrintLine("Forcing BSP filename.");
  }
  options.bspPath = path;
}

void ReportUnmatched(const std::string& argument) {
  const char* heading = !argument.empty() && argument[0] == '-' ? "   Argument unknown: "
                                                                 : "   Lonely parameter: ";
  PrintLine(heading + ("\"" + argument + "\""));
}

std::string Argument(const std::vector<std::string>& args, size_t index) {
  return index < args.size() ? args[index] : std::string();
}

// Takes the parameters of the handler option whose name is argument
// position; validates them and calls the handler.  Returns the position after
// its last parameter, or 0 when parsing must stop (exitCode set).
size_t ApplyHandlerOption(const OptionEntry& entry,
                          const std::vector<std::string>& args, size_t position,
                          ParsedCommandLine& parsed) {
  OptionValues input(1);
  for (int k = 1; k <= entry.paramCount; ++k) {
    input.push_back(Argument(args, position + k));
    if (input.back().empty()) {
      Print("   Missing parameters: ");
      PrintOptionSyntax(entry);
      return 0;
    }
  }
  OptionValues output;
  if (!CheckOptionValues(output, entry.name, input, entry.paramLabel)) {
    parsed.exitCode = 1;
    return 0;
  }
  entry.handler(parsed.options, output);
  return position + entry.paramCount + 1;
}

}  // namespace

void Options::Set(Switch which) {
  switch (which) {
    case Switch::Replace: replace = true; break;
    case Switch::Skip: skip = true; break;
    case Switch::SubFolders: subFolders = true; break;
    case Switch::NoCheck: noCheck = true; break;
    case Switch::Set16: set16 = true; break;
    case Switch::Export: exportPng = true; break;
  }
}

OptionEntry& OptionTable::Add(const std::string& name, OptionKind kind,
                              const std::string& description) {
  OptionEntry& entry = entries_.emplace_back();
  entry.name = TrimSpaces(name);
  entry.shortForm = DeriveShortForm(entry.name);
  entry.description = description;
  entry.kind = kind;
  return entry;
}

void OptionTable::AddHelp(const std::string& name, const std::string& description) {
  Add(name, OptionKind::Help, description);
}

void OptionTable::AddSwitch(const std::string& name, Switch which, const std::string& description) {
  Add(name, OptionKind::Switch, description).which = which;
}

void OptionTable::AddHandler(const std::string& name, const std::string& paramLabel,
                             OptionHandler handler, const std::string& description) {
  OptionEntry& entry = Add(name, OptionKind::Handler, description);
  entry.handler = handler;
  entry.paramLabel = TrimSpaces(paramLabel);
  entry.paramCount = 1 + static_cast<int>(std::count(entry.paramLabel.begin(), entry.paramLabel.end(), ' '));
}

int OptionTable::Find(const std::string& argument) const {
  std::string wanted = LowerCase(TrimSpaces(argument));
  if (wanted.empty()) return -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const OptionEntry& entry = entries_[i];
    if (LowerCase(entry.name) == wanted || LowerCase(entry.shortForm) == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

OptionTable DefaultOptionTable() {
  OptionTable table;
  table.AddHelp("-Help", "Show usage sheet");
  table.AddSwitch("-Replace", Switch::Replace, "Always overwrite existing files");
  table.AddSwitch("-SKip", Switch::Skip, "Never overwrite existing files");
  table.AddSwitch("-SubFolders", Switch::SubFolders, "Also parse sub folders");
  table.AddSwitch("-NoCheck", Switch::NoCheck, "Refuse non-power-of-two sizes");
  table.AddSwitch("-Set16", Switch::Set16, "Use 16-bit conversion instead of 24");
  table.AddHandler("-SetAlpha", "VAL:Threshold", OnSetAlpha, "Alpha transparency threshold");
  table.AddHandler("-LookUp", "DAT:File", OnLookUp, "Color conversion table");
  table.AddHandler("-PALette", "PAL:File", OnPalette, PaletteDescription());
  table.AddHandler("-Folder", "DIR:Path", OnFolder, "Source directory");
  table.AddHandler("-Source", "BSP:File", OnSource, "Source .BSP");
  table.AddSwitch("-EXport", Switch::Export, "Export .wal textures as PNG images");
  table.AddHandler("-Jobs", "VAL:Count", OnJobs, "Images converted at once (0: one per core)");
  return table;
}

ParsedCommandLine ParseCommandLine(const OptionTable& table,
                                   const std::vector<std::string>& commandLine) {
  ParsedCommandLine parsed;
  // Empty arguments are skipped wherever they stand.
  std::vector<std::string> args;
  for (size_t i = 0; i < commandLine.size(); ++i) {
    if (i == 0 || !commandLine[i].empty()) args.push_back(commandLine[i]);
  }
  // No argument at all, or "-Help" anywhere, shows the usage sheet.
  bool showSheet = Argument(args, 1).empty();
  if (!showSheet) PrintLine(":: Parsing command line parameters");
  std::vector<bool> listed(table.entries().size(), false);
  bool heading = false;
  for (size_t position = 1; !Argument(args, position).empty();) {
    const std::string argument = Argument(args, position);
    int index = table.Find(argument);
    if (index < 0) {
      ReportUnmatched(argument);
      return parsed;
    }
    const OptionEntry& entry = table.entries()[index];
    if (entry.kind == OptionKind::Help) {
      showSheet = true;  // the arguments after it are not looked at
      break;
    }
    if (entry.kind == OptionKind::Handler) {
      position = ApplyHandlerOption(entry, args, position, parsed);
      if (position == 0) return parsed;
      continue;
    }
    // A switch is applied, and listed, the first time it is given.
    if (!listed[index]) {
      parsed.options.Set(entry.which);
      listed[index] = true;
      if (!heading) PrintLine(":: OPTIONS");
      heading = true;
      PrintLine("   " + entry.description);
    }
    ++position;
  }
  if (showSheet) {
    ShowUsageSheet(table);
    return parsed;
  }
  parsed.run = true;
  return parsed;
}

bool CheckOptionValues(OptionValues& output, const std::string& name, const OptionValues& input,
                       const std::string& label) {
  bool valid = true;
  std::vector<LabelWord> words = SplitParamLabel(label);
  output.assign(input.size(), "");
  for (size_t k = 1; k < input.size(); ++k) {
    LabelWord word = k - 1 < words.size() ? words[k - 1] : LabelWord{};
    if (word.type == "VAL") {
      double number = ReadNumber(input[k]);
      if (!(number >= 0 && number <= 256)) {
        PrintLine(name + ": <" + word.name + "> must be " + RANGE_TEXT);
        valid = false;
        continue;
      }
    }
    output[k] = input[k];
  }
  return valid;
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

}  // namespace kaltex
