// A run's work: the palette, the conversion table and the entries to
// convert or export, prepared once, then converted or exported
// (driver-internal).
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "options.h"
#include "prompt.h"
#include "report.h"
#include "palette/palette.h"
#include "wal/wal.h"
#include "platform/platform.h"

namespace kaltex {

// One listed file and everything the run knows of it, worked out once when
// the job is prepared.
struct Entry {
  // The listed image (with -EXport, the listed .wal); for a map texture
  // without an image, the source folder + its name.
  std::string source;
  // What it writes: the .wal (with -EXport, the PNG).
  std::string target;
  // Where the other frames of its animation are looked for: the folder of
  // its image, wherever its texture goes.
  std::string framesFolder;
  // The .wal_json whose surface properties go into its texture; "" when none.
  std::string sidecar;
  // With -Update: its texture is up to date and is neither read nor written.
  // Also, with or without -Update, for a map's texture without an image
  // whose texture is already at its target (the game's own, or made
  // earlier): no failure, counted with the up-to-date ones.
  bool upToDate = false;
  bool stock = false;  // that map texture
  // With -Update: the files of its texture whose times are in the future
  // (it is written, and this is shown in its turn).
  std::vector<std::string> untrusted;
  // Not Ok: it is listed but cannot be converted, and this is shown in its
  // turn.
  Status refusal;
};

struct Job {
  Options options;
  Palette palette;
  // The -LookUp table, when one was loaded or built for this palette.
  std::shared_ptr<const ConversionTable> table;
  std::vector<Entry> entries;
  // What every texture of the run is made with besides its image and its
  // sidecar: the palette's colours, the kind of colour search, -SetAlpha.
  TextureOrigin madeWith;
  // The palette file as it is when the entries are made (its time counts
  // for textures without a note).
  FileStamp paletteFile;
  // The folders read during the run, each once: the image search, the map's
  // textures and the frames of the animations look there.
  FolderListings listings;
};

// Asked before an existing file is replaced; true = go ahead.
using ConfirmReplace = std::function<bool(const std::string& path)>;
// Loads the .dat at path into table or builds it (reduced with set16) and
// offers to store it.  Not Ok (for the caller to show) when the file could
// not be read or written (the table built is still used), or when memory ran
// out (path + ": not enough memory!"; no table: every colour is searched in
// the palette).  A loaded table made for another palette is shown (path +
// ": built for another palette!") and never used: it is rebuilt when confirm
// allows replacing the file, else the run searches the palette.  With
// rebuildUnreadable (-Update), a file that cannot be read is shown and a
// table is built and stored over it without asking.
Status PrepareConversionTable(const Palette& palette, ConversionTable& table,
                              const std::string& path, bool set16, const ConfirmReplace& confirm,
                              Reporter& reporter, bool rebuildUnreadable = false);

// What -Output means, and the rest of where an entry's files are
// (entries.cpp, the one place for both).
//
// What an entry of the list writes: the .wal beside the image, or with
// -EXport the PNG beside the .wal.  With -Output, at the entry's path below
// the source folder, under the output folder instead.
std::string TargetFor(const Options& options, const std::string& source);
// The sidecar (x.wal_json) whose surface properties go into the texture the
// image writes at target (x.wal): the one beside the target; when the target
// is not beside the image and there is none there, the one beside the image;
// "" when neither exists.  Anything standing at the name counts (a sidecar
// that cannot be read is refused when it is read, not passed over).
std::string SidecarFor(const std::string& image, const std::string& target);
// The folder below the source folder that its search passes over: the
// output folder, which holds what earlier runs wrote, not art.
const std::string& FolderNotSearched(const Options& options);
// The folder texture names start below when a target's path has no
// "textures" folder: the output folder, taken as the game's textures folder
// ("" without -Output: the last folder names it).
const std::string& NamesBelow(const Options& options);
// The sidecar beside the image that is passed over because the one beside
// the target (used) applies; "" when there is none.
std::string UnusedSidecar(const std::string& image, const std::string& used);
// With -TrueColor and -Output, where the true-colour picture of an image
// whose format later engines load as it is (replacementExtension "tga",
// "png" or "jpg"; "" for other formats, which go as PNG) goes beside the
// texture at target: x.tga, x.png or x.jpg.  "" otherwise: without
// -Output the image lies beside its texture already.
std::string PictureFor(const Options& options, const std::string& target,
                       const char* replacementExtension);
// Whether the run puts pictures beside its textures (PictureFor).
bool WritesPictures(const Options& options);
// The pictures beside the texture at target that later engines would load
// in its place (x.tga, x.png, x.jpg that exist) other than except.
std::vector<std::string> PicturesBeside(const std::string& target, const std::string& except);
// The output folder, made before anything is written; Ok without -Output.
Status MakeOutputFolder(const Options& options);
// The folder of a target under the output folder, made the first time;
// nothing to do without -Output (a target beside its source).
Status MakeTargetFolder(const Options& options, const std::string& target);
// Whether the run leaves up-to-date textures alone: -Update, unless -SKip
// keeps every existing file anyway or the run exports.
bool UpdatesOnly(const Options& options);
// What the texture of an entry is made from, given its image as read and
// the sidecar applied (hasSidecar false: none).
TextureOrigin OriginOf(const Job& job, const FileIdentity& image, bool hasSidecar,
                       uint64_t sidecar);
// A time that far after the clock is in the future: a file written a moment
// ago on a machine whose clock is a little ahead is not.
constexpr int64_t FUTURE_SLACK_NS = 2000000000;
// Whether an entry's texture is up to date.  Its target must be a regular
// file that reads as a .wal with its four levels, whose name, next frame
// (a frame added to or taken from its animation), surface flags, content
// flags and value are those its sidecar and its frames give now.  Then,
// when the texture keeps a note of what it was made from, that must be what
// it would be made from now: the same image file in the same state, the
// same palette colours, colour search and -SetAlpha, the same sidecar with
// the same bytes, or none as then.  A texture without a note (made by
// another program or version, or copied without it) must instead be
// modified no earlier than the image, the palette and the sidecar.  A file
// time in the future (the image's, the sidecar's, the texture's) is not
// trusted: not up to date, and the path is added to untrusted when given.
// With -TrueColor and -Output, the picture beside the texture is part of
// it: one of x.tga, x.png, x.jpg must be a regular file with the
// texture's note (without notes, modified no earlier than the image).  The
// image is never read.
bool IsUpToDate(const Job& job, const Entry& entry,
                std::vector<std::string>* untrusted = nullptr);
// The entries of the listed files, in list order (each refusal kept with its
// file): targets, frames folders, sidecars and, with -Update, whether each is
// up to date.  Sets job.madeWith from the job's palette, table and options,
// and job.paletteFile.
void MakeEntries(Job& job, std::vector<std::pair<std::string, Status>> listed);

// The entries of the job that are not up to date: every one without -Update.
size_t ImagesToConvert(const Job& job);
// Loads the palette and the table and lists the entries.  False when the run
// ends here (the reporter holds the exit code).
bool PrepareJob(const Options& options, OverwritePolicy& policy, Reporter& reporter, Job& job);

// The most images converted at once; -Jobs takes more (up to 256), for
// scripts written for larger machines.
constexpr unsigned MOST_THREADS = 64;
// How many images the job converts at once: -Jobs, or one per processor.
unsigned ConversionThreads(const Options& options);
// Converts every entry of the job.  An image that runs out of memory is
// reported as unreadable and the run goes on with the next.  With more than
// one thread, images are loaded and encoded ahead on worker threads and
// several textures are flushed to disk at once; what is shown, asked and
// written is the same, in the same order, as one image after another.
void Convert(const Job& job, OverwritePolicy& policy, Reporter& reporter);
// Writes a PNG of level 0 (and its sidecar) for every .wal of the job; an
// existing file is never replaced.
void Export(const Job& job, Reporter& reporter);

}  // namespace kaltex
