// Image discovery on disk: the flat scan of the source folder and the
// breadth-first search through all its sub-folders.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "sources/sources.h"
#include "sources/text_case.h"

namespace {

using FolderKey = std::pair<uint64_t, uint64_t>;  // device, inode

// Every admitted name of one listing, in listing order.  The listing is
// finished before the caller starts another.
std::vector<std::string> ListNames(const std::string& pattern, uint32_t mask) {
  std::vector<std::string> names;
  for (std::string name = ListDirectory(pattern, mask); !name.empty(); name = ListDirectory()) {
    names.push_back(name);
  }
  return names;
}

// Appends sourceFolder + folder + name for every image name of the listing.
void AppendImages(ImageList& list, const std::string& pattern, const std::string& prefix,
                  const std::string& extensions) {
  for (const std::string& name : ListNames(pattern, MASK_FILES)) {
    if (HasImageExtension(name, extensions)) list.push_back(prefix + name);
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

// Breadth-first list of the folders below sourceFolder, entry 0 being the
// source folder itself (""), every other entry a relative path ending in "/".
std::vector<std::string> CollectFolders(const std::string& sourceFolder) {
  std::vector<std::string> folders(1);
  std::set<FolderKey> visited;
  FirstVisit(visited, sourceFolder);
  for (size_t i = 0; i < folders.size(); ++i) {
    std::vector<std::string> names = ListNames(sourceFolder + folders[i] + "*", MASK_DIRECTORIES);
    for (const std::string& name : names) {
      if (name.empty() || name == "." || name == "..") continue;
      // A listed name is one component: it is joined as it is (spaces kept).
      std::string child = folders[i] + name + "/";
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
  for (size_t i = 1; i < folders.size(); ++i) {
    keyed.emplace_back(SourcesLowerCase(folders[i]), folders[i]);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < folders.size(); ++i) folders[i] = std::move(keyed[i - 1].second);
}

}  // namespace

void ScanFolder(ImageList& list, const std::string& sourceFolder, const std::string& extensions) {
  if (list.empty()) list.emplace_back();
  AppendImages(list, sourceFolder + "/*.*", sourceFolder, extensions);
  list[0].clear();
}

void SearchSubFolders(ImageList& list, const std::string& sourceFolder,
                      const std::string& extensions) {
  PrintLine("Searching for files in sub folders...");
  list.assign(1, "");
  std::vector<std::string> folders = CollectFolders(sourceFolder);
  SortFolders(folders);
  for (const std::string& folder : folders) {
    AppendImages(list, sourceFolder + folder + "*", sourceFolder + folder, extensions);
  }
}
