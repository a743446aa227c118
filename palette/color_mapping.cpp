// The colour mapping: which way a run maps its colours, made ready.  Every
// way answers as the rule does, so the choice is one of speed and memory
// alone; a way that finds no room gives way to a lighter one.
#include <memory>
#include <new>

#include "nearest_boxes.h"
#include "palette/palette.h"

namespace kaltex {
namespace {

uint32_t TableSize(MappingKind kind) {
  return kind == MappingKind::FullTable ? FULL_TABLE_SIZE : REDUCED_TABLE_SIZE;
}

// The search lists of the palette's entries, built on up to threads
// threads, or null when they cannot be had (no room, or lists that would not
// fit their offsets).
std::shared_ptr<const SearchLists> ListsFor(const Palette& palette, unsigned threads) noexcept {
  try {
    auto lists = std::make_shared<SearchLists>();
    if (BuildSearchLists(palette, *lists, threads)) return lists;
  } catch (...) {
  }
  return nullptr;
}

// Entries 0..254 of a palette of 256: the colours an opaque texel may take
// when index 255 means transparent.
Palette OpaqueEntries(const Palette& palette) {
  Palette opaque = palette;
  opaque.count = TRANSPARENT_INDEX;
  return opaque;
}

}  // namespace

ColorMapping MakeColorMapping(const Palette& palette, MappingKind kind, MappingKind opaqueKind,
                              const MappingNeeds& needs) noexcept {
  ColorMapping mapping;
  try {
    mapping.palette_ = palette;
  } catch (...) {
    return mapping;
  }
  if (kind == MappingKind::FullTable || kind == MappingKind::ReducedTable) {
    const uint32_t size = TableSize(kind);
    if (needs.table && needs.table->entries.size() == size) {
      mapping.table_ = needs.table;
      mapping.kind_ = kind;
    } else {
      try {
        auto table = std::make_shared<ConversionTable>();
        table->entries.resize(size);  // every entry is filled by the build
        BuildConversionTable(palette, size, table->entries.data(), needs.threads);
        mapping.table_ = std::move(table);
        mapping.kind_ = kind;
        mapping.built_ = true;
      } catch (...) {
        kind = MappingKind::SearchLists;
      }
    }
  } else if (kind == MappingKind::CellSearch) {
    try {
      mapping.cells_ = std::make_shared<const CellSearch>(palette);
      mapping.kind_ = kind;
      mapping.built_ = true;
    } catch (...) {
      kind = MappingKind::SearchLists;
    }
  }
  if (kind == MappingKind::SearchLists) {
    mapping.lists_ = ListsFor(palette, needs.threads);
    mapping.kind_ = mapping.lists_ ? MappingKind::SearchLists : MappingKind::Rule;
    mapping.built_ = mapping.lists_ != nullptr;
  }
  // Only a palette of all 256 entries has an entry 255 to keep apart.
  if (!needs.transparentIndex || palette.count <= TRANSPARENT_INDEX ||
      palette.colors.size() <= TRANSPARENT_INDEX) {
    return mapping;
  }
  try {
    const Palette opaque = OpaqueEntries(palette);
    if (opaqueKind == MappingKind::CellSearch) {
      try {
        mapping.opaqueCells_ = std::make_shared<const CellSearch>(opaque);
        mapping.opaqueKind_ = MappingKind::CellSearch;
        return mapping;
      } catch (const std::bad_alloc&) {
        opaqueKind = MappingKind::SearchLists;
      }
    }
    if (opaqueKind == MappingKind::SearchLists) {
      mapping.opaqueLists_ = ListsFor(opaque, needs.threads);
      if (mapping.opaqueLists_) mapping.opaqueKind_ = MappingKind::SearchLists;
    }
  } catch (...) {
    // The rule finds the nearest of entries 0..254 without any memory.
  }
  return mapping;
}

ColorMapping ChooseColorMapping(const Palette& palette, const MappingNeeds& needs) noexcept {
  const bool batch = needs.texels >= WHOLE_TABLE_TEXELS;
  MappingKind kind = batch ? MappingKind::FullTable : MappingKind::CellSearch;
  if (needs.table && !needs.table->empty()) {
    kind = needs.table->IsFull() ? MappingKind::FullTable : MappingKind::ReducedTable;
  }
  return MakeColorMapping(palette, kind, batch ? MappingKind::SearchLists : MappingKind::CellSearch,
                          needs);
}

ColorMapping ColorMapping::WithoutBuiltTables() const noexcept {
  if (!built_) return *this;
  // A table gives way to the cell search, which holds little and builds
  // nothing ahead; a cell search to the lists, built on this thread alone
  // (no stacks to find room for); the lists to the rule, which holds nothing.
  MappingNeeds lightest;
  lightest.threads = 1;
  MappingKind next = MappingKind::CellSearch;
  if (kind_ == MappingKind::CellSearch) next = MappingKind::SearchLists;
  if (kind_ == MappingKind::SearchLists) next = MappingKind::Rule;
  ColorMapping lighter = MakeColorMapping(palette_, next, MappingKind::Rule, lightest);
  // The opaque search's lists go too; its cell search holds little.
  lighter.opaqueCells_ = opaqueCells_;
  lighter.opaqueKind_ = opaqueKind_ == MappingKind::CellSearch ? opaqueKind_ : MappingKind::Rule;
  return lighter;
}

uint8_t ColorMapping::Index(uint32_t red, uint32_t green, uint32_t blue,
                            bool keepTransparent) const {
  uint8_t index = 0;
  Visit(false, [&](const auto& mapper) { index = mapper.Map(red, green, blue); });
  if (keepTransparent && index == TRANSPARENT_INDEX) index = OpaqueIndex(red, green, blue);
  return index;
}

uint8_t ColorMapping::OpaqueIndex(uint32_t red, uint32_t green, uint32_t blue) const {
  switch (opaqueKind_) {
    case MappingKind::SearchLists: return NearestByLists(*opaqueLists_, red, green, blue);
    case MappingKind::CellSearch: return opaqueCells_->Index(red, green, blue);
    default: return NearestOpaqueColorByRule(palette_, red, green, blue);
  }
}

}  // namespace kaltex
