// The option table, the program's options and the command-line parser.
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

std::string WithExtension(const std::string& text, const std::string& extension) {
  return HasExtension(text, extension) ? text : text + "." + extension;
}

void OnSetAlpha(Options& options, const OptionValues& values, ParseMessages&) {
  int64_t threshold = RoundHalfEven(ReadNumber(FirstValue(values)));
  options.alphaThreshold = static_cast<uint32_t>(std::clamp<int64_t>(threshold, 0, 256));
}

void OnJobs(Options& options, const OptionValues& values, ParseMessages&) {
  int64_t count = RoundHalfEven(ReadNumber(FirstValue(values)));
  options.jobs = static_cast<uint32_t>(std::clamp<int64_t>(count, 0, 256));
}

void OnLookUp(Options& options, const OptionValues& values, ParseMessages&) {
  options.lookupPath = PosixPath(WithExtension(FirstValue(values), "dat"));
}

// A name of one of the palette formats is used as it stands; any other gets
// the first format's extension (".act").
void OnPalette(Options& options, const OptionValues& values, ParseMessages&) {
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

void OnFolder(Options& options, const OptionValues& values, ParseMessages&) {
  options.sourceFolder = NormalizePath(FirstValue(values));
}

// The folder as typed, "\\" turned into "/": messages name it so.
void OnOutput(Options& options, const OptionValues& values, ParseMessages&) {
  options.outputFolder = PosixPath(FirstValue(values));
}

// A map name ends in ".bsp": a name without an extension gets it, another
// extension (from the last "." of the file-name part) is replaced by it.
void OnSource(Options& options, const OptionValues& values, ParseMessages& messages) {
  std::string path = PosixPath(FirstValue(values));
  if (!HasExtension(path, "bsp")) {
    path = ReplaceExtension(path, "bsp");
    messages.push_back({false, "Forcing BSP filename."});
  }
  options.bspPath = path;
}

void ReportUnmatched(const std::string& argument, ParsedCommandLine& parsed) {
  const char* heading = !argument.empty() && argument[0] == '-' ? "   Argument unknown: "
                                                                 : "   Lonely parameter: ";
  parsed.messages.push_back({true, heading + ("\"" + argument + "\"")});
  parsed.exitCode = EXIT_USAGE;
}

std::string Argument(const std::vector<std::string>& args, size_t index) {
  return index < args.size() ? args[index] : std::string();
}

// "--name" is "-name"; a lone "--" stays as it is.
std::string OneDash(const std::string& name) {
  if (name.size() > 2 && name[0] == '-' && name[1] == '-') return name.substr(1);
  return name;
}

// Takes the parameters of the handler option at argument position: the
// value after "=" in its own argument first (inline, when given), then the
// arguments that follow; validates them and calls the handler.  Returns the
// position of the next argument, or 0 when parsing must stop (exitCode set).
size_t ApplyHandlerOption(const OptionTable& table, int index, const std::vector<std::string>& args,
                          size_t position, const std::string* inlineValue,
                          ParsedCommandLine& parsed) {
  const OptionEntry& entry = table.entries()[index];
  OptionValues input(1);
  size_t next = position + 1;
  for (int k = 1; k <= entry.paramCount; ++k) {
    if (k == 1 && inlineValue != nullptr) {
      input.push_back(*inlineValue);
    } else {
      input.push_back(Argument(args, next++));
    }
    if (input.back().empty()) {
      parsed.messages.push_back({true, "   Missing parameters: ", index});
      parsed.exitCode = EXIT_USAGE;
      return 0;
    }
  }
  OptionValues output;
  if (!CheckOptionValues(output, entry.name, input, entry.paramLabel, &parsed.messages)) {
    parsed.exitCode = EXIT_USAGE;
    return 0;
  }
  entry.handler(parsed.options, output, parsed.messages);
  return next;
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
    case Switch::Quiet: quiet = true; break;
    case Switch::Update: update = true; break;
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

void OptionTable::AddVersion(const std::string& name, const std::string& description) {
  Add(name, OptionKind::Version, description);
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
  std::string wanted = LowerCase(OneDash(TrimSpaces(argument)));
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
  table.AddVersion("-Version", "Show the version and stop");
  table.AddSwitch("-Quiet", Switch::Quiet, "Only problems and the report");
  table.AddHandler("-Output", "DIR:Path", OnOutput, "Write textures under this folder");
  table.AddSwitch("-Update", Switch::Update, "Convert only images newer than their textures");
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
  if (Argument(args, 1).empty()) {
    parsed.showSheet = true;
    return parsed;
  }
  parsed.messages.push_back({false, ":: Parsing command line parameters"});
  std::vector<bool> listed(table.entries().size(), false);
  bool heading = false;
  for (size_t position = 1; !Argument(args, position).empty();) {
    const std::string argument = Argument(args, position);
    int index = table.Find(argument);
    // "-PAL=q2.pcx": a handler's value after the first "=".
    std::string inlineValue;
    bool hasInline = false;
    if (index < 0) {
      const std::string trimmed = TrimSpaces(argument);
      const size_t equals = trimmed.find('=');
      if (equals != std::string::npos) {
        index = table.Find(trimmed.substr(0, equals));
        if (index >= 0 && table.entries()[index].kind != OptionKind::Handler) index = -1;
        inlineValue = trimmed.substr(equals + 1);
        hasInline = true;
      }
    }
    if (index < 0) {
      ReportUnmatched(argument, parsed);
      return parsed;
    }
    const OptionEntry& entry = table.entries()[index];
    if (entry.kind == OptionKind::Help) {
      parsed.showSheet = true;  // the arguments after it are not looked at
      return parsed;
    }
    if (entry.kind == OptionKind::Version) {
      parsed.showVersion = true;
      return parsed;
    }
    if (entry.kind == OptionKind::Handler) {
      position = ApplyHandlerOption(table, index, args, position,
                                    hasInline ? &inlineValue : nullptr, parsed);
      if (position == 0) return parsed;
      continue;
    }
    // A switch is applied, and listed, the first time it is given.
    if (!listed[index]) {
      parsed.options.Set(entry.which);
      listed[index] = true;
      if (!heading) parsed.messages.push_back({false, ":: OPTIONS"});
      heading = true;
      parsed.messages.push_back({false, "   " + entry.description});
    }
    ++position;
  }
  parsed.run = true;
  return parsed;
}

void ShowParseMessages(const OptionTable& table, const ParsedCommandLine& parsed) {
  for (const ParseMessage& message : parsed.messages) {
    if (!message.problem && parsed.options.quiet) continue;
    const Stream stream = message.problem ? Stream::Error : Stream::Output;
    const int index = message.syntaxOf;
    if (index >= 0 && static_cast<size_t>(index) < table.entries().size()) {
      Print(stream, message.text);
      PrintOptionSyntax(table.entries()[index], stream);
    } else {
      PrintLine(stream, message.text);
    }
  }
}

bool CheckOptionValues(OptionValues& output, const std::string& name, const OptionValues& input,
                       const std::string& label, ParseMessages* messages) {
  bool valid = true;
  std::vector<LabelWord> words = SplitParamLabel(label);
  output.assign(input.size(), "");
  for (size_t k = 1; k < input.size(); ++k) {
    LabelWord word = k - 1 < words.size() ? words[k - 1] : LabelWord{};
    if (word.type == "VAL") {
      // A value that is not a number at all is out of range too.
      double number = 0;
      if (!ReadWholeNumber(input[k], number) || !(number >= 0 && number <= 256)) {
        const std::string text = name + ": <" + word.name + "> must be " + RANGE_TEXT;
        if (messages != nullptr) {
          messages->push_back({true, text});
        } else {
          PrintLine(Stream::Error, text);
        }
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
