// Paths as text, and the current folder as the user reached it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

std::string PosixPath(const std::string& path) {
  std::string result = path;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
    return;
  }
  folder = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  size_t nameStart = path.rfind('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return path + "." + extension;
  return path.substr(0, dot + 1) + extension;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

namespace {

// A "." or ".." anywhere in the path.
bool HasDotComponent(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const size_t length = end - start;
    if ((length == 1 || length == 2) && path.compare(start, length, std::string(length, '.')) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// The folder as the shell shows it (PWD), when that names the current folder
// plainly: absolute, without "." or "..", and the same folder as ".".  A link
// on the way stays as it was typed.
bool FolderFromShell(std::string& folder) {
  const char* shown = std::getenv("PWD");
  if (shown == nullptr || shown[0] != '/' || HasDotComponent(shown)) return false;
  struct stat there {}, here {};
  if (stat(shown, &there) != 0 || stat(".", &here) != 0) return false;
  if (there.st_dev != here.st_dev || there.st_ino != here.st_ino) return false;
  folder = shown;
  return true;
}

}  // namespace

std::string CurrentFolder() {
  std::string shown;
  if (FolderFromShell(shown)) return shown;
  // The C library sizes the buffer itself, for folders of any depth.
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return "";
  std::string result = folder;
  std::free(folder);
  if (result.empty() || result[0] != '/') return "";  // "(unreachable)/..."
  return result;
}

std::string AbsolutePath(const std::string& path) {
  const std::string full = !path.empty() && path[0] == '/' ? path : CurrentFolder() + "/" + path;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  if (result.empty()) return "/";
  return full.back() == '/' ? result + "/" : result;  // a folder keeps its "/"
}

}  // namespace kaltex
