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

// True when the part of name after its last "." (the whole name when it has
// none), without regard to letter case, is one of extensions.
bool HasImageExtension(const std::string& name, const Extensions& extensions);
// The images directly inside sourceFolder, each as sourceFolder + name, the
// folder read through listings, where it stays for the rest of the run (the
// frame look-ups of the textures find it there).
ImageList ScanFolder(const std::string& sourceFolder, const Extensions& extensions,
                     const FolderListings& listings);
// The images of sourceFolder and of every folder below it (hidden folders
// skipped, each folder visited once), folder by folder in name order, read
// through listings likewise.  skipFolder, when given and found below
// sourceFolder (through links too), is not searched: the folder the textures
// of the run go to.
ImageList SearchSubFolders(const std::string& sourceFolder, const Extensions& extensions,
                           const FolderListings& listings, const std::string& skipFolder = "");

struct Archive;
// The files of the folder inside (letter case ignored; "" the top) of a
// loaded archive with one of extensions, each as the archive's path + "/" +
// its stored name: the folder's own files, then with subFolders each folder
// below it, in listing order, hidden folders skipped, as SearchSubFolders
// finds them on disk.  Every folder of the archive is provided to listings,
// so that the frames of an animation are found there.  Nothing when there is
// no such folder.  spelled, when given, receives the folder's path as the
// archive spells it (archive path + "/" + stored folder + "/").
ImageList ScanArchiveFolder(const Archive& archive, const std::string& inside,
                            const Extensions& extensions, bool subFolders,
                            const FolderListings& listings, std::string* spelled = nullptr);

constexpr int BSP_LUMP_COUNT = 19;
constexpr int BSP_TEXINFO_LUMP = 5;
constexpr int BSP_TEXINFO_SIZE = 76;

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

// Loads a map.  A failure says why: "Couldn't load " + path + " (...)" with
// the reason NotFound, NoHandle or Io (the system's text) for the file,
// Damaged for an empty file or a lump directory entry out of bounds
// ("damaged: texture list out of bounds"), NotMap for a file that is not a
// Quake II map (no "IBSP", or another version: "not a Quake II map: version
// 46").
Status LoadBsp(BspFile& bsp, const std::string& path);
// Reads a map from bytes in memory, with the same checks; the status has no
// path: its message is the reason in words.
Status ReadBsp(BspFile& bsp, const uint8_t* data, size_t size);

struct BspTextures {
  // Distinct texture names, "/" between folders, without empty or "."
  // components (the path each names once).
  std::vector<std::string> names;
  std::vector<std::string> unsafeNames;  // absolute or with "..": not listed
};
// Every distinct texture name, in the order the names occur.
BspTextures ListBspTextures(const BspFile& bsp);

// A level editor's .map file (Quake II's brush format or the Valve 220
// variant, as TrenchBroom and the other editors write it): the texture names
// its brush faces use, in order of first use, each once, collected as a
// map's are; the face without a texture (TrenchBroom's "__TB_empty") names
// none.  A brush of another game's kind (patchDef2, brushDef, ...) is passed
// over and noted with its line.
struct EditorMap {
  BspTextures textures;
  struct Skipped {
    size_t line;
    std::string kind;  // "patchDef2"
  };
  std::vector<Skipped> skipped;
};
// Loads a .map.  A failure says why: "Couldn't load " + path + " (...)" with
// NotFound, NoHandle or Io (the system's text) for the file, Damaged for
// text that is not a map ("damaged: line 12: a face without a texture
// name").
Status LoadEditorMap(EditorMap& map, const std::string& path);
// The same from the text of a .map; the status has no path.
Status ReadEditorMap(const std::string& text, EditorMap& map);

// Where the image of a map texture is on disk.
struct MapTextureImage {
  std::string path;       // the first of sourceFolder + name + "." + each extension that is a file
  std::string otherCase;  // no path: a file that would match if letter case were ignored
};
// Looks for the image of texture name (as the map spells it, "/" between
// folders) under sourceFolder, with each of extensions in turn.  Only the
// exact spelling is used: the game asks for that one.  When there is none,
// the folders below sourceFolder are searched one level at a time without
// regard to letter case, to name a file the user could rename.  Every folder
// is looked at through listings: the textures of a map read each folder once
// between them.
MapTextureImage FindMapTextureImage(const std::string& sourceFolder, const std::string& name,
                                    const Extensions& extensions, const FolderListings& listings);

}  // namespace kaltex
