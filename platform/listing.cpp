// Folder listings and what an entry is.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <memory>
#include <mutex>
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

namespace {

// The entries of folder, sorted; false when it cannot be opened.
bool ReadFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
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
  return true;
}

// Compares the first n bytes of a name with a key, both taken lower-cased as
// the listing order takes them: below 0, 0 or above 0.
int CompareLowered(const std::string& name, const std::string& key, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (i == name.size()) return -1;  // a name that ends first comes first
    const unsigned char a = LowerByte(static_cast<unsigned char>(name[i]));
    const unsigned char b = LowerByte(static_cast<unsigned char>(key[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// The key under which a folder's listing is kept: without trailing "/"
// (the root stays "/"), "." for the current folder.
std::string ListingKey(const std::string& folder) {
  std::string key = folder;
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  if (key.empty()) key = ".";
  return key;
}

}  // namespace

FolderListing::FolderListing(const std::string& folder) { listed_ = ReadFolder(folder, entries_); }

FolderListing::FolderListing(std::vector<FolderEntry> entries) : listed_(true), entries_(std::move(entries)) {
  std::sort(entries_.begin(), entries_.end(), ListingOrder);
}

std::pair<size_t, size_t> FolderListing::RunStartingWith(const std::string& prefix,
                                                         bool whole) const {
  // The listing is sorted by lower-cased name first, so the names that begin
  // with the lower-cased prefix (or are it, when whole) stand together.
  const size_t n = prefix.size();
  auto below = [&](const FolderEntry& entry, const std::string& key) {
    return CompareLowered(entry.name, key, n) < 0;
  };
  auto above = [&](const std::string& key, const FolderEntry& entry) {
    const int order = CompareLowered(entry.name, key, n);
    return order > 0 || (order == 0 && whole && entry.name.size() > n);
  };
  auto first = std::lower_bound(entries_.begin(), entries_.end(), prefix, below);
  auto last = std::upper_bound(first, entries_.end(), prefix, above);
  return {size_t(first - entries_.begin()), size_t(last - entries_.begin())};
}

const FolderEntry* FolderListing::Find(const std::string& name) const {
  const std::pair<size_t, size_t> run = RunStartingWith(name, true);
  for (size_t i = run.first; i < run.second; ++i) {
    if (entries_[i].name == name) return &entries_[i];
  }
  return nullptr;
}

bool FolderListing::HasFileStartingWith(const std::string& prefix) const {
  const std::pair<size_t, size_t> run = RunStartingWith(prefix, false);
  for (size_t i = run.first; i < run.second; ++i) {
    const FolderEntry& entry = entries_[i];
    if (entry.kind == EntryKind::File && entry.name.compare(0, prefix.size(), prefix) == 0) {
      return true;
    }
  }
  return false;
}

std::vector<const FolderEntry*> FolderListing::SameIgnoringCase(const std::string& name) const {
  // LowerCase follows the locale, so its names are made and sorted apart
  // from the listing order.
  std::call_once(lowered_once_, [this] {
    lowered_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) lowered_.emplace_back(LowerCase(entries_[i].name), i);
    std::sort(lowered_.begin(), lowered_.end());
  });
  const std::string key = LowerCase(name);
  auto first = std::lower_bound(lowered_.begin(), lowered_.end(), std::make_pair(key, size_t(0)));
  std::vector<const FolderEntry*> found;
  for (auto it = first; it != lowered_.end() && it->first == key; ++it) {
    found.push_back(&entries_[it->second]);
  }
  return found;
}

struct FolderListings::State {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<FolderListing>> folders;
  std::once_flag currentKnown;
  std::string current;
};

const std::string& FolderListings::CurrentFolder() const {
  std::call_once(state_->currentKnown, [this] { state_->current = kaltex::CurrentFolder(); });
  return state_->current;
}

FolderListings::FolderListings() : state_(new State) {}
FolderListings::~FolderListings() = default;

const FolderListing& FolderListings::Get(const std::string& folder) const {
  const std::string key = ListingKey(folder);
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::unique_ptr<FolderListing>& listing = state_->folders[key];
  if (!listing) listing.reset(new FolderListing(key));
  return *listing;
}

void FolderListings::Provide(const std::string& folder, std::vector<FolderEntry> entries) const {
  const std::string key = ListingKey(folder);
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::unique_ptr<FolderListing>& listing = state_->folders[key];
  if (!listing) listing.reset(new FolderListing(std::move(entries)));
}

size_t FolderListings::Count() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->folders.size();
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
