// The entries of a run: what each listed file writes, where its frames and
// its sidecar are, and whether its texture is up to date.  Everything
// -Output changes lives here: where targets go, which sidecar applies, the
// folders made for them and the folder the search passes over.
#include <string>
#include <utility>
#include <vector>

#include "job.h"
#include "wal/wal.h"

namespace kaltex {

std::string TargetFor(const Options& options, const std::string& source) {
  std::string place = source;
  if (!options.outputFolder.empty()) {
    // Every listed file is the source folder + its path below it: that path
    // is mirrored under the output folder.
    const std::string& from = options.sourceFolder;
    const bool below = source.compare(0, from.size(), from) == 0;
    place = JoinPath(options.outputFolder, below ? source.substr(from.size()) : source);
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

bool IsUpToDate(const Job& job, const Entry& entry) {
  if (!entry.refusal.ok()) return false;
  const FileStamp target = StampOf(entry.target);
  if (target.kind != EntryKind::File) return false;
  for (const std::string& source : {entry.source, job.options.palettePath, entry.sidecar}) {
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
  std::string folder, file;
  SplitPath(entry.source, folder, file);
  if (entry.sidecar.empty() && file.compare(0, 1, "+") != 0) return true;
  WalHeader current;
  if (!ReadWalHeader(entry.target, current)) return false;
  std::string name, next;
  FindNextFrame(entry.target, entry.framesFolder, job.listings, name, next);
  if (!entry.sidecar.empty()) {
    SurfaceOverrides overrides;
    if (!ReadSidecar(entry.sidecar, overrides).ok()) return false;
    if (overrides.animation) next = *overrides.animation;
  }
  return current.name == name && current.nextName == next;
}

void MakeEntries(Job& job, std::vector<std::pair<std::string, Status>> listed) {
  const Options& options = job.options;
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
    job.entries.push_back(std::move(entry));
  }
  if (!UpdatesOnly(options)) return;
  for (Entry& entry : job.entries) entry.upToDate = IsUpToDate(job, entry);
}

}  // namespace kaltex
