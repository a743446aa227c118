// The table a run maps its colours through when it has no table file: built
// in memory, given back when memory runs short.
#include "palette/palette.h"

namespace kaltex {
namespace {

// The search lists when there is room for them, else the plain rule.
void SearchInstead(Palette& palette) noexcept {
  palette.table = ConversionTable{};
  try {
    PreparePaletteSearch(palette);
  } catch (...) {
    palette.search = PaletteSearch{};
  }
}

}  // namespace

void PrepareMappingTable(Palette& palette, unsigned threads) noexcept {
  try {
    palette.table.entries.resize(FULL_TABLE_SIZE);  // every entry is filled by the build
    BuildConversionTable(palette, FULL_TABLE_SIZE, palette.table.entries.data(), threads);
  } catch (...) {
    SearchInstead(palette);
  }
}

void DropMappingTable(Palette& palette) noexcept {
  if (!palette.table.empty()) SearchInstead(palette);
}

}  // namespace kaltex
