// How a run maps its colours when it has no table file: through the table
// built in memory or the cell search, given back when memory runs short.
#include "palette/palette.h"

namespace kaltex {
namespace {

// The search lists when there is room for them, else the plain rule.
void SearchInstead(Palette& palette) noexcept {
  palette.table = ConversionTable{};
  palette.cellSearch.reset();
  try {
    PreparePaletteSearch(palette);
  } catch (...) {
    palette.search = PaletteSearch{};
  }
}

}  // namespace

void PrepareMappingTable(Palette& palette, unsigned threads) noexcept {
  palette.cellSearch.reset();
  try {
    palette.table.entries.resize(FULL_TABLE_SIZE);  // every entry is filled by the build
    BuildConversionTable(palette, FULL_TABLE_SIZE, palette.table.entries.data(), threads);
  } catch (...) {
    SearchInstead(palette);
  }
}

void PrepareColorMapping(Palette& palette, size_t images, unsigned threads) noexcept {
  if (images >= WHOLE_TABLE_IMAGES) {
    PrepareMappingTable(palette, threads);
    return;
  }
  palette.table = ConversionTable{};
  try {
    palette.cellSearch = std::make_shared<const CellSearch>(palette);
  } catch (...) {
    SearchInstead(palette);
  }
}

void DropMappingTable(Palette& palette) noexcept {
  if (!palette.table.empty() || palette.cellSearch) SearchInstead(palette);
}

}  // namespace kaltex
