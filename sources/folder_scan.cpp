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

// Appends prefix + name for every image file of folder, in listing order.
// Hidden files count; folders and special entries do not.
void AppendImages(ImageList& list, const std::string& folder, const std::string& prefix,
                  const std::string& extensions) {
  for (const FolderEntry& entry : ListFolder(folder)) {
    if (entry.kind == EntryKind::File && HasImageExtension(entry.name, extensions)) {
      list.push_back(prefix + entry.name);
    }
  }
}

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
// source folder itself (""), every other entry a relative path ending in "/".
// Hidden folders are not searched.
std::vector<std::string> CollectFolders(const std::string& sourceFolder) {
  std::vector<std::string> folders(1);
  std::set<FolderKey> visited;
  FirstVisit(visited, Here(sourceFolder));
  for (size_t i = 0; i < folders.size(); ++i) {
    for (const FolderEntry& entry : ListFolder(Here(sourceFolder + folders[i]))) {
      if (entry.kind != EntryKind::Folder || entry.hidden) continue;
      // A listed name is one component: it is joined as it is (spaces kept).
      std::string child = folders[i] + entry.name + "/";
      if (FirstVisit(visited, sourceFolder + child)) folders.push_back(child);
    }
  }
  return folders;
}

// Sorts entries 1.. by lower-cased path, bytewise unsigned, prefix first;
// equal keys keep their order.
void SortFolders(std::vector<std::string>& folders) {
  if (folders.size() < 3) return;
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(folders.size() - 1);
  for (size_t i = 1; i < folders.size(); ++i) keyed.emplace_back(LowerCase(folders[i]), folders[i]);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < folders.size(); ++i) folders[i] = std::move(keyed[i - 1].second);
}

}  // namespace

ImageList ScanFolder(const std::string& sourceFolder, const std::string& extensions) {
  ImageList list;
  AppendImages(list, Here(sourceFolder), sourceFolder, extensions);
  return list;
}

ImageList SearchSubFolders(const std::string& sourceFolder, const std::string& extensions) {
  ImageList list;
  std::vector<std::string> folders = CollectFolders(sourceFolder);
  SortFolders(folders);
  for (const std::string& folder : folders) {
    AppendImages(list, Here(sourceFolder + folder), sourceFolder + folder, extensions);
  }
  return list;
}

}  // namespace kaltex
