// Small files and values the tests (and the benchmarks) build by hand:
// little-endian fields, palettes as .act bytes and as records, uncompressed
// TGA pictures, a .wal reader, and a few text helpers.  Nothing here uses
// FreeImage (see images.h) or runs a program (see harness.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "palette/palette.h"

namespace support {

// Whether this build runs under AddressSanitizer, whose own memory does not
// fit the small address spaces some tests set (its modules and program are
// built with it, the tests' own code is not: see tests/CMakeLists.txt).
#if defined(__SANITIZE_ADDRESS__) || defined(KALTEX_SANITIZED_BUILD)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// ---------------------------------------------------------------------------
// Byte fields.  The writers grow bytes with zeros when it is too short.
// ---------------------------------------------------------------------------

void PutLe16(std::string& bytes, size_t at, uint32_t value);
void PutLe32(std::string& bytes, size_t at, uint32_t value);
void PutBe32(std::string& bytes, size_t at, uint32_t value);
uint32_t ReadLe32(const std::string& bytes, size_t at);

// ---------------------------------------------------------------------------
// Colours and palettes
// ---------------------------------------------------------------------------

// 0xAARRGGBB; palette records keep whatever alpha they are given.
inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// 256 colours, colorOf(0) to colorOf(255).
std::vector<uint32_t> Colors(const std::function<uint32_t(uint32_t index)>& colorOf);
// Index i is grey i.
std::vector<uint32_t> GreyColors();
// 16 ramps of 16 shades from dark up to the ramp's hue, as in game palettes.
std::vector<uint32_t> RampColors(const std::function<uint32_t(uint32_t ramp)>& hueOf);

// A palette record holding colors (count = their number), without a table.
kaltex::Palette MakePalette(const std::vector<uint32_t>& colors);
// 256 entries of colour rest, but for the entries given as {index, colour}:
// a palette small tests can name every index of.
kaltex::Palette PaletteWith(std::initializer_list<std::pair<int, uint32_t>> entries,
                            uint32_t rest = 0);
// A palette whose entry 255 is exactly (195, 90, 45), the colour the
// transparent-index tests paint their opaque texels in, and whose next best
// entries for it, 30 and 40, tie (the lower one must win).  The colour lies
// on the reduced table's grid, so that table answers 255 for it too.
kaltex::Palette ColourAt255();

// A .act file: red, green, blue of each colour (alpha dropped).
std::string ActBytes(const std::vector<uint32_t>& colors);
// A .act of 256 greys: any run that only needs a valid palette.
std::string GreyAct();
// 256 different colours, entry i being (i, 7 i mod 256, 255 - i): the .act of
// runs whose pictures should come out in many indices.
std::string DistinctAct();
// A .act with 0 black, 1 red, 2 blue and the rest dark grey, for pictures
// whose every index can be told in advance.
std::string SmallAct();
// 768 bytes from std::mt19937(seed), one draw per byte.
std::string RandomAct(uint32_t seed);
// Colour 0xRRGGBB of entry index of a .act.
uint32_t ActColor(const std::string& act, uint8_t index);

// ---------------------------------------------------------------------------
// Pictures written by hand
// ---------------------------------------------------------------------------

// An uncompressed TGA; argbAt(x, y) counts y from the top.  32 bits with 8
// alpha bits, or 24 bits without alpha.  Stored top row first (the origin
// bit set), or with topFirst false bottom row first as the format's default.
std::string Tga(int width, int height, const std::function<uint32_t(int x, int y)>& argbAt,
                bool alpha = true, bool topFirst = true);
// The same from pixels given row by row, top row first.
std::string Tga(int width, const std::vector<uint32_t>& argbTopFirst);
// A 24-bit TGA of one colour.
std::string SolidTga(uint8_t red, uint8_t green, uint8_t blue, int width = 16, int height = 16);
// A 256-colour run-length encoded PCX (FreeImage cannot save PCX): palette
// entry i is (i, 255 - i, i / 2); indexAt(x, y) counts y from the top.
std::string Pcx(int width, int height, const std::function<uint8_t(int x, int y)>& indexAt);

// ---------------------------------------------------------------------------
// .wal files
// ---------------------------------------------------------------------------

// A .wal file read field by field.
struct WalFile {
  bool valid = false;  // header, offsets and size agree
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t offsets[4] = {};
  std::string next;
  uint32_t flags = 0;
  uint32_t contents = 0;
  uint32_t value = 0;
  std::string levels[4];  // only when valid
  std::string bytes;      // the whole file
};

WalFile ParseWal(const std::string& bytes);
// One level of a .wal file as rows of indices, top row first, found through
// its header fields alone.
std::vector<std::string> LevelRows(const std::string& wal, int level);
WalFile ReadWal(const std::string& path);
// Size of a whole .wal for a picture of width x height.
size_t WalSize(int width, int height);
// The note a texture keeps of what it was made from (the extended
// attribute user.kaltex.origin): whether the file has one, and taking it
// away (as a copy without extended attributes would).
bool HasTextureOrigin(const std::string& path);
// A .pak as id's tools write it: "PACK", the files' bytes, then the
// directory of 64-byte entries (56-byte name, offset, length).
std::string Pak(const std::vector<std::pair<std::string, std::string>>& files);
// A zip archive (.pk3) at path written by libzip, each file stored as it is
// (not compressed) when store, else deflated.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files,
              bool store = false);
// Whether files in folder keep extended attributes of the user namespace
// (what texture notes need); tests of notes are skipped where they do not.
bool FileNotesWork(const std::string& folder);
void RemoveTextureOrigin(const std::string& path);

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

std::string Repeat(const std::string& text, int count);
// A colour word as eight hexadecimal digits, for readable failures.
std::string Hex(uint32_t value);
std::string Spaces(int count);
// prefix + n with at least digits digits: Numbered("img", 7) is "img007".
std::string Numbered(const std::string& prefix, int n, int digits = 3);
// How many times piece occurs in text (overlapping ones too).
size_t Count(const std::string& text, const std::string& piece);

// A test name gtest accepts, made from free text: letters and digits kept,
// "+" spelled "plus", anything else one "_", at most 60 characters.
std::string TestName(const std::string& text);

}  // namespace support
