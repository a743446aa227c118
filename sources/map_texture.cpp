// Finding the image of a map texture: the exact spelling with any image
// extension, and a file that differs only in letter case to name when there
// is none.
#include <string>
#include <vector>

#include "sources/sources.h"

namespace kaltex {

namespace {

// Below folder (a path that ends in "/" or is empty for the current folder),
// the first path, in listing order, whose components equal the wanted ones
// when letter case is ignored: folders for all but the last, a file for the
// last.  relative collects the spelling found so far.
bool FindIgnoringCase(const std::string& folder, const std::vector<std::string>& wanted,
                      size_t depth, const FolderListings& listings, std::string& relative) {
  const bool last = depth + 1 == wanted.size();
  const FolderListing& listing = listings.Get(folder.empty() ? "." : folder);
  for (const FolderEntry* entry : listing.SameIgnoringCase(wanted[depth])) {
    if (last) {
      if (entry->kind != EntryKind::File) continue;
      relative += entry->name;
      return true;
    }
    if (entry->kind != EntryKind::Folder) continue;
    std::string below = relative + entry->name + "/";
    if (FindIgnoringCase(folder + entry->name + "/", wanted, depth + 1, listings, below)) {
      relative = below;
      return true;
    }
  }
  return false;
}

// Whether path is a regular file, looked up in its folder's listing when the
// folder could be read (one that may be searched but not read is asked
// about the path itself).
bool ListedFile(const std::string& path, const FolderListings& listings) {
  std::string folder, file;
  SplitPath(path, folder, file);
  const FolderListing& listing = listings.Get(folder);
  if (!listing.listed()) return IsFile(path);
  const FolderEntry* entry = listing.Find(file);
  return entry != nullptr && entry->kind == EntryKind::File;
}

}  // namespace

MapTextureImage FindMapTextureImage(const std::string& sourceFolder, const std::string& name,
                                    const Extensions& extensions, const FolderListings& listings) {
  MapTextureImage found;
  for (const std::string& extension : extensions) {
    std::string path = sourceFolder + name + "." + extension;
    if (ListedFile(path, listings)) {
      found.path = path;
      return found;
    }
  }
  std::vector<std::string> wanted = PathComponents(name);
  if (wanted.empty()) return found;
  const std::string base = wanted.back();
  for (const std::string& extension : extensions) {
    wanted.back() = base + "." + extension;
    std::string relative;
    if (FindIgnoringCase(sourceFolder, wanted, 0, listings, relative)) {
      found.otherCase = sourceFolder + relative;
      return found;
    }
  }
  return found;
}

}  // namespace kaltex
