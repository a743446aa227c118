// Directory listing: wildcard matching, attribute bits, admission by mask and
// the one current search.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace {

// The current search: every admitted name, sorted, and the next to hand out.
std::vector<std::string> g_names;
size_t g_next = 0;

bool HasWildcards(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// Length of the character that starts at text[i]: one byte, or a whole UTF-8
// sequence (lead byte followed by continuation bytes), so that "?" stands for
// one letter of a UTF-8 name.
size_t CharacterLength(const std::string& text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t length = 1;
  if (lead >= 0xC0) {
    while (i + length < text.size() && length < 4 &&
           (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
  }
  return length;
}

// "*" matches any run of bytes, "?" one character; everything else matches
// itself, letter case included.
bool GlobMatch(const std::string& pattern, const std::string& name) {
  size_t p = 0, n = 0;
  size_t starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += CharacterLength(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// As on Windows, a pattern ending in ".*" also takes names without that
// extension: "*.*" matches every name, "wall.*" matches "wall".
bool NameMatches(const std::string& pattern, const std::string& name) {
  if (GlobMatch(pattern, name)) return true;
  size_t n = pattern.size();
  return n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' &&
         GlobMatch(pattern.substr(0, n - 2), name);
}

// Attribute bits of folder/name, links followed; false when the entry is gone.
bool EntryAttributes(const std::string& folder, const std::string& name, uint32_t& bits) {
  std::string full = JoinPath(folder, name);
  struct stat st {};
  bits = 0;
  if (stat(full.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      bits |= ATTR_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
      if ((st.st_mode & S_IWUSR) == 0) bits |= ATTR_READONLY;
    } else {
      bits |= ATTR_SYSTEM;
    }
  } else if (lstat(full.c_str(), &st) == 0) {
    bits |= ATTR_SYSTEM;  // a dangling or looping link
  } else {
    return false;
  }
  if (!name.empty() && name[0] == '.') bits |= ATTR_HIDDEN;
  return true;
}

bool Admitted(uint32_t bits, uint32_t mask) {
  uint32_t allowed = mask;
  if ((mask & ATTR_DIRECTORY) == 0) allowed |= ATTR_ARCHIVE;
  return (bits & 0xFF & ~allowed) == 0;
}

unsigned char LowerByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Lower-cased bytes first, raw bytes to break ties.
bool ListingOrder(const std::string& a, const std::string& b) {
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

void CollectMatches(const std::string& folder, const std::string& pattern, uint32_t mask) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (IsDotEntry(name) || !NameMatches(pattern, name)) continue;
    uint32_t bits = 0;
    if (EntryAttributes(folder, name, bits) && Admitted(bits, mask)) g_names.push_back(name);
  }
  closedir(dir);
  std::sort(g_names.begin(), g_names.end(), ListingOrder);
}

}  // namespace

std::string ListDirectory(const std::string& pattern, uint32_t mask) {
  g_names.clear();
  g_next = 0;
  std::string folder, name;
  SplitPath(PosixPath(pattern), folder, name);
  if (name.empty() || IsDotEntry(name)) return "";
  if (HasWildcards(name)) {
    CollectMatches(folder, name, mask);
  } else {
    uint32_t bits = 0;
    if (EntryAttributes(folder, name, bits) && Admitted(bits, mask)) g_names.push_back(name);
  }
  return ListDirectory();
}

std::string ListDirectory() {
  if (g_next >= g_names.size()) return "";
  return g_names[g_next++];
}

// The path names one admitted entry, letter for letter: "*" and "?" in a real
// file name are plain characters here, never wildcards.
bool EntryExists(const std::string& path, uint32_t mask) {
  std::string folder, name;
  SplitPath(PosixPath(path), folder, name);
  if (name.empty() || IsDotEntry(name)) return false;
  uint32_t bits = 0;
  return EntryAttributes(folder, name, bits) && Admitted(bits, mask);
}
