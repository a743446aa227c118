// The Quake II .wal texture: its header, the four mip levels of palette
// indices, the names that chain animation frames, and the safe writer.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "intake/intake.h"
#include "palette/palette.h"
#include "platform/platform.h"

namespace kaltex {

// The extension of a texture file (lower case, without the dot).
constexpr const char* WAL_EXTENSION = "wal";
// The texture an image becomes: the image's path with its extension
// replaced by "wal" (the only place that names a texture after its image).
inline std::string OutputNameFor(const std::string& image) {
  return ReplaceExtension(image, WAL_EXTENSION);
}
// The extension of a texture's surface-property file, the map compilers'
// JSON sidecar x.wal_json beside x.wal.
constexpr const char* SIDECAR_EXTENSION = "wal_json";
constexpr size_t WAL_NAME_BYTES = 32;
constexpr size_t WAL_HEADER_BYTES = 100;
constexpr int WAL_LEVELS = 4;

// The header of a .wal file, field by field (little-endian on disk).
struct WalHeader {
  std::string name;  // texture name, at most WAL_NAME_BYTES
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<uint32_t, WAL_LEVELS> offsets{};
  std::string nextName;  // next animation frame; empty when none
  uint32_t surfaceFlags = 0;
  uint32_t contentFlags = 0;
  uint32_t surfaceValue = 0;
};

std::vector<uint8_t> EncodeWalHeader(const WalHeader& header);
// Reads the first WAL_HEADER_BYTES of data; NotWal when they do not hold a
// header (a Fault whose detail says what is wrong: "header cut short", "size
// out of range: 0x16", ...).
Status DecodeWalHeader(const uint8_t* data, size_t size, WalHeader& header);
// The largest side a .wal header may state.
constexpr uint32_t WAL_MAX_SIDE = 16384;
// Whether a decoded header describes a texture in a file of fileBytes bytes:
// width and height 1 to WAL_MAX_SIDE and every level offset past the header
// and before the end of the file.  NotWal with what is wrong otherwise.
Status CheckWalHeader(const WalHeader& header, uint64_t fileBytes);
// The surface flags, content flags and value of the .wal at path, when it is
// a regular file whose header passes CheckWalHeader; false (the three left
// as they were) otherwise.
bool ReadSurfaceProperties(const std::string& path, WalHeader& header);
// The whole header of the .wal at path, on the same terms.
bool ReadWalHeader(const std::string& path, WalHeader& header);

// ---------------------------------------------------------------------------
// Surface properties from a sidecar (x.wal_json beside x.wal), the JSON
// file map compilers read, read as the map compiler reads it (comments, a
// comma before "}" or "]", a byte-order mark, a member given twice: the last
// counts): "flags" and "contents" each a number, a flag name (SURF_* and
// CONTENTS_* without the prefix: "LIGHT", "WARP", "WATER", "CURRENT_90",
// ...; the compiler's "ALPHATEST" and names by value such as "512"; any
// letter case) or an array of these OR'd together; "value" an integer;
// "animation" the next frame's name (at most WAL_NAME_BYTES - 1 bytes).
// Numbers are 32 bits: -2^31 to 2^32 - 1.  Other members are ignored.
// ---------------------------------------------------------------------------

// The members a sidecar gives; each one given overrides that header field.
struct SurfaceOverrides {
  std::optional<uint32_t> flags;
  std::optional<uint32_t> contents;
  std::optional<uint32_t> value;
  std::optional<std::string> animation;
  // "width" and "height" as the map compiler reads them: it takes a
  // texture's size from them, and when either is missing or zero, from the
  // first picture of the texture's name it finds (x.png, x.jpg, x.tga
  // before x.wal).  The texture's own size is never changed by them.
  std::optional<int64_t> width;
  std::optional<int64_t> height;
  // The fingerprint of the file's bytes (ReadSidecar).
  uint64_t fingerprint = 0;
  // Where the map compiler reads the sidecar otherwise than kaltex, what to
  // write instead: whole lines (path + ": \"flags\": the map compiler ...!")
  // to show after the texture's "Writing" line.
  std::vector<std::string> warnings;
};
// Reads the sidecar text of the file at path.  InvalidSidecar (path + ":
// invalid .wal_json! (" + what is wrong + ")") when it is not JSON, not an
// object, a member has the wrong type or is out of range, a flag name is
// unknown or the animation name too long.
Status ParseSidecar(const std::string& path, const std::string& text, SurfaceOverrides& overrides);
// The same for the file at path; a file that cannot be read: path + ":
// unable to read! (...)".
Status ReadSidecar(const std::string& path, SurfaceOverrides& overrides);
// The fingerprint of the bytes of the sidecar at path, as ReadSidecar gives
// it; false when the file cannot be read.
bool SidecarFingerprint(const std::string& path, uint64_t& fingerprint);
// Sets the header fields the sidecar gives.
void ApplySurfaceOverrides(const SurfaceOverrides& overrides, WalHeader& header);
// Whether a name can stand in a sidecar and come back the same: UTF-8
// text shorter than the name field (a field of 32 bytes has no terminating
// zero, and kaltex refuses such a name).
bool NameIsText(const std::string& name);
// A complete sidecar for the header: "flags" and "contents" as arrays of
// the names the map compiler and kaltex both know (a bit without one as a
// signed number), "value", "animation" when the texture has a next frame
// that is text (NameIsText), "width" and "height".
std::string EncodeSidecar(const WalHeader& header);

// A texture read back: its header and level 0, top row first.
struct WalTexture {
  WalHeader header;
  std::vector<uint8_t> level0;
};
// Reads a whole .wal file's bytes; NotWal with what is wrong when they do not
// hold a texture: the header fails CheckWalHeader or a level's data runs past
// the end of the file.
Status ParseWalTexture(const uint8_t* data, size_t size, WalTexture& texture);

// Bytes of mip level 0-3 of a width x height texture: (width >> level) x
// (height >> level); 0 for a level out of range or a size below 1.
uint64_t WalLevelBytes(int32_t width, int32_t height, int level);
// All four levels together.
uint64_t WalLevelsBytes(int32_t width, int32_t height);
// The four mip levels of a texture one after the other, level 0 first, each
// row by row from the top row of the picture: row k of level L is made from
// picture rows k * 2^L to k * 2^L + 2^L - 1 (rows and columns left over at
// the bottom and right are not used).  Every cell's channels are
// box-averaged from the full-size pixels (truncating); a cell whose mean
// alpha is below alphaThreshold becomes 255, any other its nearest palette
// colour, which with an alphaThreshold above 0 is never 255 (the nearest of
// indices 0 to 254 is taken instead): 255 then means transparent only.
// False (levels empty) when the image's size and pixel count disagree.
// With threads above 1 and a mapping through a cell search with many
// candidates per cell, a second thread encodes the lower rows of level 0
// while this one does the rest (for a run that has one image and an idle
// processor); the bytes are the same.  Every byte of levels is written;
// nothing is zeroed first, and its room is kept from one texture to the
// next.
// With shrink (2, 4, 8 or 16) the texture is 1/shrink the image's size:
// level k from shrink * 2^k square blocks of the image.
bool EncodeWalLevels(const SourceImage& image, const ColorMapping& mapping,
                     uint32_t alphaThreshold, ByteBuffer& levels, unsigned threads = 1,
                     uint32_t shrink = 1);

// Texture name and next frame name (empty when none) for a .wal path: the
// part of its absolute path after the last folder called "textures" (any
// letter case); else, when namesBelow is given and the path lies below it,
// the part below namesBelow (the output folder, taken as the game's
// textures folder); else its last folder and file; without the extension.
// The next frame is looked for among the files of framesFolder (the folder
// of the texture's images), through the run's listings, where each folder
// is read once for all the frames of a run.
void FindNextFrame(const std::string& path, const std::string& framesFolder,
                   const FolderListings& listings, std::string& textureName,
                   std::string& nextFrame, const std::string& namesBelow = "");

// ---------------------------------------------------------------------------
// What a texture was made from, kept as a note with its .wal (ReadFileNote):
// not a file of the tree, so that a pack made from the tree never carries
// it.  With it, bringing textures up to date compares what they were made
// from with what they would be made from now.
// ---------------------------------------------------------------------------

// The name of the note.
constexpr const char* TEXTURE_ORIGIN_NOTE = "kaltex.origin";
// How colours were mapped: to the exact nearest colour (by a search or a
// full table, which give the same indices) or through a reduced table.
enum class ColorSearch : uint8_t { Exact = 0, Reduced = 1 };
struct TextureOrigin {
  FileIdentity image;   // the image as it was when it was read
  uint64_t palette = 0;  // PaletteFingerprint of the palette's colours
  ColorSearch search = ColorSearch::Exact;
  uint32_t alphaThreshold = 0;
  uint32_t shrink = 1;  // the texture's side is the image's side / shrink
  bool hasSidecar = false;
  uint64_t sidecar = 0;  // SurfaceOverrides::fingerprint of the sidecar applied
  bool operator==(const TextureOrigin& other) const;
  bool operator!=(const TextureOrigin& other) const { return !(*this == other); }
};
std::string EncodeTextureOrigin(const TextureOrigin& origin);
// False when the note is not one this version writes (another version's,
// cut short, or not kaltex's at all): nothing is known then.
bool DecodeTextureOrigin(const std::string& note, TextureOrigin& origin);
// The fingerprint of a palette's colours.
uint64_t PaletteFingerprint(const Palette& palette);
// The origin kept with the texture at path; false when it has none that
// this version reads.
bool ReadTextureOrigin(const std::string& path, TextureOrigin& origin);

// A texture about to be written: where, its header and, when not empty, the
// note of what it was made from (EncodeTextureOrigin) to keep with it.
struct WalPlan {
  std::string path;
  WalHeader header;
  std::string origin;
  // When not empty, where the true-colour picture that later engines load in
  // place of the texture goes (x.tga, x.png or x.jpg beside x.wal): it is
  // written with the texture as one, with the same note and with
  // pictureModified (nanoseconds since the epoch) as its modification time:
  // its image's, so that one written to in place since tells itself.
  std::string picturePath;
  int64_t pictureModified = 0;
};

// Names and lays out a texture of width x height pixels for targetPath
// (".wal" added when missing), its next frame looked for among the files of
// framesFolder, names from namesBelow (FindNextFrame).  A name or next-frame
// name of WAL_NAME_BYTES
// or more is refused (the field keeps room for its terminating zero).  An
// existing .wal at the target passes on its surface flags, content flags and
// value.
Status PlanWalTexture(int32_t width, int32_t height, const std::string& targetPath,
                      const std::string& framesFolder, const FolderListings& listings,
                      WalPlan& plan, const std::string& namesBelow = "");
// Whether a map can use a texture name as it stands: no space, double
// quote, control character or byte above 127.
bool NameUsableInMap(const std::string& name);
// A name as a line of text shows it: each control character (U+0000 to
// U+001F, U+007F, U+0080 to U+009F) written as \u00XX, so that a name
// read from a file cannot send escape sequences to the terminal; every
// other byte as it is.
std::string ShownName(const std::string& name);
// A texture written in two steps, for writes that overlap: the constructor
// makes the temporary file (on the thread that handles Ctrl-C, so that it is
// always known to the handler); Finish stores the header and the levels
// (WalLevelsBytes of the planned size, as EncodeWalLevels makes them),
// flushes them to disk and renames the file over the target, and may run on
// any thread.  A write never finished leaves no file behind.  With the
// plan's picturePath, picture holds that file's bytes: both are written
// whole before either is put in place, the picture first (the texture,
// whose note tells whether the pair is up to date, last), and when either
// cannot be written neither is.
class WalWrite {
 public:
  WalWrite(const WalPlan& plan, ByteBuffer levels, ByteBuffer picture = {});
  ~WalWrite();
  WalWrite(const WalWrite&) = delete;
  WalWrite& operator=(const WalWrite&) = delete;
  // Writes the bytes to the new files and adds them to files, for a flush
  // of many files at once (Replacement::FlushTogether) before Finish.
  void Stage(std::vector<Replacement*>& files);
  // Ok, or the reason the target could not be written (staged first when
  // it was not).
  Status Finish();
  // The levels' buffer, for the next texture.
  ByteBuffer TakeLevels() { return std::move(levels_); }
  const std::string& path() const { return path_; }
  // The bytes the texture holds.
  uint64_t bytes() const { return header_.size() + levels_.size() + picture_.size(); }

 private:
  std::string path_;
  std::vector<uint8_t> header_;
  ByteBuffer levels_;
  ByteBuffer picture_;
  int64_t pictureModified_ = 0;
  bool staged_ = false;
  std::unique_ptr<Replacement> file_;
  std::unique_ptr<Replacement> pictureFile_;
};

}  // namespace kaltex
