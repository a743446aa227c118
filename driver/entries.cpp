// The entries of a run: what each listed file writes, where its frames and
// its sidecar are, and whether its texture is up to date.  Everything
// -Output changes lives here: where targets go, which sidecar applies, the
// folders made for them and the folder the search passes over.
#include <string>
#include <utility>
#include <vector>

#include "job.h"
#include "archives/archives.h"
#include "intake/intake.h"
#include "wal/wal.h"

namespace kaltex {

std::string TargetFor(const Options& options, const std::string& source) {
  std::string place = source;
  if (!options.outputFolder.empty()) {
    // A listed file's path below the source folder is mirrored under the
    // output folder.
    const std::string& from = options.sourceFolder;
    if (source.compare(0, from.size(), from) == 0) {
      place = JoinPath(options.outputFolder, source.substr(from.size()));
    } else {
      // An image named on the command line: its path below the source
      // folder however either is spelled, else its file name.
      place = JoinPath(options.outputFolder, PathBelow(options.sourceFolder, source));
    }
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

const std::string& FolderNotSearched(const Options& options) { return options.outputFolder; }

const std::string& NamesBelow(const Options& options) { return options.outputFolder; }

std::string UnusedSidecar(const std::string& image, const std::string& used) {
  const std::string besideImage = ReplaceExtension(image, SIDECAR_EXTENSION);
  if (used.empty() || used == besideImage) return "";
  return InspectEntry(besideImage).kind != EntryKind::Missing ? besideImage : "";
}

bool WritesPictures(const Options& options) {
  return options.trueColor && !options.outputFolder.empty() && !options.exportPng;
}

std::string PictureFor(const Options& options, const std::string& target,
                       const char* replacementExtension) {
  if (!WritesPictures(options)) return "";
  const std::string extension = *replacementExtension != '\0' ? replacementExtension : "png";
  return ReplaceExtension(target, extension);
}

std::vector<std::string> PicturesBeside(const std::string& target, const std::string& except) {
  std::vector<std::string> found;
  for (const std::string& extension : ReplacementExtensions()) {
    const std::string path = ReplaceExtension(target, extension);
    if (path != except && InspectEntry(path).kind != EntryKind::Missing) found.push_back(path);
  }
  return found;
}

Status MakeOutputFolder(const Options& options) {
  if (options.outputFolder.empty()) return Status::Ok();
  const Status made = MakeFolders(options.outputFolder);
  if (made.ok()) return made;
  return WriteFailure(options.outputFolder, made.reason, made.detail);
}

Status MakeTargetFolder(const Options& options, const std::string& target) {
  if (options.outputFolder.empty()) return Status::Ok();
  std::string folder, file;
  SplitPath(target, folder, file);
  const Status made = MakeFolders(folder);
  if (made.ok()) return made;
  return WriteFailure(target, made.reason, made.detail);
}

bool UpdatesOnly(const Options& options) {
  return options.update && !options.skip && !options.exportPng;
}

TextureOrigin OriginOf(const Job& job, const FileIdentity& image, bool hasSidecar,
                       uint64_t sidecar) {
  TextureOrigin origin = job.madeWith;
  origin.image = image;
  origin.hasSidecar = hasSidecar;
  origin.sidecar = hasSidecar ? sidecar : 0;
  return origin;
}

namespace {

// Whether a true-colour picture beside the texture at target goes with it:
// one that keeps the texture's note (made) and its image's modification
// time (written to since, it has another), or without a note one no older
// than the image.
bool PictureGoesWith(const std::string& target, const TextureOrigin* made, const FileStamp& image) {
  for (const std::string& extension : ReplacementExtensions()) {
    const std::string path = ReplaceExtension(target, extension);
    const FileStamp picture = StampOf(path);
    if (picture.kind != EntryKind::File) continue;
    TextureOrigin kept;
    if (made != nullptr ? ReadTextureOrigin(path, kept) && kept == *made &&
                              picture.modified == made->image.modified
                        : picture.modified >= image.modified) {
      return true;
    }
  }
  return false;
}

// Whether the file at path reads as a texture with its four levels whole.
bool ReadWholeWalHeader(const std::string& path, int64_t fileBytes, WalHeader& header) {
  if (!ReadWalHeader(path, header)) return false;
  for (int level = 0; level < WAL_LEVELS; ++level) {
    const uint64_t end = uint64_t{header.offsets[size_t(level)]} +
                         WalLevelBytes(int32_t(header.width), int32_t(header.height), level);
    if (end > uint64_t(fileBytes)) return false;
  }
  return true;
}

}  // namespace

bool IsUpToDate(const Job& job, const Entry& entry, std::vector<std::string>* untrusted) {
  if (!entry.refusal.ok()) return false;
  const FileStamp target = StampOf(entry.target);
  if (target.kind != EntryKind::File) return false;
  // An image stored in an archive is known by the archive it was read from.
  const FileStamp image = StampOfFileOrArchive(entry.source);
  if (image.kind == EntryKind::Missing) return false;
  // Something at the sidecar's name that cannot be looked at (a dangling
  // link) is for the conversion to refuse: not up to date.
  const FileStamp sidecar = entry.sidecar.empty() ? FileStamp{} : StampOf(entry.sidecar);
  if (!entry.sidecar.empty() && sidecar.kind == EntryKind::Missing) return false;
  const FileStamp& palette = job.paletteFile;
  // A time in the future says nothing of what is newer than what.
  const int64_t future = WallClockNow() + FUTURE_SLACK_NS;
  bool trusted = true;
  auto check = [&](const std::string& path, const FileStamp& stamp) {
    if (path.empty() || stamp.kind == EntryKind::Missing || stamp.modified <= future) return;
    trusted = false;
    if (untrusted != nullptr) untrusted->push_back(path);
  };
  check(job.options.palettePath, palette);
  check(entry.source, image);
  check(entry.sidecar, sidecar);
  check(entry.target, target);
  if (!trusted) return false;

  // The texture as it is: whole, with the names and surface properties a
  // conversion would give it now.
  WalHeader current;
  if (!ReadWholeWalHeader(entry.target, target.identity.size, current)) return false;
  WalHeader wanted = current;
  FindNextFrame(entry.target, entry.framesFolder, job.listings, wanted.name, wanted.nextName,
                NamesBelow(job.options));
  SurfaceOverrides overrides;
  if (!entry.sidecar.empty()) {
    if (!ReadSidecar(entry.sidecar, overrides).ok()) return false;
    ApplySurfaceOverrides(overrides, wanted);
  }
  if (current.name != wanted.name || current.nextName != wanted.nextName ||
      current.surfaceFlags != wanted.surfaceFlags || current.contentFlags != wanted.contentFlags ||
      current.surfaceValue != wanted.surfaceValue) {
    return false;
  }

  const bool withPicture = WritesPictures(job.options);
  TextureOrigin made;
  if (ReadTextureOrigin(entry.target, made)) {
    return made == OriginOf(job, image.identity, !entry.sidecar.empty(), overrides.fingerprint) &&
           (!withPicture || PictureGoesWith(entry.target, &made, image));
  }
  // Nothing kept of what it was made from: file times decide.
  for (const FileStamp* source : {&image, &palette, &sidecar}) {
    if (source->kind != EntryKind::Missing && source->modified > target.modified) return false;
  }
  return !withPicture || PictureGoesWith(entry.target, nullptr, image);
}

void MakeEntries(Job& job, std::vector<std::pair<std::string, Status>> listed) {
  const Options& options = job.options;
  job.madeWith = TextureOrigin{};
  job.madeWith.palette = PaletteFingerprint(job.palette);
  job.madeWith.search =
      job.table && !job.table->IsFull() ? ColorSearch::Reduced : ColorSearch::Exact;
  job.madeWith.alphaThreshold = uint32_t(options.alphaThreshold);
  job.madeWith.shrink = options.shrink;
  job.paletteFile = StampOf(options.palettePath);
  job.entries.clear();
  job.entries.reserve(listed.size());
  for (std::pair<std::string, Status>& file : listed) {
    Entry entry;
    entry.source = std::move(file.first);
    entry.refusal = std::move(file.second);
    entry.target = TargetFor(options, entry.source);
    std::string name;
    SplitPath(entry.source, entry.framesFolder, name);
    // An export writes its own sidecars; a refused entry reads none.
    if (!options.exportPng && entry.refusal.ok()) {
      entry.sidecar = SidecarFor(entry.source, entry.target);
    }
    // A map texture without an image whose texture is there already.
    if (!options.bspPath.empty() && !options.exportPng &&
        entry.refusal.reason == Reason::NotFound && IsFile(entry.target)) {
      entry.refusal = Status::Ok();
      entry.stock = true;
      entry.upToDate = true;
    }
    job.entries.push_back(std::move(entry));
  }
  if (!UpdatesOnly(options)) return;
  for (Entry& entry : job.entries) {
    if (!entry.stock) entry.upToDate = IsUpToDate(job, entry, &entry.untrusted);
  }
}

}  // namespace kaltex
