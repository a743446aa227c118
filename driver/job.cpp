// Preparing a run: the palette, the conversion table and the image list.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "driver/driver.h"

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

// The map's textures: each entry is the image found for its name, or the
// name itself with the message that says why it cannot be converted.  With
// -EXport, the .wal file of each name.
void ListMapTextures(const BspTextures& textures, const std::string& sourceFolder, Job& job) {
  const Extensions extensions = ImageExtensions();
  for (const std::string& name : textures.names) {
    if (job.options.exportPng) {
      job.images.push_back(sourceFolder + name + "." + WAL_EXTENSION);
      continue;
    }
    MapTextureImage image = FindMapTextureImage(sourceFolder, name, extensions, job.listings);
    if (!image.path.empty()) {
      job.images.push_back(image.path);
      continue;
    }
    job.unavailable[job.images.size()] =
        Refusal(sourceFolder + name, Reason::NotFound,
                image.otherCase.empty() ? "" : "differs in case: " + image.otherCase);
    job.images.push_back(sourceFolder + name);
  }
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
ImageList ListFolderImages(const Options& options, const FolderListings& listings,
                           Reporter& reporter) {
  const Extensions extensions = options.exportPng ? Extensions{WAL_EXTENSION} : ImageExtensions();
  switch (CheckFolder(options.sourceFolder)) {
    case FolderCheck::Missing:
      reporter.Show(Refusal(FolderName(options.sourceFolder), Reason::FolderMissing));
      return {};
    case FolderCheck::Unreadable:
      reporter.Show(Refusal(FolderName(options.sourceFolder), Reason::FolderUnreadable));
      return {};
    case FolderCheck::Readable: break;
  }
  if (options.subFolders) {
    reporter.Line("Searching for files in sub folders...");
    // An output folder inside the source tree holds what earlier runs
    // wrote, not art: it is not searched.
    return SearchSubFolders(options.sourceFolder, extensions, listings, options.outputFolder);
  }
  return ScanFolder(options.sourceFolder, extensions, listings);
}

// The images of the map when one is named and loads, else of the folder.  A
// map that does not load makes the run a failure even when the folder's
// images convert.
void ListImages(Job& job, Reporter& reporter) {
  const Options& options = job.options;
  if (!options.bspPath.empty()) {
    reporter.Line("Loading \"" + options.bspPath + "\"...");
    BspFile bsp;
    Status status = LoadBsp(bsp, options.bspPath);
    if (status.ok()) {
      BspTextures textures = ListBspTextures(bsp);
      for (const std::string& name : textures.unsafeNames) {
        reporter.Problem("Skipping unsafe texture name: \"" + name + "\"");
      }
      ListMapTextures(textures, options.sourceFolder, job);
      return;
    }
    reporter.Show(status);
    job.images = ListFolderImages(options, job.listings, reporter);
    if (!job.images.empty()) reporter.Count(Step::Map, status.reason);
    return;
  }
  job.images = ListFolderImages(options, job.listings, reporter);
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

bool UpdatesOnly(const Options& options) {
  return options.update && !options.skip && !options.exportPng;
}

bool IsUpToDate(const Job& job, size_t index) {
  if (job.unavailable.count(index) != 0) return false;
  const FileStamp target = StampOf(job.targets[index]);
  if (target.kind != EntryKind::File) return false;
  const std::string& image = job.images[index];
  const std::string sidecar = SidecarFor(image, job.targets[index]);
  for (const std::string& source : {image, job.options.palettePath, sidecar}) {
    if (source.empty()) continue;
    // Something at the sidecar's name that cannot be looked at (a dangling
    // link) is for the conversion to refuse: not up to date.
    const FileStamp stamp = StampOf(source);
    if (stamp.kind == EntryKind::Missing || stamp.modified > target.modified) return false;
  }
  // A frame added to or taken from an animation changes the next frame of
  // textures whose images did not change: the header must still hold the
  // names a conversion would give now (the folder listings make this cheap).
  // Only frames ("+0...") have a chain; without a sidecar the others need
  // no look inside.
  std::string imageFolder, imageFile, name, next;
  SplitPath(image, imageFolder, imageFile);
  if (sidecar.empty() && imageFile.compare(0, 1, "+") != 0) return true;
  WalHeader current;
  if (!ReadWalHeader(job.targets[index], current)) return false;
  FindNextFrame(job.targets[index], imageFolder, job.listings, name, next);
  if (!sidecar.empty()) {
    SurfaceOverrides overrides;
    if (!ReadSidecar(sidecar, overrides).ok()) return false;
    if (overrides.animation) next = *overrides.animation;
  }
  return current.name == name && current.nextName == next;
}

size_t ImagesToConvert(const Job& job) {
  return job.images.size() - size_t(std::count(job.upToDate.begin(), job.upToDate.end(), true));
}

std::string TargetFor(const Options& options, const std::string& entry) {
  std::string place = entry;
  if (!options.outputFolder.empty()) {
    // Every entry is the source folder + its path below it: that path is
    // mirrored under the output folder.
    const std::string& from = options.sourceFolder;
    const bool below = entry.compare(0, from.size(), from) == 0;
    place = JoinPath(options.outputFolder, below ? entry.substr(from.size()) : entry);
  }
  return options.exportPng ? ReplaceExtension(place, "png") : OutputNameFor(place);
}

std::string SidecarFor(const std::string& image, const std::string& target) {
  const std::string besideTarget = ReplaceExtension(target, SIDECAR_EXTENSION);
  if (InspectEntry(besideTarget).kind != EntryKind::Missing) return besideTarget;
  const std::string besideImage = ReplaceExtension(image, SIDECAR_EXTENSION);
  if (besideImage != besideTarget && InspectEntry(besideImage).kind != EntryKind::Missing) {
    return besideImage;
  }
  return "";
}

bool PrepareJob(const Options& options, OverwritePolicy& policy, Reporter& reporter, Job& job) {
  job.options = options;
  if (job.options.sourceFolder.empty()) job.options.sourceFolder = "./";
  const bool tableFile = !job.options.lookupPath.empty() && !job.options.exportPng;
  Status loaded = LoadPalette(job.palette, job.options.palettePath);
  if (!loaded.ok()) {
    reporter.Fail(Step::Palette, loaded);
    return false;
  }
  if (tableFile) {
    auto confirm = [&policy](const std::string& path) { return policy.Confirm(path); };
    auto table = std::make_shared<ConversionTable>();
    Status prepared = PrepareConversionTable(job.palette, *table, job.options.lookupPath,
                                             job.options.set16, confirm, reporter,
                                             UpdatesOnly(job.options));
    if (!prepared.ok()) reporter.Fail(Step::Table, prepared);
    if (!table->empty()) job.table = std::move(table);
  }
  ListImages(job, reporter);
  if (job.images.empty()) {
    reporter.Fail(Step::Listing, Status::Fail(Reason::NotFound, "No image found"));
    return false;
  }
  job.targets.reserve(job.images.size());
  for (const std::string& entry : job.images) job.targets.push_back(TargetFor(job.options, entry));
  // The output folder is made before anything is written; a run that cannot
  // have it converts nothing.
  if (!job.options.outputFolder.empty()) {
    Status made = MakeFolders(job.options.outputFolder);
    if (!made.ok()) {
      reporter.Fail(Step::Image, WriteFailure(job.options.outputFolder, made.reason, made.detail));
      return false;
    }
  }
  if (UpdatesOnly(job.options)) {
    job.upToDate.reserve(job.images.size());
    for (size_t i = 0; i < job.images.size(); ++i) {
      job.upToDate.push_back(IsUpToDate(job, i));
    }
  }
  return true;
}

}  // namespace kaltex
