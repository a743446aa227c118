// Where the images come from: a folder (optionally with its sub-folders) or
// the texture names of a Quake II map.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Entry 0 is scratch space; images are entries 1..N.
using ImageList = std::vector<std::string>;

std::string NormalizePath(const std::string& path);
bool HasImageExtension(const std::string& name, const std::string& extensions);
// Appends the images directly inside sourceFolder.
void ScanFolder(ImageList& list, const std::string& sourceFolder, const std::string& extensions);
// Resets the list, prints its line, then appends the images of sourceFolder
// and of every sub-folder below it.
void SearchSubFolders(ImageList& list, const std::string& sourceFolder,
                      const std::string& extensions);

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

int LoadBsp(BspFile& bsp, const std::string& path);
void FreeBsp(BspFile& bsp);
// Appends SourceFolder + name + ".tga" for every distinct safe texture name
// and sets FLAG_BSPLIST in flags.
void ListBspTextures(const BspFile& bsp, ImageList& list, const std::string& sourceFolder,
                     uint32_t& flags);
