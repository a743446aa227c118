// Folder listings and what an entry is.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {
namespace {

unsigned char LowerByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Lower-cased bytes first, raw bytes to break ties.
bool ListingOrder(const FolderEntry& left, const FolderEntry& right) {
  const std::string& a = left.name;
  const std::string& b = right.name;
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char la = LowerByte(static_cast<unsigned char>(a[i]));
    unsigned char lb = LowerByte(static_cast<unsigned char>(b[i]));
    if (la != lb) return la < lb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

bool IsDotEntry(const std::string& name) { return name == "." || name == ".."; }

// Kind and read-only bit of name in the folder open as folderFd (AT_FDCWD:
// name is a path), links followed.
void Describe(int folderFd, const char* name, FolderEntry& entry) {
  struct stat st {};
  if (fstatat(folderFd, name, &st, 0) == 0) {
    if (S_ISDIR(st.st_mode)) {
      entry.kind = EntryKind::Folder;
    } else if (S_ISREG(st.st_mode)) {
      entry.kind = EntryKind::File;
      entry.readOnly = (st.st_mode & S_IWUSR) == 0;
    } else {
      entry.kind = EntryKind::Other;
    }
  } else if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    entry.kind = EntryKind::Other;  // a dangling or looping link
  } else {
    entry.kind = EntryKind::Missing;
  }
}

}  // namespace

FolderEntry InspectEntry(const std::string& path) {
  FolderEntry entry;
  std::string folder;
  SplitPath(path, folder, entry.name);
  if (entry.name.empty() || IsDotEntry(entry.name)) return entry;
  entry.hidden = entry.name[0] == '.';
  Describe(AT_FDCWD, path.c_str(), entry);
  return entry;
}

bool IsFile(const std::string& path) { return InspectEntry(path).kind == EntryKind::File; }

std::vector<FolderEntry> ListFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return entries;
  while (dirent* found = readdir(dir)) {
    FolderEntry entry;
    entry.name = found->d_name;
    if (IsDotEntry(entry.name)) continue;
    entry.hidden = entry.name[0] == '.';
    // Looked up in the open folder: no path to walk again for each entry.
    Describe(dirfd(dir), found->d_name, entry);
    if (entry.kind != EntryKind::Missing) entries.push_back(std::move(entry));
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), ListingOrder);
  return entries;
}

FolderCheck CheckFolder(const std::string& folder) {
  const char* path = folder.empty() ? "." : folder.c_str();
  struct stat st {};
  if (stat(path, &st) != 0) {
    // A folder on the way that may not be searched hides what is there.
    return errno == EACCES ? FolderCheck::Unreadable : FolderCheck::Missing;
  }
  if (!S_ISDIR(st.st_mode)) return FolderCheck::Missing;
  DIR* dir = opendir(path);
  if (!dir) return FolderCheck::Unreadable;
  closedir(dir);
  return FolderCheck::Readable;
}

}  // namespace kaltex
