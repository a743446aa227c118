// The program: the command line parsed into options, a job prepared from them
// (palette, conversion table, image list), and the conversion, which reports
// through one place that also decides the exit code.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "intake/intake.h"
#include "palette/palette.h"
#include "platform/platform.h"
#include "sources/sources.h"
#include "wal/wal.h"

namespace kaltex {

// ---------------------------------------------------------------------------
// Options
// ---------------------------------------------------------------------------

enum class Switch { Replace, Skip, SubFolders, NoCheck, Set16, Export, Quiet, Update };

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
  uint32_t alphaThreshold = 0;
  uint32_t jobs = 0;        // -Jobs: images converted at once; 0: one per core
  std::string palettePath;
  std::string lookupPath;
  std::string bspPath;
  std::string sourceFolder;
  std::string outputFolder;  // -Output: the textures go under it (as typed)

  void Set(Switch which);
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

// Parameter values of one option, indexed from 1 (index 0 unused).
using OptionValues = std::vector<std::string>;
// Stores the values; a line it has to show goes to messages.
using OptionHandler = void (*)(Options& options, const OptionValues& values,
                               ParseMessages& messages);

enum class OptionKind { Help, Version, Switch, Handler };

struct OptionEntry {
  std::string name;
  std::string shortForm;    // the name's capitals: "-PALette" -> "-PAL"
  std::string paramLabel;   // handler options: "TYPE:Name" words
  std::string description;
  OptionKind kind = OptionKind::Help;
  Switch which = Switch::Replace;  // for a switch
  OptionHandler handler = nullptr;
  int paramCount = 0;
};

class OptionTable {
 public:
  void AddHelp(const std::string& name, const std::string& description);
  void AddVersion(const std::string& name, const std::string& description);
  void AddSwitch(const std::string& name, Switch which, const std::string& description);
  void AddHandler(const std::string& name, const std::string& paramLabel, OptionHandler handler,
                  const std::string& description);
  const std::vector<OptionEntry>& entries() const { return entries_; }
  // Index of the entry whose name or short form equals the argument (spaces
  // trimmed, letter case ignored, "--" taken as "-"), or -1.
  int Find(const std::string& argument) const;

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
// dashes, and a handler's value may follow "=" in the option's own argument.
ParsedCommandLine ParseCommandLine(const OptionTable& table, const std::vector<std::string>& args);
// Shows what the parse had to say: mistakes on standard error, the rest on
// standard output unless -Quiet was given.
void ShowParseMessages(const OptionTable& table, const ParsedCommandLine& parsed);
// Checks the values of one handler option against its label: a "VAL" value
// must be a number in 0..256.  False when one is not; the messages go to
// messages, or straight to standard error when it is null.
bool CheckOptionValues(OptionValues& output, const std::string& name, const OptionValues& input,
                       const std::string& label, ParseMessages* messages = nullptr);

// Number reading: "&H", "&O", "&B" bases, "0x" hexadecimal, decimal with an
// "E" or "D" exponent; as far as the text holds a number (0 when none).
double ReadNumber(const std::string& text);
// The same for a text that must be a number as a whole (spaces around it
// aside); false when it is not.
bool ReadWholeNumber(const std::string& text, double& value);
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
std::vector<LabelWord> SplitParamLabel(const std::string& label);

// The usage sheet (standard output) and the one-option syntax line.
void ShowUsageSheet(const OptionTable& table);
void PrintOptionSyntax(const OptionEntry& entry, Stream stream = Stream::Output);

// ---------------------------------------------------------------------------
// The overwrite question
// ---------------------------------------------------------------------------

// Shows message + "? [" + choices + "]" and returns the 1-based answer
// number.  At end of input it answers with the choice whose letter is "n"
// (0 when there is none).
int ChoicePrompt(const std::string& message, const std::string& choices);

// Decides about existing targets for the whole run: asks, unless -Replace,
// -SKip or an earlier "Always" / "Skip all" decided already.
class OverwritePolicy {
 public:
  OverwritePolicy(bool replaceAll, bool skipAll) : replaceAll_(replaceAll), skipAll_(skipAll) {}
  // True = write (the writer replaces the file by renaming over it).  An
  // absent target needs no question; with -SKip (or "Skip all") anything at
  // the path is kept silently; a target that may not be replaced (a folder,
  // a special entry, a file the user may not write) is not asked about: true,
  // so that the writer reports it as "unable to write!".
  // beforeQuestion runs just before a question is shown (not when the
  // answer is already decided).
  bool Confirm(const std::string& path, const std::function<void()>& beforeQuestion = {});

