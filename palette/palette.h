// The palette, the nearest-colour search and the colour conversion table
// with its .dat file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

constexpr uint32_t FULL_TABLE_SIZE = 16777216;
constexpr uint32_t REDUCED_TABLE_SIZE = 65536;

// The answer for every colour, kept so that lookups need no search.  The full
// table has one entry per 24-bit colour; the reduced one has colours in steps
// of 15 on each channel.
struct ConversionTable {
  ByteBuffer entries;  // FULL_TABLE_SIZE or REDUCED_TABLE_SIZE bytes, or none

  bool empty() const { return entries.empty(); }
  bool IsFull() const { return entries.size() == FULL_TABLE_SIZE; }
  static uint32_t FullEntry(uint32_t red, uint32_t green, uint32_t blue) {
    return (red << 16) | (green << 8) | blue;
  }
  static uint32_t ReducedEntry(uint32_t red, uint32_t green, uint32_t blue) {
    return (red / 15) * 1024 + (green / 15) * 32 + blue / 15;
  }
  // The entry for a colour of channels 0..255 in a table that is not empty.
  uint32_t Entry(uint32_t red, uint32_t green, uint32_t blue) const {
    return IsFull() ? FullEntry(red, green, blue) : ReducedEntry(red, green, blue);
  }
  uint8_t Index(uint32_t red, uint32_t green, uint32_t blue) const {
    return entries[Entry(red, green, blue)];
  }
};

// Candidate lists for the nearest-colour search without a table: colour
// space cut into boxes of SEARCH_BOX_SIDE on each channel; box
// (R >> SHIFT) * PER_CHANNEL^2 + (G >> SHIFT) * PER_CHANNEL + (B >> SHIFT)
// has, in index order, every palette entry that can be nearest to some
// colour in it.  Empty when not prepared.
constexpr uint32_t SEARCH_BOX_SHIFT = 3;
constexpr uint32_t SEARCH_BOX_SIDE = 1u << SEARCH_BOX_SHIFT;
constexpr uint32_t SEARCH_BOXES_PER_CHANNEL = 256u >> SEARCH_BOX_SHIFT;
constexpr size_t SEARCH_BOXES =
    size_t{SEARCH_BOXES_PER_CHANNEL} * SEARCH_BOXES_PER_CHANNEL * SEARCH_BOXES_PER_CHANNEL;
inline uint32_t SearchBox(uint32_t red, uint32_t green, uint32_t blue) {
  return ((red >> SEARCH_BOX_SHIFT) << (16 - 2 * SEARCH_BOX_SHIFT)) |
         ((green >> SEARCH_BOX_SHIFT) << (8 - SEARCH_BOX_SHIFT)) | (blue >> SEARCH_BOX_SHIFT);
}
struct PaletteSearch {
  // Per box: a list of up to three entries sits in the cell itself, in bits
  // 0-7, 8-15 and 16-23 (the last one repeated to fill), with bits 24-31 zero;
  // a longer list has its length minus one in bits 24-31 and starts at offset
  // bits 0-23 of candidates.
  std::vector<uint32_t> cells;
  std::vector<uint8_t> candidates;  // the longer lists one after another
  std::vector<uint32_t> colors;     // the colours the lists were built for
};

struct Palette {
  std::vector<uint32_t> colors;  // 256 colour words after a load, else empty
  int32_t count = 0;
  ConversionTable table;         // used by NearestColorIndex when not empty
  PaletteSearch search;          // built by LoadPalette or PreparePaletteSearch
  PaletteSearch opaqueSearch;    // the same for entries 0..254 (PrepareOpaqueSearch)
};

// The extensions of the palette file formats read, lower case and without
// the dot: "act", "pcx", "lmp", "pal".  A file whose name has none of them
// is read as the first.
std::vector<std::string> PaletteExtensions();
// True when the path ends in "." + one of PaletteExtensions(), without
// regard to letter case.
bool NamesPaletteFormat(const std::string& path);

