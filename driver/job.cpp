// Preparing a run: the palette, the conversion table and the image list.
#include <new>
#include <string>

#include "driver/driver.h"

namespace kaltex {
namespace {

// The table when the .dat holds one; -1 when the file must be (re)built.
int LoadStoredTable(Palette& palette, const std::string& path, Reporter& reporter) {
  switch (CheckTableFile(path)) {
    case TableFileCheck::Unopenable: return 3;
    case TableFileCheck::WrongSize: return -1;
    case TableFileCheck::Table: break;
  }
  reporter.Line("Loading conversion table...");
  if (!ReadTableFile(path, palette.table)) {
    reporter.Line(path + ": unable to read!");
    return 3;
  }
  return 0;
}

// The images of the map when one is named and loads, else of the folder.
ImageList ListImages(const Options& options, Reporter& reporter) {
  if (!options.bspPath.empty()) {
    reporter.Line("Loading \"" + options.bspPath + "\"...");
    BspFile bsp;
    int status = LoadBsp(bsp, options.bspPath);
    if (status == 0) {
      BspTextures textures = ListBspTextures(bsp, options.sourceFolder);
      for (const std::string& name : textures.unsafeNames) {
        reporter.Line("Skipping unsafe texture name: \"" + name + "\"");
      }
      return textures.images;
    }
    reporter.Line("Couldn't load " + options.bspPath + " (error " + std::to_string(status) + ")");
  }
  if (options.subFolders) {
    reporter.Line("Searching for files in sub folders...");
    return SearchSubFolders(options.sourceFolder, IMAGE_EXTENSIONS);
  }
  return ScanFolder(options.sourceFolder, IMAGE_EXTENSIONS);
}

}  // namespace

namespace {

int LoadOrBuildTable(Palette& palette, const std::string& path, bool set16,
                     const ConfirmReplace& confirm, Reporter& reporter) {
  if (palette.count <= 0 || palette.colors.empty()) return 1;
  if (IsFile(path)) {
    int status = LoadStoredTable(palette, path, reporter);
    if (status >= 0) return status;
  }
  reporter.Line("Initializing conversion table...");
  uint32_t size = set16 ? REDUCED_TABLE_SIZE : FULL_TABLE_SIZE;
  palette.table.entries.assign(size, 0);
  BuildConversionTable(palette, size, palette.table.entries.data());
  reporter.Line("Writing conversion table...");
  if (!confirm(path)) return 0;
  if (!StoreTableFile(palette.table, path)) {
    reporter.Line(path + ": unable to write!");
    return 3;
  }
  return 0;
}

}  // namespace

int PrepareConversionTable(Palette& palette, const std::string& path, bool set16,
                           const ConfirmReplace& confirm, Reporter& reporter) {
  palette.table = ConversionTable{};
  try {
    return LoadOrBuildTable(palette, path, set16, confirm, reporter);
  } catch (const std::bad_alloc&) {
    // Without room for the table the run still converts: every colour is
    // then searched in the palette.
    palette.table = ConversionTable{};
    reporter.Line(path + ": not enough memory!");
    return 3;
  }
}

bool PrepareJob(const Options& options, OverwritePolicy& policy, Reporter& reporter, Job& job) {
  job.options = options;
  if (job.options.sourceFolder.empty()) job.options.sourceFolder = "./";
  Status loaded = LoadPalette(job.palette, job.options.palettePath);
  if (!loaded.ok()) {
    reporter.Show(loaded);
    reporter.SetExitCode(loaded.code);
    return false;
  }
  if (!job.options.lookupPath.empty()) {
    auto confirm = [&policy](const std::string& path) { return policy.Confirm(path); };
    reporter.SetExitCode(PrepareConversionTable(job.palette, job.options.lookupPath,
                                                job.options.set16, confirm, reporter));
  }
  job.images = ListImages(job.options, reporter);
  if (job.images.empty()) {
    reporter.Line("No image found");
    reporter.SetExitCode(5);
    return false;
  }
  return true;
}

}  // namespace kaltex
