// The command line: the options a run takes, their table, the parser and the
// usage sheet built from the table (driver-internal).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

// What the command line asks for.  Empty paths were not given.
struct Options {
  bool replace = false;     // -Replace: replace existing files without asking
  bool skip = false;        // -SKip: never replace existing files
  bool subFolders = false;  // -SubFolders
  bool noCheck = false;     // -NoCheck: refuse sides that are not powers of two
  bool set16 = false;       // -Set16: build the reduced table
  bool exportPng = false;   // -EXport: .wal textures to PNG images instead
  bool quiet = false;       // -Quiet: only problems, the question and the report
  bool update = false;      // -Update: only images newer than their textures
  bool trueColor = false;   // -TrueColor: each image beside its texture under -Output
  uint32_t alphaThreshold = 0;
  uint32_t shrink = 1;  // -SHrink: textures 1/shrink the size of their images
  uint32_t jobs = 0;        // -Jobs: images converted at once; 0: one per core
  std::string palettePath;
  std::string lookupPath;
  std::string bspPath;
  // Images (with -EXport, .wal files) named on the command line, in the
  // order given: converted in place of the folder scan or the map's list.
  std::vector<std::string> images;
  std::string sourceFolder;
  std::string outputFolder;  // -Output: the textures go under it (as typed)
};

// The version the program shows.
constexpr const char* VERSION = "0.5b";
// The exit code of a mistake on the command line (sysexits' usage error).
constexpr int EXIT_USAGE = 64;

// A line the parser has to show.  The lines are shown once the parse is
// over, since -Quiet and -Version decide what is shown at all, wherever they
// stand.
struct ParseMessage {
  bool problem = false;  // a mistake on the command line: standard error
  std::string text;
  int syntaxOf = -1;     // the option whose syntax ends the line (an index), or -1
};
using ParseMessages = std::vector<ParseMessage>;

// Stores a text value; a line it has to show goes to messages.
using TextSetter = void (*)(Options& options, const std::string& value, ParseMessages& messages);

enum class OptionKind {
  Help,     // shows the usage sheet and stops
  Version,  // shows the version and stops
  Switch,   // sets a flag
  Number,   // takes a number within a range
  Text,     // takes a text (a path)
};

struct OptionEntry {
  std::string name;
  std::string shortForm;    // the name's capitals: "-PALette" -> "-PAL"
  std::string description;
  OptionKind kind = OptionKind::Help;
  bool Options::*flag = nullptr;  // a switch's
  // A value's name in the usage texts ("Threshold"), for Number and Text.
  std::string valueName;
  // A number's setting and range; it is stored rounded half to even.
  uint32_t Options::*number = nullptr;
  uint32_t least = 0;
  uint32_t most = 0;
  bool powersOfTwo = false;  // only the powers of two from least to most
  TextSetter text = nullptr;
  bool TakesValue() const { return kind == OptionKind::Number || kind == OptionKind::Text; }
};

class OptionTable {
 public:
  void AddHelp(const std::string& name, const std::string& description);
  void AddVersion(const std::string& name, const std::string& description);
  void AddSwitch(const std::string& name, bool Options::*flag, const std::string& description);
  void AddNumber(const std::string& name, const std::string& valueName, uint32_t Options::*number,
                 uint32_t least, uint32_t most, const std::string& description,
                 bool powersOfTwo = false);
  void AddText(const std::string& name, const std::string& valueName, TextSetter text,
               const std::string& description);
  const std::vector<OptionEntry>& entries() const { return entries_; }
  // Index of the entry whose name or short form equals the argument (spaces
  // trimmed, letter case ignored, "--" taken as "-"), or -1.
  int Find(const std::string& argument) const;
  // The name of the option nearest to an unknown argument of four letters
  // or more (dashes not counted, letter case ignored): at most two edits
  // (a letter added, taken away or changed) from it, the first in the table
  // of the nearest; "" when none is that near.
  std::string Nearest(const std::string& argument) const;

 private:
  OptionEntry& Add(const std::string& name, OptionKind kind, const std::string& description);
  std::vector<OptionEntry> entries_;
};

// The program's options, in the order the usage sheet lists them.
OptionTable DefaultOptionTable();

struct ParsedCommandLine {
  bool run = false;  // false: the run ends here with exitCode
  int exitCode = 0;
  bool showSheet = false;    // no argument, or -Help: the usage sheet, then the end
  bool showVersion = false;  // -Version: the version line alone, then the end
  Options options;
  ParseMessages messages;    // in order; nothing is shown by the parse itself
};
// args[0] is the program's name.  Parsing stops at the first problem (exit
// code EXIT_USAGE), at -Help and at -Version; empty arguments are skipped
// (only empty arguments count as none).  An option may be written with two
// dashes, and a value may follow "=" in the option's own argument.  A number
// outside its option's range, or that is no number at all, is a problem.
ParsedCommandLine ParseCommandLine(const OptionTable& table, const std::vector<std::string>& args);
// Shows what the parse had to say: mistakes on standard error, the rest on
// standard output unless -Quiet was given.
void ShowParseMessages(const OptionTable& table, const ParsedCommandLine& parsed);

// A number as a whole text (spaces around it aside): decimal, with an
// optional sign, fraction and exponent ("12.5", "1e2"), or hexadecimal after
// "&H" or "0x" ("&H80", "0x80"); false for anything else.
bool ReadNumber(const std::string& text, double& value);
// Round to nearest, halves to even.
int64_t RoundHalfEven(double value);
// The capitals of a name, and whatever is no lower-case letter: "-SetAlpha"
// -> "-SA", "-Set16" -> "-S16".
std::string DeriveShortForm(const std::string& name);

// The usage sheet (standard output) and the one-option syntax line.
void ShowUsageSheet(const OptionTable& table);
void PrintOptionSyntax(const OptionEntry& entry, Stream stream = Stream::Output);

}  // namespace kaltex