// Loads a palette of 256 colours; the name's extension says the format:
// ".pcx" a 256-colour PCX image (its palette at the end), ".lmp" 768 bytes,
// ".pal" JASC-PAL text or 768 bytes, anything else an .act of 768 bytes.
// Reasons: NoPalette for no path ("Palette file not found or unspecified")
// or a path where no file is (path + ": palette file not found!"), NoHandle,
// Io when the file could not be read (path + ": I/O error", with the system's
// text when it gave one), NotPalette when it is not a palette of that format.
// The search lists are prepared unless prepareSearch is false (a caller that
// maps through a table only needs none).
Status LoadPalette(Palette& palette, const std::string& path, bool prepareSearch = true);

// Builds palette.search for the current colours (call again after changing
// them; palette.opaqueSearch is dropped).  Lookups without a table use it
// when present and search the whole palette otherwise.
void PreparePaletteSearch(Palette& palette);
// Builds palette.opaqueSearch, the same lists for entries 0..254, which
// NearestOpaqueColor uses: worth its few milliseconds when index 255 is kept
// for transparent texels.
void PrepareOpaqueSearch(Palette& palette);

// The plain rule: smallest sum of squared channel differences over entries
// 0..count-1, lowest index on ties.  Channel values may exceed 255.
uint8_t NearestColorByRule(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
// Nearest entry through palette.search when it was built for this palette,
// else by the plain rule.
uint8_t NearestColorBySearch(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
// The table's entry when there is a table, else the search.
uint8_t NearestColorIndex(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
// The index that stands for "transparent" when an alpha threshold is set.
constexpr uint8_t TRANSPARENT_INDEX = 255;
// The nearest of entries 0..254 only (lowest index on ties): the colour for
// an opaque texel when index 255 means transparent.  Through
// palette.opaqueSearch when it was built, else by the plain rule.
uint8_t NearestOpaqueColor(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
uint8_t NearestOpaqueColorByRule(const Palette& palette, uint32_t red, uint32_t green,
                                 uint32_t blue);

// The colour that entry i of a table of tableSize bytes stands for.
void TableEntryColor(uint32_t tableSize, uint32_t entry, uint32_t& red, uint32_t& green,
                     uint32_t& blue);
// Fills table (tableSize bytes: FULL_TABLE_SIZE or REDUCED_TABLE_SIZE) by the
// plain rule, entry by entry.
void BuildConversionTableByRule(const Palette& palette, uint32_t tableSize, uint8_t* table);
// Fills table with the same bytes as BuildConversionTableByRule, fast, on up
// to threads threads (0: one per processor, at most 8).
void BuildConversionTable(const Palette& palette, uint32_t tableSize, uint8_t* table,
                          unsigned threads = 0);
// Whether every entry of table (tableSize bytes) is the exact search's answer
// for the palette, on up to threads threads (0: one per processor, at most
// 8).  Walks colour space as the builder does, comparing where it would
// store: never slower than a build, and much faster where whole boxes of a
// table can be proved at their corners.
bool TableEqualsExactSearch(const Palette& palette, const uint8_t* table, uint32_t tableSize,
                            unsigned threads = 0);
// Whether a table (loaded from a .dat) answers as the exact search of this
// palette does, entry for entry (above): a table made for a palette that
// differs anywhere, even by one colour moved a little, fails.
bool TableMatchesPalette(const Palette& palette, const ConversionTable& table);

// The .dat file of a table.
// Ok when the file at path can be opened and has one of the two table sizes;
// Damaged when it has another size; otherwise why it cannot be read.
Status CheckTableFile(const std::string& path);
// Reads the whole table; on failure (table empty) why it cannot be read
// whole, NoMemory when there is no room for it.
Status ReadTableFile(const std::string& path, ConversionTable& table);
// Stores the table through a temporary file renamed over path only when
// complete; an existing file stays untouched on failure.
Status StoreTableFile(const ConversionTable& table, const std::string& path);

}  // namespace kaltex
