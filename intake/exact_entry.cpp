#include "intake/exact_entry.h"

#include "platform/files.h"

namespace {

std::string FileNamePart(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool ExactEntryExists(const std::string& path, uint32_t mask) {
  std::string name = FileNamePart(path);
  if (name.empty()) return false;
  if (name.find_first_of("*?") == std::string::npos) return EntryExists(path, mask);
  // The name holds wildcard characters: walk the matches for the literal one.
  for (std::string found = ListDirectory(path, mask); !found.empty(); found = ListDirectory()) {
    if (found == name) return true;
  }
  return false;
}
