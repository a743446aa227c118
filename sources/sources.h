// Where the images come from: a folder (optionally with its sub-folders) or
// the texture names of a Quake II map.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

// Image paths in the order they are converted.
using ImageList = std::vector<std::string>;

// File-name extensions: lower case, without the dot ("tga"), in the order
// they are tried.  The caller says which (the formats the program reads, or
// "wal" for the textures to export).
using Extensions = std::vector<std::string>;

// A folder as typed on the command line, cleaned: "\" and "/" both separate,
// "." and ".." resolved as text, a trailing "/" added; "" for an empty path.
std::string NormalizePath(const std::string& path);
// True when the part of name after its last "." (the whole name when it has
// none), without regard to letter case, is one of extensions.
bool HasImageExtension(const std::string& name, const Extensions& extensions);
// The images directly inside sourceFolder, each as sourceFolder + name.
ImageList ScanFolder(const std::string& sourceFolder, const Extensions& extensions);
// The images of sourceFolder and of every folder below it (hidden folders
// skipped, each folder visited once), folder by folder in name order.
ImageList SearchSubFolders(const std::string& sourceFolder, const Extensions& extensions);

constexpr int BSP_LUMP_COUNT = 19;
constexpr int BSP_TEXINFO_LUMP = 5;
constexpr int BSP_TEXINFO_SIZE = 76;

constexpr int BSP_NO_PATH = -1;
constexpr int BSP_NO_HANDLE = -2;
constexpr int BSP_NOT_FOUND = -3;
constexpr int BSP_OPEN_FAILED = -4;
constexpr int BSP_EMPTY_FILE = -5;
constexpr int BSP_BAD_LUMP = -6;
constexpr int BSP_BAD_MAGIC = -11;
constexpr int BSP_BAD_VERSION = -12;

struct BspLump {
  int32_t offset = 0;
  int32_t length = 0;
  std::vector<uint8_t> data;  // the bytes the file holds, at most length
};

struct BspFile {
  uint32_t magic = 0;
  int32_t version = 0;
  std::vector<BspLump> lumps;
};

// 0, or one of the BSP_ statuses.
int LoadBsp(BspFile& bsp, const std::string& path);
// Reads a map from bytes in memory, with the same checks.
int ReadBsp(BspFile& bsp, const uint8_t* data, size_t size);

struct BspTextures {
  std::vector<std::string> names;        // distinct texture names, "/" between folders
  ImageList images;                      // sourceFolder + name + ".tga", one per name
  std::vector<std::string> unsafeNames;  // absolute or with "..": not listed
};
// The images of every distinct texture name, in the order the names occur.
BspTextures ListBspTextures(const BspFile& bsp, const std::string& sourceFolder);

// Where the image of a map texture is on disk.
struct MapTextureImage {
  std::string path;       // the first of sourceFolder + name + "." + each extension that is a file
  std::string otherCase;  // no path: a file that would match if letter case were ignored
};
// Looks for the image of texture name (as the map spells it, "/" between
// folders) under sourceFolder, with each of extensions in turn.  Only the exact spelling is used: the game
// asks for that one.  When there is none, the folders below sourceFolder are
// searched one level at a time without regard to letter case, to name a file
// the user could rename.
MapTextureImage FindMapTextureImage(const std::string& sourceFolder, const std::string& name,
                                    const Extensions& extensions);

}  // namespace kaltex
