// The images (or textures) of a folder inside the game's archive, found as
// the folder scan finds them on disk.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archives/archives.h"
#include "sources/sources.h"

namespace kaltex {

// Rebuilds a folder tree from the archive's flat entry names, hands each folder's listing to
// listings under the archive's path, then walks depth first from the folder that matches inside.
// The walk reads the listings back through the same placeOf paths, so they must be provided before
// it starts. With no matching folder the result is empty and spelled is left untouched.
ImageList ScanArchiveFolder(const Archive& archive, const std::string& inside,
                            const Extensions& extensions, bool subFolders,
                            const FolderListings& listings, std::string* spelled) {
  // Every folder of the archive with what it holds, as stored.
  std::map<std::string, std::vector<FolderEntry>> folders;
  // Keeps a folder from being listed twice in its parent: "a/x.png" and "a/y.png" both pass
  // through "a", but only the first insert adds an entry.
  std::map<std::string, std::set<std::string>> subfolderNames;
  // The root exists even for an archive without entries, so an empty inside still finds a start.
  folders[""];
  for (const ArchiveEntry& stored : archive.entries) {
    std::string folder;
    size_t start = 0;
    for (size_t slash = stored.name.find('/'); slash != std::string::npos;
         slash = stored.name.find('/', start)) {
      const std::string part = stored.name.substr(start, slash - start);
      if (!part.empty() && subfolderNames[folder].insert(part).second) {
        folders[folder].push_back({part, EntryKind::Folder, true, part[0] == '.'});
      }
      folder += (folder.empty() ? "" : "/") + part;
      folders[folder];
      start = slash + 1;
    }
    // What follows the last slash; empty for a name such as "a/", which adds the folder but no
    // file.
    const std::string file = stored.name.substr(start);
    if (!file.empty()) folders[folder].push_back({file, EntryKind::File, true, file[0] == '.'});
  }
  const auto placeOf = [&](const std::string& folder) {
    return folder.empty() ? archive.path : archive.path + "/" + folder;
  };
  for (auto& folder : folders) listings.Provide(placeOf(folder.first), folder.second);

  // The folder asked for, its name's letter case ignored.
  std::string wanted = inside;
  while (!wanted.empty() && wanted.back() == '/') wanted.pop_back();
  const std::string* start = nullptr;
  // The loop runs on after a match, so of "Maps" and "maps" the later in byte order, "maps", is
  // taken.
  for (const auto& folder : folders) {
    if (LowerCase(folder.first) == LowerCase(wanted)) start = &folder.first;
  }
  ImageList images;
  if (start == nullptr) return images;
  if (spelled != nullptr) *spelled = placeOf(*start) + "/";
  const std::function<void(const std::string&)> visit = [&](const std::string& folder) {
    const FolderListing& listing = listings.Get(placeOf(folder));
    for (const FolderEntry& entry : listing.entries()) {
      if (entry.kind == EntryKind::File && HasImageExtension(entry.name, extensions)) {
        images.push_back(placeOf(folder) + "/" + entry.name);
      }
    }
    // A folder's own images come before those of its sub-folders, hence the two passes over the
    // listing.
    if (!subFolders) return;
    for (const FolderEntry& entry : listing.entries()) {
      if (entry.kind == EntryKind::Folder && !entry.hidden) {
        visit(folder.empty() ? entry.name : folder + "/" + entry.name);
      }
    }
  };
  visit(*start);
  return images;
}

}  // namespace kaltex
