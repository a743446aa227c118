// What a map texture entry may look like: folder + name + ".tga" where the
// name leads nowhere outside the folder.  Shared by the map tests and the
// map fuzz target, so both hold the reader to the same rule.
#pragma once
#include <string>

namespace support {

// True when entry is folder + a name of at most 31 bytes + ".tga", and the
// name is not absolute, holds no ":" and has no ".." component ("\" and "/"
// both counting as separators).
inline bool SafeEntry(const std::string& entry, const std::string& folder = "./") {
  const std::string suffix = ".tga";
  if (entry.size() < folder.size() + suffix.size()) return false;
  if (entry.compare(0, folder.size(), folder) != 0) return false;
  if (entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  std::string name = entry.substr(folder.size(), entry.size() - folder.size() - suffix.size());
  if (name.size() > 31 || name.find(':') != std::string::npos) return false;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
  std::string padded = "/" + name + "/";
  for (char& c : padded) c = c == '\\' ? '/' : c;
  return padded.find("/../") == std::string::npos;
}

}  // namespace support
