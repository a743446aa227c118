// The .act palette, the colour conversion table with its .dat file, the .wal
// writer and animation frame names.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "intake/source_image.h"

constexpr uint32_t FULL_TABLE_SIZE = 16777216;
constexpr uint32_t REDUCED_TABLE_SIZE = 65536;

// Candidate lists for the nearest-colour search without a table: colour
// space cut into boxes of SEARCH_BOX_SIDE on each channel; box
// (R >> SHIFT) * PER_CHANNEL^2 + (G >> SHIFT) * PER_CHANNEL + (B >> SHIFT)
// has, in index order, every palette entry that can be nearest to some
// colour in it.  Empty when not prepared.
constexpr uint32_t SEARCH_BOX_SHIFT = 3;
constexpr uint32_t SEARCH_BOX_SIDE = 1u << SEARCH_BOX_SHIFT;
constexpr uint32_t SEARCH_BOXES_PER_CHANNEL = 256u >> SEARCH_BOX_SHIFT;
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
  std::vector<uint8_t> table;    // conversion table, tableSize bytes
  uint32_t tableSize = 0;
  PaletteSearch search;          // built by LoadPalette (PreparePaletteSearch)
};

// 0 loaded; 1 not found or no path; 2 no handle; 3 open failed; 4 not 768 bytes.
int LoadPalette(Palette& palette, const std::string& path);
void FreePalette(Palette& palette);

// Builds palette.search for the current colours (call again after changing
// them).  Lookups without a table use it when present and search the whole
// palette otherwise.
void PreparePaletteSearch(Palette& palette);
void FreePaletteSearch(PaletteSearch& search);

// The plain rule: smallest sum of squared channel differences over entries
// 0..count-1, lowest index on ties.  Channel values may exceed 255.
uint8_t NearestColorByRule(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);
// The colour that entry i of a table of tableSize bytes stands for.
void TableEntryColor(uint32_t tableSize, uint32_t entry, uint32_t& red, uint32_t& green,
                     uint32_t& blue);
// Fills table (tableSize bytes: FULL_TABLE_SIZE or REDUCED_TABLE_SIZE) by the
// plain rule, entry by entry.
void BuildConversionTableByRule(const Palette& palette, uint32_t tableSize, uint8_t* table);
// Fills table with the same bytes as BuildConversionTableByRule, fast.
void BuildConversionTable(const Palette& palette, uint32_t tableSize, uint8_t* table);

// Asked before an existing .dat is replaced; true = go ahead.
using ConfirmReplace = std::function<bool(const std::string& path)>;
// Loads the .dat at path or builds the table (reduced with set16) and offers
// to store it.  Status 0-3.
int PrepareConversionTable(Palette& palette, const std::string& path, bool set16,
                           const ConfirmReplace& confirm);
uint8_t NearestColorIndex(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue);

// Status of WriteWalTexture.
constexpr int WAL_WRITTEN = 0;
constexpr int WAL_NOT_WRITTEN = 1;  // nothing to do, or refused with a message
constexpr int WAL_WRITE_FAILED = 2; // "unable to write!" printed
int WriteWalTexture(const SourceImage& image, const std::string& path, const Palette& palette,
                    uint32_t alphaThreshold);

// Bytes of mip level 0-3 of a width x height texture: (width >> level) x
// (height >> level); 0 for a level out of range or a size below 1.
uint64_t WalLevelBytes(int32_t width, int32_t height, int level);
// The four mip levels of a texture one after the other, level 0 first, each
// row by row from the first stored (bottom) row: every cell's channels are
// box-averaged from the full-size pixels (truncating), a cell whose mean alpha
// is below alphaThreshold becomes 255, any other its nearest palette colour.
// False (levels empty) when the image's size and pixel count disagree.
bool EncodeWalLevels(const SourceImage& image, const Palette& palette, uint32_t alphaThreshold,
                     std::vector<uint8_t>& levels);

// Texture name and next frame name (empty when none) for a .wal path.
void FindNextFrame(const std::string& path, std::string& textureName, std::string& nextFrame);
