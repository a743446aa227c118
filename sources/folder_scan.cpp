// Image discovery on disk: the flat scan of the source folder and the
// breadth-first search through all its sub-folders.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sources/sources.h"

namespace kaltex {
namespace {

using FolderKey = std::pair<uint64_t, uint64_t>;  // device, inode

// Appends prefix + name for every image file of a folder's listing, in
// listing order.  Hidden files count; folders and special entries do not.
void AppendImages(ImageList& list, const std::vector<FolderEntry>& listing,
                  const std::string& prefix, const Extensions& extensions) {
  for (const FolderEntry& entry : listing) {
    if (entry.kind == EntryKind::File && HasImageExtension(entry.name, extensions)) {
      list.push_back(prefix + entry.name);
    }
  }
}

// A folder met by the search: its path (relative, ending in "/"; "" for the
// source folder) and its listing, read once.
struct FoundFolder {
  std::string path;
  const std::vector<FolderEntry>* listing = nullptr;
};

// True the first time a folder (followed through links) is met; false for a
// folder already visited and for anything that is not a folder.
bool FirstVisit(std::set<FolderKey>& visited, const std::string& path) {
  uint64_t device = 0;
  uint64_t inode = 0;
  if (!FolderIdentity(path, device, inode)) return false;
  return visited.insert({device, inode}).second;
}

std::string Here(const std::string& folder) { return folder.empty() ? "." : folder; }

// Breadth-first list of the folders below sourceFolder, entry 0 being the
// source folder itself, with their listings.  Hidden folders are not
// searched.
std::vector<FoundFolder> CollectFolders(const std::string& sourceFolder,
                                       const FolderListings& listings,
                                       const std::string& skipFolder) {
  std::vector<FoundFolder> folders(1);
  std::set<FolderKey> visited;
  // Marked as visited, the folder to skip is never entered (the source
  // folder itself is listed all the same).
  if (!skipFolder.empty()) FirstVisit(visited, skipFolder);
  FirstVisit(visited, Here(sourceFolder));
  for (size_t i = 0; i < folders.size(); ++i) {
    folders[i].listing = &listings.Get(Here(sourceFolder + folders[i].path)).entries();
    for (const FolderEntry& entry : *folders[i].listing) {
      if (entry.kind != EntryKind::Folder || entry.hidden) continue;
      // A listed name is one component: it is joined as it is (spaces kept).
      std::string child = folders[i].path + entry.name + "/";
      if (FirstVisit(visited, sourceFolder + child)) folders.push_back(FoundFolder{child, nullptr});
    }
  }
  return folders;
}

// Sorts entries 1.. by lower-cased path, bytewise unsigned, prefix first;
// equal keys keep their order.
void SortFolders(std::vector<FoundFolder>& folders) {
  if (folders.size() < 3) return;
  std::vector<std::string> keys(folders.size());
  for (size_t i = 1; i < folders.size(); ++i) keys[i] = LowerCase(folders[i].path);
  std::vector<size_t> order;
  for (size_t i = 1; i < folders.size(); ++i) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<FoundFolder> sorted;
  sorted.reserve(folders.size());
  sorted.push_back(std::move(folders[0]));
  for (size_t i : order) sorted.push_back(std::move(folders[i]));
  folders = std::move(sorted);
}

}  // namespace

ImageList ScanFolder(const std::string& sourceFolder, const Extensions& extensions,
                     const FolderListings& listings) {
  ImageList list;
  AppendImages(list, listings.Get(Here(sourceFolder)).entries(), sourceFolder, extensions);
  return list;
}

ImageList SearchSubFolders(const std::string& sourceFolder, const Extensions& extensions,
                           const FolderListings& listings, const std::string& skipFolder) {
  ImageList list;
  std::vector<FoundFolder> folders = CollectFolders(sourceFolder, listings, skipFolder);
  SortFolders(folders);
  for (const FoundFolder& folder : folders) {
    AppendImages(list, *folder.listing, sourceFolder + folder.path, extensions);
  }
  return list;
}

}  // namespace kaltex
