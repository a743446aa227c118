// Texture names and animation frame chains.
//
// The texture name is the .wal path without its extension, relative to the
// game's textures folder when the path is rooted (a drive letter or a leading
// "/") and holds "/textures/".  A rooted path without "/textures/" is named
// by its last folder and file (/tmp/foo/wall.wal gives foo/wall), the way a
// texture sits in the folder of its set.  A relative path is named whole.
//
// A texture whose file name starts with "+" and a digit is a frame of an
// animation; its next frame is the one with the next digit when a file of
// that name exists with any extension, else frame 0 when that exists.
#include <string>

#include "wal/wal.h"

namespace kaltex {
namespace {

const char* const TEXTURES_FOLDER = "/textures/";

bool IsRooted(const std::string& path) {
  return path.find(':') != std::string::npos || (!path.empty() && path[0] == '/');
}

// Length of the part of a rooted path that precedes its texture name.
size_t RootedPrefixLength(const std::string& path) {
  const size_t textures = path.rfind(TEXTURES_FOLDER);
  if (textures != std::string::npos) return textures + std::char_traits<char>::length(TEXTURES_FOLDER);
  const size_t fileStart = path.rfind('/');
  if (fileStart == std::string::npos) {
    const size_t drive = path.rfind(':');  // "C:wall.wal"
    return drive == std::string::npos ? 0 : drive + 1;
  }
  if (fileStart == 0) return 1;  // "/wall.wal": no folder to keep
  const size_t folderStart = path.find_last_of("/:", fileStart - 1);
  if (folderStart == std::string::npos) return 0;  // a ":" only inside the file name
  if (folderStart == fileStart - 1) return fileStart + 1;  // empty folder name
  return folderStart + 1;
}

size_t BasePrefixLength(const std::string& path) {
  return IsRooted(path) ? RootedPrefixLength(path) : 0;
}

// Position of the frame digit in a texture name, or npos when its last
// component does not start with "+" and a digit.
size_t FrameDigitPosition(const std::string& name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (start + 1 >= name.size() || name[start] != '+') return std::string::npos;
  const char digit = name[start + 1];
  return digit >= '0' && digit <= '9' ? start + 1 : std::string::npos;
}

// A file named candidate with any extension (or none): a file of the
// candidate's folder whose name is the stem or the stem, "." and anything.
bool FrameSourceExists(const std::string& prefix, const std::string& candidate) {
  std::string folder, stem;
  SplitPath(prefix + candidate, folder, stem);
  for (const FolderEntry& entry : ListFolder(folder)) {
    if (entry.kind != EntryKind::File) continue;
    if (entry.name == stem || entry.name.compare(0, stem.size() + 1, stem + ".") == 0) return true;
  }
  return false;
}

}  // namespace

void FindNextFrame(const std::string& path, std::string& textureName, std::string& nextFrame) {
  nextFrame.clear();
  const size_t prefixLength = BasePrefixLength(path);
  const std::string prefix = path.substr(0, prefixLength);
  textureName = path.substr(prefixLength);
  const size_t dot = textureName.rfind('.');
  if (dot != std::string::npos) textureName.erase(dot);

  const size_t digitAt = FrameDigitPosition(textureName);
  if (digitAt == std::string::npos) return;
  const char digit = textureName[digitAt];
  std::string candidate = textureName;
  candidate[digitAt] = digit == '9' ? '0' : char(digit + 1);
  if (FrameSourceExists(prefix, candidate)) {
    nextFrame = candidate;
    return;
  }
  candidate[digitAt] = '0';
  if (FrameSourceExists(prefix, candidate)) nextFrame = candidate;
}

}  // namespace kaltex
