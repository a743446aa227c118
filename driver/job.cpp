// Preparing a run: the palette, the conversion table and the image list.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "job.h"
#include "archives/archives.h"
#include "intake/intake.h"
#include "sources/sources.h"
#include "wal/wal.h"

namespace kaltex {
namespace {

// The table of the .dat at path, when it holds one made for this palette;
// otherwise why not (StaleTable for a table of another palette).
Status LoadStoredTable(const Palette& palette, ConversionTable& table, const std::string& path,
                       Reporter& reporter) {
  reporter.Line("Loading conversion table...");
  Status read = ReadTableFile(path, table);
  if (!read.ok()) return read;
  if (!TableMatchesPalette(palette, table)) {
    table = ConversionTable{};
    return Refusal(path, Reason::StaleTable);
  }
  return Status::Ok();
}

// Builds the table for the palette and offers to store it at path.  Throws
// std::bad_alloc when there is no room for it.
Status BuildTable(const Palette& palette, ConversionTable& table, const std::string& path,
                  bool set16, const ConfirmReplace& confirm, Reporter& reporter) {
  reporter.Line("Initializing conversion table...");
  uint32_t size = set16 ? REDUCED_TABLE_SIZE : FULL_TABLE_SIZE;
  table.entries.resize(size);  // every entry is filled by the build
  BuildConversionTable(palette, size, table.entries.data());
  if (!confirm(path)) return Status::Ok();
  reporter.Line("Writing conversion table...");
  return StoreTableFile(table, path);
}

// The files of a run, each with the refusal it will show in its turn (Ok
// for one that can be converted).
using ListedFiles = std::vector<std::pair<std::string, Status>>;

// The map's textures: each is the image found for its name, or the name
// itself with the message that says why it cannot be converted.  With
// -EXport, the .wal file of each name.
ListedFiles ListMapTextures(const BspTextures& textures, const Options& options,
                            const FolderListings& listings) {
  const std::string& sourceFolder = options.sourceFolder;
  const Extensions extensions = ImageExtensions();
  ListedFiles listed;
  for (const std::string& name : textures.names) {
    if (options.exportPng) {
      listed.emplace_back(sourceFolder + name + "." + WAL_EXTENSION, Status::Ok());
      continue;
    }
    MapTextureImage image = FindMapTextureImage(sourceFolder, name, extensions, listings);
    if (!image.path.empty()) {
      listed.emplace_back(image.path, Status::Ok());
      continue;
    }
    const std::string otherCase =
        image.otherCase.empty() ? "" : "differs in case: " + image.otherCase;
    listed.emplace_back(sourceFolder + name,
                        Refusal(sourceFolder + name, Reason::NotFound, otherCase));
  }
  return listed;
}

// The source folder as it is named in messages: without its trailing "/"
// (the root stays "/").
std::string FolderName(const std::string& folder) {
  if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
  return folder;
}

// The images (with -EXport, the .wal files) of the source folder and its
// sub-folders; nothing, after a message, when the folder is missing or cannot
// be read.
ListedFiles ListFolderImages(Options& options, const FolderListings& listings,
                             Reporter& reporter) {
  const Extensions extensions = options.exportPng ? Extensions{WAL_EXTENSION} : ImageExtensions();
  std::string archivePath, inside;
  if (SplitArchivePath(options.sourceFolder, archivePath, inside)) {
    // Loaded once for the run: the reads of its files use it too.
    Status loaded;
    const std::shared_ptr<const Archive> archive = SharedArchive(archivePath, loaded);
    if (!archive) {
      reporter.Show(loaded);
      return {};
    }
    if (options.subFolders) reporter.Line("Searching for files in sub folders...");
    ListedFiles listed;
    std::string spelled;
    for (std::string& image :
         ScanArchiveFolder(*archive, inside, extensions, options.subFolders, listings, &spelled)) {
      listed.emplace_back(std::move(image), Status::Ok());
    }
    if (spelled.empty()) {
      reporter.Show(Refusal(FolderName(options.sourceFolder), Reason::FolderMissing));
    } else {
      // Targets are the paths below the folder as the archive spells it.
      options.sourceFolder = spelled;
    }
    return listed;
  }
  switch (CheckFolder(options.sourceFolder)) {
    case FolderCheck::Missing:
      reporter.Show(Refusal(FolderName(options.sourceFolder), Reason::FolderMissing));
      return {};
    case FolderCheck::Unreadable:
      reporter.Show(Refusal(FolderName(options.sourceFolder), Reason::FolderUnreadable));
      return {};
    case FolderCheck::Readable: break;
  }
  ImageList images;
  if (options.subFolders) {
    reporter.Line("Searching for files in sub folders...");
    images =
        SearchSubFolders(options.sourceFolder, extensions, listings, FolderNotSearched(options));
  } else {
    images = ScanFolder(options.sourceFolder, extensions, listings);
  }
  ListedFiles listed;
  listed.reserve(images.size());
  for (std::string& image : images) listed.emplace_back(std::move(image), Status::Ok());
  return listed;
}

// The images named on the command line, in the order given; one that is
// not a file is refused in its turn.
ListedFiles ListNamedImages(const Options& options) {
  ListedFiles listed;
  for (const std::string& image : options.images) {
    listed.emplace_back(image, FileOrStoredExists(image) ? Status::Ok() : Refusal(image, Reason::NotFound));
  }
  return listed;
}

// The texture names of the map: an editor's .map, or a compiled .bsp.
Status LoadMapTextures(const std::string& path, BspTextures& textures, Reporter& reporter) {
  if (HasExtension(path, "map")) {
    EditorMap map;
    const Status loaded = LoadEditorMap(map, path);
    for (const EditorMap::Skipped& brush : map.skipped) {
      reporter.Problem(path + ": line " + std::to_string(brush.line) + ": " + brush.kind +
                       " skipped (not a Quake II brush)!");
    }
    textures = std::move(map.textures);
    return loaded;
  }
  BspFile bsp;
  const Status loaded = LoadBsp(bsp, path);
  if (loaded.ok()) textures = ListBspTextures(bsp);
  return loaded;
}

// The files of the map when one is named, else of the folder.  A map that
// does not load ends the run (map set, listed empty): nothing is converted.
ListedFiles ListFiles(Options& options, const FolderListings& listings, Reporter& reporter,
                      Status& map) {
  map = Status::Ok();
  if (!options.images.empty()) return ListNamedImages(options);
  if (options.bspPath.empty()) return ListFolderImages(options, listings, reporter);
  reporter.Line("Loading \"" + options.bspPath + "\"...");
  BspTextures textures;
  map = LoadMapTextures(options.bspPath, textures, reporter);
  if (!map.ok()) return {};
  for (const std::string& name : textures.unsafeNames) {
    reporter.Problem("Skipping unsafe texture name: \"" + name + "\"");
  }
  // A source folder inside an archive: its folders are listed from the
  // archive, where the textures' images are then looked for.
  std::string archivePath, inside;
  if (SplitArchivePath(options.sourceFolder, archivePath, inside)) {
    Status loaded;
    if (const std::shared_ptr<const Archive> archive = SharedArchive(archivePath, loaded)) {
      std::string spelled;
      ScanArchiveFolder(*archive, inside, ImageExtensions(), true, listings, &spelled);
      if (!spelled.empty()) options.sourceFolder = spelled;
    }
  }
  return ListMapTextures(textures, options, listings);
}

}  // namespace

namespace {

Status LoadOrBuildTable(const Palette& palette, ConversionTable& table, const std::string& path,
                        bool set16, const ConfirmReplace& confirm, bool rebuildUnreadable,
                        Reporter& reporter) {
  if (palette.count <= 0 || palette.colors.empty()) {
    return Status::Fail(Reason::NoPalette, "Palette file not found or unspecified");
  }
  const auto always = [](const std::string&) { return true; };
  // A table file that cannot be read is shown and, when asked for, built
  // again over it.
  const auto unreadable = [&](const Status& failed) {
    if (!rebuildUnreadable || failed.reason == Reason::NoMemory) return failed;
    reporter.Show(failed);
    return BuildTable(palette, table, path, set16, always, reporter);
  };
  if (IsFile(path)) {
    Status check = CheckTableFile(path);
    // A file of another size is no table: one is built (the question decides
    // whether it replaces the file).
    if (check.reason != Reason::Damaged) {
      if (!check.ok()) return unreadable(check);
      Status loaded = LoadStoredTable(palette, table, path, reporter);
      if (loaded.reason != Reason::StaleTable) return loaded.ok() ? loaded : unreadable(loaded);
      // Rebuilt only when the user lets it be replaced; otherwise the run
      // searches the palette rather than use wrong colours.
      reporter.Show(loaded);
      if (!confirm(path)) return Status::Ok();
      return BuildTable(palette, table, path, set16, always, reporter);
    }
  }
  return BuildTable(palette, table, path, set16, confirm, reporter);
}

}  // namespace

Status PrepareConversionTable(const Palette& palette, ConversionTable& table,
                              const std::string& path, bool set16, const ConfirmReplace& confirm,
                              Reporter& reporter, bool rebuildUnreadable) {
  table = ConversionTable{};
  Status status;
  try {
    status = LoadOrBuildTable(palette, table, path, set16, confirm, rebuildUnreadable, reporter);
  } catch (const std::bad_alloc&) {
    status = Status::Fail(Reason::NoMemory, "");
  }
  // Without room for the table the run still converts: every colour is then
  // searched in the palette.
  if (status.reason == Reason::NoMemory) {
    table = ConversionTable{};
    status = Refusal(path, Reason::NoMemory);
  }
  return status;
}

size_t ImagesToConvert(const Job& job) {
  return size_t(std::count_if(job.entries.begin(), job.entries.end(),
                              [](const Entry& entry) { return !entry.upToDate; }));
}

bool PrepareJob(const Options& options, OverwritePolicy& policy, Reporter& reporter, Job& job) {
  job.options = options;
  if (job.options.sourceFolder.empty()) job.options.sourceFolder = "./";
  // What comes from an archive is written elsewhere: the archive is only read.
  if (job.options.outputFolder.empty()) {
    std::vector<std::string> sources = job.options.images;
    if (sources.empty()) sources.push_back(job.options.sourceFolder);
    for (const std::string& source : sources) {
      std::string archivePath, inside;
      if (SplitArchivePath(source, archivePath, inside)) {
        reporter.Fail(Step::Usage, Status::Fail(Reason::NotWritable, archivePath + ": an archive is read-only, give -Output!"));
        return false;
      }
    }
  }
  Status loaded = LoadPalette(job.palette, job.options.palettePath);
  if (!loaded.ok()) {
    reporter.Fail(Step::Palette, loaded);
    // No palette given: what to give.
    if (job.options.palettePath.empty()) {
      reporter.Problem("Give the game's palette: -PALette pics/colormap.pcx (or the pak0.pak that holds it)");
    }
    return false;
  }
  if (!job.options.lookupPath.empty() && !job.options.exportPng) {
    auto confirm = [&policy](const std::string& path) { return policy.Confirm(path); };
    auto table = std::make_shared<ConversionTable>();
    Status prepared = PrepareConversionTable(job.palette, *table, job.options.lookupPath,
                                             job.options.set16, confirm, reporter,
                                             UpdatesOnly(job.options));
    if (!prepared.ok()) reporter.Fail(Step::Table, prepared);
    if (!table->empty()) job.table = std::move(table);
  }
  Status map;
  ListedFiles listed = ListFiles(job.options, job.listings, reporter, map);
  if (!map.ok()) {
    reporter.Fail(Step::Map, map);
    return false;
  }
  if (listed.empty()) {
    reporter.Fail(Step::Listing, Status::Fail(Reason::NotFound,
                                              job.options.exportPng ? "No texture found" : "No image found"));
    return false;
  }
  // The output folder is made before anything is written; a run that cannot
  // have it converts nothing.
  Status made = MakeOutputFolder(job.options);
  if (!made.ok()) {
    reporter.Fail(Step::Image, made);
    return false;
  }
  MakeEntries(job, std::move(listed));
  return true;
}

}  // namespace kaltex