 private:
  bool replaceAll_;
  bool skipAll_;
};

// ---------------------------------------------------------------------------
// The run
// ---------------------------------------------------------------------------

// The steps of a run whose failures count for the exit code.
enum class Step {
  Palette,  // loading the palette: the run ends
  Table,    // loading, building or storing the -LookUp table: the run goes on
  Listing,  // listing the images: none found ends the run
  Map,      // loading the map: the folder is converted instead
  Image,    // one listed image: reading, checking or writing its texture
  Sidecar,  // reading the .wal_json of one image: its texture is not written
  Run,      // the run as a whole (memory ran out where it cannot go on)
};

// The exit code of a failure of step for reason: the one table of them.
int ExitCodeFor(Step step, Reason reason);
// The exit code of a run that ran out of memory where it could not go on.
constexpr int EXIT_NO_MEMORY = 8;

// Where the run's lines go and what decides its exit code.  The first that
// applies: 6 when a texture could not be written, 7 when a listed image was
// not converted (or the map could not be loaded and the folder was used),
// then the status of the palette, the table or the image list, else 0.
// A file kept by the user's No or by -SKip is not a failure.
class Reporter {
 public:
  explicit Reporter(bool quiet = false) : quiet_(quiet) {}
  // A line of progress: standard output, not shown with -Quiet.
  void Line(const std::string& text);
  // A line that reports a problem (something failed or was not used):
  // standard error, always shown.
  void Problem(const std::string& text);
  // Shows the message of a step that did not succeed (when it has one), as
  // a problem.
  void Show(const Status& status);
  // Shows the message of a failed step and counts it for the exit code.
  void Fail(Step step, const Status& status);
  // Counts a failure whose message was shown elsewhere.
  void Count(Step step, Reason reason);
  // The report line that ends a run: standard output, always shown.
  void Result(const std::string& text);
  void TextureWritten() { ++written_; }
  // A texture left alone because it is up to date (-Update).
  void TextureUpToDate() { ++upToDate_; }
  int ExitCode() const;
  // The .wal files written.
  size_t Written() const { return written_; }
  size_t UpToDate() const { return upToDate_; }

 private:
  bool quiet_ = false;
  int exitCode_ = 0;
  bool writeFailed_ = false;
  bool notConverted_ = false;
  size_t written_ = 0;
  size_t upToDate_ = 0;
};

// Asked before an existing file is replaced; true = go ahead.
using ConfirmReplace = std::function<bool(const std::string& path)>;
// Loads the .dat at path or builds the table (reduced with set16) and offers
// to store it.  Not Ok (for the caller to show) when the file could not be
// read or written (the table built is still used), or when memory ran out
// (path + ": not enough memory!"; no table: every colour is searched in the
// palette).  A loaded table made for another palette is shown (path + ":
// built for another palette!") and never used: it is rebuilt when confirm
// allows replacing the file, else the run searches the palette.  With
// rebuildUnreadable (-Update), a file that cannot be read is shown and a
// table is built and stored over it without asking.
Status PrepareConversionTable(const Palette& palette, ConversionTable& table,
                              const std::string& path, bool set16, const ConfirmReplace& confirm,
                              Reporter& reporter, bool rebuildUnreadable = false);

struct Job {
  Options options;
  Palette palette;
  // The -LookUp table, when one was loaded or built for this palette.
  std::shared_ptr<const ConversionTable> table;
  ImageList images;
  // What each entry of images writes (TargetFor), in the same order.
  ImageList targets;
  // With -Update: whether each entry's texture is up to date (IsUpToDate),
  // decided once before the conversion; empty without it.
  std::vector<bool> upToDate;
  // Entries of images that are listed but cannot be converted (a map
  // texture without an image), by index, with the message shown in their turn.
  std::map<size_t, Status> unavailable;
  // The folders read during the run, each once: the image search, the map's
  // textures and the frames of the animations look there.
  FolderListings listings;
};
// What an entry of the image list writes: the .wal beside the image, or
// with -EXport the PNG beside the .wal.  With -Output, at the entry's path
// below the source folder, under the output folder instead.
std::string TargetFor(const Options& options, const std::string& entry);
// The sidecar (x.wal_json) whose surface properties go into the texture that
// image writes at target (x.wal): the one beside the target; when the target
// is not beside the image and there is none there, the one beside the image;
// "" when neither exists.  Anything standing at the name counts (a sidecar
// that cannot be read is refused when it is read, not passed over).
std::string SidecarFor(const std::string& image, const std::string& target);
// Whether the run leaves up-to-date textures alone: -Update, unless -SKip
// keeps every existing file anyway or the run exports.
bool UpdatesOnly(const Options& options);
// Whether the texture of entry index is up to date: its target is a regular
// file modified no earlier than the image, the palette and the sidecar that
// applies (SidecarFor), whose header holds the name and next frame a
// conversion would give now (a frame added to or taken from its animation).
// The image is never read.
bool IsUpToDate(const Job& job, size_t index);
// The images of the job that are not up to date: every one without -Update.
size_t ImagesToConvert(const Job& job);
// Loads the palette and the table and lists the images.  False when the run
// ends here (the reporter holds the exit code).
bool PrepareJob(const Options& options, OverwritePolicy& policy, Reporter& reporter, Job& job);
// How many images the job converts at once: -Jobs, or one per processor.
unsigned ConversionThreads(const Options& options);
// Converts every image of the job.  An image that runs out of memory is
// reported as unreadable and the run goes on with the next.  With more than
// one thread, images are loaded and encoded ahead on worker threads and
// several textures are flushed to disk at once; what is shown, asked and
// written is the same, in the same order, as one image after another.
void Convert(const Job& job, OverwritePolicy& policy, Reporter& reporter);
// Writes a PNG of level 0 beside every .wal of the job (job.images holds the
// .wal files); an existing file is never replaced.
void Export(const Job& job, Reporter& reporter);

std::string FormatElapsedTime(double seconds);
void PrintBanner();
// One whole run; returns the exit code.
int RunProgram(const std::vector<std::string>& args);

}  // namespace kaltex
