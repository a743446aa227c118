// Texture names and animation frame chains.
//
// The texture name comes from the absolute path of the .wal (a relative path
// is joined to the current folder, "." and ".." resolved as text), so it is
// the same however the folder was typed and wherever the program was
// started.  It is the part after the last folder called "textures" (in any
// letter case), without the extension: .../baseq2/textures/e1u1/wall.wal is
// e1u1/wall, the name the map compiler and the game look the texture up by.
// A path without such a folder is named from the folder the names start
// below when one is given and the path lies below it (out/e1u1/x.wal below
// out gives e1u1/x: that folder is taken as the game's textures folder),
// else by its last folder and file (/tmp/foo/wall.wal gives foo/wall).
// ":" is an ordinary character.
//
// A texture whose file name starts with "+" and a digit is a frame of an
// animation; its next frame is the one with the next digit when a file of
// that name exists with any extension in the texture's own folder (or the
// folder its images are in, when the textures go to another tree), else
// frame 0 when that exists.  The folder is looked at through the run's
// listings, so that a folder of many frames is read once, not once a frame.
#include <algorithm>
#include <string>
#include <vector>

#include "wal/wal.h"

namespace kaltex {
namespace {

// Whether the first components of parts are those of folder.
bool Below(const std::vector<std::string>& parts, const std::vector<std::string>& folder) {
  return folder.size() < parts.size() && std::equal(folder.begin(), folder.end(), parts.begin());
}

std::string TextureNameFor(const std::string& path, const std::string& namesBelow,
                           const FolderListings& listings) {
  const std::string& current = listings.CurrentFolder();
  const std::vector<std::string> parts = PathComponents(AbsolutePathIn(current, path));
  if (parts.empty()) return "";
  const size_t file = parts.size() - 1;
  size_t first = file;  // the first component of the name
  if (file > 0) first = file - 1;
  bool named = false;
  for (size_t i = file; i-- > 0;) {
    if (LowerCase(parts[i]) == "textures") {
      first = i + 1;
      named = true;
      break;
    }
  }
  if (!named && !namesBelow.empty()) {
    const std::vector<std::string> root = PathComponents(AbsolutePathIn(current, namesBelow));
    if (Below(parts, root)) first = root.size();
  }
  std::string name;
  for (size_t i = first; i < file; ++i) name += parts[i] + "/";
  return name + FileStem(parts[file]);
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

// A file of the folder whose name is stem, or stem + "." + anything.
bool FrameSourceExists(const FolderListing& folder, const std::string& stem) {
  const FolderEntry* exact = folder.Find(stem);
  if (exact && exact->kind == EntryKind::File) return true;
  return folder.HasFileStartingWith(stem + ".");
}

}  // namespace

void FindNextFrame(const std::string& path, const std::string& framesFolder,
                   const FolderListings& listings, std::string& textureName,
                   std::string& nextFrame, const std::string& namesBelow) {
  nextFrame.clear();
  textureName = TextureNameFor(path, namesBelow, listings);

  const size_t digitAt = FrameDigitPosition(textureName);
  if (digitAt == std::string::npos) return;
  std::string folder, file;
  SplitPath(path, folder, file);
  const std::string stem = FileStem(file);
  if (stem.size() < 2) return;
  const FolderListing& listing = listings.Get(framesFolder);
  const char digit = textureName[digitAt];
  for (const char next : {digit == '9' ? '0' : char(digit + 1), '0'}) {
    std::string candidate = textureName;
    candidate[digitAt] = next;
    std::string candidateStem = stem;
    candidateStem[1] = next;
    if (FrameSourceExists(listing, candidateStem)) {
      nextFrame = candidate;
      return;
    }
  }
}

std::string ShownName(const std::string& name) {
  static const char hex[] = "0123456789abcdef";
  const auto escaped = [](unsigned char code) {
    return std::string("\\u00") + hex[code >> 4] + hex[code & 0xF];
  };
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) {
      shown += escaped(byte);
    } else if (byte == 0xC2 && i + 1 < name.size() &&
               static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      // U+0080 to U+009F in UTF-8: the 8-bit control characters.
      shown += escaped(static_cast<unsigned char>(name[++i]));
    } else {
      shown += char(byte);
    }
  }
  return shown;
}

bool NameUsableInMap(const std::string& name) {
  for (const char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte == '"' || byte >= 127) return false;
  }
  return true;
}

}  // namespace kaltex
