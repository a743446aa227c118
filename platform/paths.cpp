// Paths as text, and the current folder as the user reached it.
//
// Where the standard library's rules are the program's, they are used:
// "." and ".." resolved as text, repeated "/" folded, ".." at the root
// staying there (std::filesystem's lexical normal form).  Three rules are the
// program's own.  A name read from a listing is a name, byte for byte: its
// extension is what follows its last ".", so the file ".png" has the
// extension "png" and an empty stem (the standard library gives it no
// extension, and replacing one would append to it).  A
// path the user typed may use "\" as a separator.  And a folder the user
// typed is cleaned as the command line has always cleaned it (spaces around
// each component go, it stays relative, leading ".." are kept).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

std::string PosixPath(const std::string& path) {
  std::string result = path;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Closes one component of a typed folder onto the stack.  Below the root of
// an absolute path there is nothing to climb to, so a ".." with nothing to
// remove is dropped.
void CloseComponent(std::vector<std::string>& stack, const std::string& raw, bool absolute) {
  std::string component = TrimSpaces(raw);
  if (component == ".") return;
  if (component == "..") {
    if (!stack.empty() && stack.back() != "..") {
      stack.pop_back();
      return;
    }
    if (absolute) return;
  }
  stack.push_back(component);
}

}  // namespace

std::string NormalizePath(const std::string& path) {
  std::string work = TrimSpaces(path);
  if (work.empty()) return "";
  // A leading separator marks an absolute path; it is kept as the root.
  bool absolute = IsSeparator(work[0]);
  if (absolute) work.erase(0, 1);
  if (work.empty() || !IsSeparator(work.back())) work += '/';

  std::vector<std::string> stack;
  std::string component;
  for (char c : work) {
    if (IsSeparator(c)) {
      CloseComponent(stack, component, absolute);
      component.clear();
    } else {
      component += c;
    }
  }

  std::string result = absolute ? "/" : "";
  for (const std::string& part : stack) {
    if (!part.empty()) result += part + "/";
  }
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

std::string FileStem(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  size_t nameStart = path.rfind('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return path + "." + extension;
  return path.substr(0, dot + 1) + extension;
}

bool HasExtension(const std::string& path, const std::string& extension) {
  return path.size() > extension.size() && path[path.size() - extension.size() - 1] == '.' &&
         LowerCase(path.substr(path.size() - extension.size())) == LowerCase(extension);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

namespace {

// A "." or ".." anywhere in the path.
bool HasDotComponent(const std::string& path) {
  for (const std::filesystem::path& part : std::filesystem::path(path)) {
    if (part == "." || part == "..") return true;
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

// The current working folder as an absolute path, as the user reached it;
// "" when it cannot be told (removed, or above a folder the user may not
// search).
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
  return AbsolutePathIn(!path.empty() && path[0] == '/' ? "" : CurrentFolder(), path);
}

std::string AbsolutePathIn(const std::string& folder, const std::string& path) {
  const std::string full = !path.empty() && path[0] == '/' ? path : folder + "/" + path;
  std::string normal = std::filesystem::path(full).lexically_normal().string();
  // A folder keeps its "/" (the normal form also gives one to a path that
  // ended in "." or ".."), nothing else has one.
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  if (full.back() == '/' && normal != "/") normal += '/';
  return normal;
}

std::vector<std::string> PathComponents(const std::string& path) {
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : std::filesystem::path(path).lexically_normal()) {
    const std::string text = part.string();
    if (!text.empty() && text != "/" && text != ".") parts.push_back(text);
  }
  return parts;
}

std::string PathBelow(const std::string& folder, const std::string& path) {
  const std::vector<std::string> root = PathComponents(AbsolutePath(folder));
  const std::vector<std::string> parts = PathComponents(AbsolutePath(path));
  if (parts.empty()) return "";
  const bool below = root.size() < parts.size() && std::equal(root.begin(), root.end(), parts.begin());
  std::string result;
  for (size_t i = below ? root.size() : parts.size() - 1; i < parts.size(); ++i) {
    result += (result.empty() ? "" : "/") + parts[i];
  }
  return result;
}

}  // namespace kaltex
