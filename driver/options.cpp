// The option table, the program's options and the command-line parser.
#include <algorithm>
#include <cctype>
#include <cstdint>

#include "options.h"
#include "palette/palette.h"

namespace kaltex {
namespace {

std::string WithExtension(const std::string& text, const std::string& extension) {
  return HasExtension(text, extension) ? text : text + "." + extension;
}

void OnLookUp(Options& options, const std::string& value, ParseMessages&) {
  options.lookupPath = PosixPath(WithExtension(value, "dat"));
}

// A name of one of the palette formats is used as it stands; any other gets
// the first format's extension (".act").
void OnPalette(Options& options, const std::string& value, ParseMessages&) {
  options.palettePath = PaletteFileFor(PosixPath(value));
}

// "Palette .act/.pcx/.lmp/.pal (required)": the formats -PALette takes.
std::string PaletteDescription() {
  std::string formats;
  for (const std::string& extension : PaletteExtensions()) {
    formats += (formats.empty() ? "." : "/.") + extension;
  }
  return "Palette " + formats + " (required)";
}

void OnFolder(Options& options, const std::string& value, ParseMessages&) {
  options.sourceFolder = NormalizePath(value);
}

// The folder as typed, "\\" turned into "/": messages name it so.
void OnOutput(Options& options, const std::string& value, ParseMessages&) {
  options.outputFolder = PosixPath(value);
}

// A map is a compiled ".bsp" or an editor's ".map": a name with neither
// extension gets ".bsp" (from the last "." of the file-name part).
void OnSource(Options& options, const std::string& value, ParseMessages& messages) {
  std::string path = PosixPath(value);
  if (!HasExtension(path, "bsp") && !HasExtension(path, "map")) {
    path = ReplaceExtension(path, "bsp");
    messages.push_back({false, "Forcing BSP filename."});
  }
  options.bspPath = path;
}

// An argument that begins with "-" and is no option, with the option it may
// have meant.
void ReportUnknown(const std::string& argument, const OptionTable& table,
                   ParsedCommandLine& parsed) {
  const std::string meant = table.Nearest(argument);
  parsed.messages.push_back({true, "   Argument unknown: \"" + argument + "\"" +
                                       (meant.empty() ? "" : " (did you mean " + meant + "?)")});
  parsed.exitCode = EXIT_USAGE;
}

// The number of letters added, taken away or changed that make one word the
// other (both in lower case already).
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A word without its leading dashes, in lower case.
std::string Bare(const std::string& word) {
  const size_t start = word.find_first_not_of('-');
  return start == std::string::npos ? "" : LowerCase(word.substr(start));
}

std::string Argument(const std::vector<std::string>& args, size_t index) {
  return index < args.size() ? args[index] : std::string();
}

// "--name" is "-name"; a lone "--" stays as it is.
std::string OneDash(const std::string& name) {
  if (name.size() > 2 && name[0] == '-' && name[1] == '-') return name.substr(1);
  return name;
}

// Takes the value of the option at argument position: the text after "=" in
// its own argument (inlineValue, when given), else the argument that
// follows; checks a number against its range and stores the value.  A value
// that is empty or is itself an option (a script's empty variable before the
// next option) is missing, never taken for a path.  Returns the position of
// the next argument, or 0 when parsing must stop (exitCode set).
size_t ApplyValueOption(const OptionTable& table, int index, const std::vector<std::string>& args,
                        size_t position, const std::string* inlineValue,
                        ParsedCommandLine& parsed) {
  const OptionEntry& entry = table.entries()[index];
  size_t next = position + 1;
  const std::string value = inlineValue != nullptr ? *inlineValue : Argument(args, next++);
  if (value.empty() || (inlineValue == nullptr && table.Find(value) >= 0)) {
    parsed.messages.push_back({true, "   Missing parameters: ", index});
    parsed.exitCode = EXIT_USAGE;
    return 0;
  }
  if (entry.kind == OptionKind::Text) {
    entry.text(parsed.options, value, parsed.messages);
    return next;
  }
  // A value that is not a number at all is out of range too.
  double number = 0;
  const bool read = ReadNumber(value, number) && number >= entry.least && number <= entry.most;
  const int64_t rounded = read ? RoundHalfEven(number) : 0;
  if (!read || (entry.powersOfTwo && (rounded & (rounded - 1)) != 0)) {
    std::string range = "a value between " + std::to_string(entry.least) + " and " +
                        std::to_string(entry.most) + " (included)";
    if (entry.powersOfTwo) {
      // "1, 2, 4, 8 or 16"
      range.clear();
      for (uint32_t power = entry.least; power <= entry.most; power *= 2) {
        if (!range.empty()) range += power * 2 > entry.most ? " or " : ", ";
        range += std::to_string(power);
      }
    }
    parsed.messages.push_back({true, entry.name + ": <" + entry.valueName + "> must be " + range});
    parsed.exitCode = EXIT_USAGE;
    return 0;
  }
  parsed.options.*entry.number =
      static_cast<uint32_t>(std::clamp<int64_t>(RoundHalfEven(number), entry.least, entry.most));
  return next;
}

}  // namespace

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

void OptionTable::AddSwitch(const std::string& name, bool Options::*flag,
                            const std::string& description) {
  Add(name, OptionKind::Switch, description).flag = flag;
}

void OptionTable::AddNumber(const std::string& name, const std::string& valueName,
                            uint32_t Options::*number, uint32_t least, uint32_t most,
                            const std::string& description, bool powersOfTwo) {
  OptionEntry& entry = Add(name, OptionKind::Number, description);
  entry.valueName = valueName;
  entry.number = number;
  entry.least = least;
  entry.most = most;
  entry.powersOfTwo = powersOfTwo;
}

void OptionTable::AddText(const std::string& name, const std::string& valueName, TextSetter text,
                          const std::string& description) {
  OptionEntry& entry = Add(name, OptionKind::Text, description);
  entry.valueName = valueName;
  entry.text = text;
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

std::string OptionTable::Nearest(const std::string& argument) const {
  constexpr size_t kShortest = 4, kMostEdits = 2;
  const std::string typed = Bare(TrimSpaces(argument));
  if (typed.size() < kShortest) return "";
  const OptionEntry* nearest = nullptr;
  size_t least = kMostEdits + 1;
  for (const OptionEntry& entry : entries_) {
    const size_t edits = EditDistance(typed, Bare(entry.name));
    if (edits < least) {
      least = edits;
      nearest = &entry;
    }
  }
  return nearest != nullptr ? nearest->name : "";
}

OptionTable DefaultOptionTable() {
  OptionTable table;
  table.AddHelp("-Help", "Show usage sheet");
  table.AddSwitch("-Replace", &Options::replace, "Always overwrite existing files");
  table.AddSwitch("-SKip", &Options::skip, "Never overwrite existing files");
  table.AddSwitch("-SubFolders", &Options::subFolders, "Also parse sub folders");
  table.AddSwitch("-NoCheck", &Options::noCheck, "Refuse non-power-of-two sizes");
  table.AddSwitch("-Set16", &Options::set16, "Use 16-bit conversion instead of 24");
  table.AddNumber("-SetAlpha", "Threshold", &Options::alphaThreshold, 0, 256,
                  "Alpha transparency threshold");
  table.AddText("-LookUp", "File", OnLookUp, "Color conversion table");
  table.AddText("-PALette", "File", OnPalette, PaletteDescription());
  table.AddText("-Folder", "Path", OnFolder, "Source directory");
  table.AddText("-Source", "File", OnSource, "Source .BSP");
  table.AddSwitch("-EXport", &Options::exportPng, "Export .wal textures as PNG images");
  // Scripts may ask for up to 256; the run starts at most MOST_THREADS.
  table.AddNumber("-Jobs", "Count", &Options::jobs, 0, 256,
                  "Images converted at once (0: one per core)");
  table.AddVersion("-Version", "Show the version and stop");
  table.AddSwitch("-Quiet", &Options::quiet, "Only problems and the report");
  table.AddText("-Output", "Path", OnOutput, "Write textures under this folder");
  table.AddSwitch("-Update", &Options::update, "Convert only images newer than their textures");
  table.AddNumber("-SHrink", "Factor", &Options::shrink, 1, 16,
                  "Make textures 1/n the size of their images", true);
  table.AddSwitch("-TrueColor", &Options::trueColor, "Also put the images beside their textures for ports");
  return table;
}

namespace {

// The position of the first argument from position on that is not empty:
// an empty argument where an option may stand is skipped.
size_t NextArgument(const std::vector<std::string>& args, size_t position) {
  while (position < args.size() && args[position].empty()) ++position;
  return position;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const OptionTable& table,
                                   const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // No argument at all (or only empty ones), or "-Help" anywhere, shows the
  // usage sheet.
  if (NextArgument(args, 1) >= args.size()) {
    parsed.showSheet = true;
    return parsed;
  }
  parsed.messages.push_back({false, ":: Parsing command line parameters"});
  std::vector<bool> listed(table.entries().size(), false);
  bool heading = false;
  for (size_t position = NextArgument(args, 1); position < args.size();
       position = NextArgument(args, position)) {
    const std::string argument = args[position];
    int index = table.Find(argument);
    // "-PAL=q2.pcx": a value after the first "=".
    std::string inlineValue;
    bool hasInline = false;
    if (index < 0) {
      const std::string trimmed = TrimSpaces(argument);
      const size_t equals = trimmed.find('=');
      if (equals != std::string::npos) {
        index = table.Find(trimmed.substr(0, equals));
        if (index >= 0 && !table.entries()[index].TakesValue()) index = -1;
        // Spaces around the value go at both ends, as around the option.
        inlineValue = TrimSpaces(trimmed.substr(equals + 1));
        hasInline = true;
      }
    }
    if (index < 0 && argument[0] != '-') {
      // Neither an option nor an option's value: an image to convert.
      parsed.options.images.push_back(PosixPath(argument));
      ++position;
      continue;
    }
    if (index < 0) {
      ReportUnknown(argument, table, parsed);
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
    if (entry.TakesValue()) {
      position = ApplyValueOption(table, index, args, position, hasInline ? &inlineValue : nullptr,
                                  parsed);
      if (position == 0) return parsed;
      continue;
    }
    // A switch is applied, and listed, the first time it is given.
    if (!listed[index]) {
      parsed.options.*entry.flag = true;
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
      Print(message.text, stream);
      PrintOptionSyntax(table.entries()[index], stream);
    } else {
      PrintLine(message.text, stream);
    }
  }
}

std::string DeriveShortForm(const std::string& name) {
  std::string kept;
  for (char c : name) {
    if (std::toupper(static_cast<unsigned char>(c)) == static_cast<unsigned char>(c)) kept += c;
  }
  return UpperCase(TrimSpaces(kept));
}

}  // namespace kaltex
