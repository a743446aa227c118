// Candidate lists per box of colour space for lookups without a table: built
// once per palette in a few milliseconds, about a megabyte.
#include <algorithm>
#include <mutex>

#include "nearest_boxes.h"
#include "palette/palette.h"

namespace kaltex {

namespace {

// Builds one 32-bit cell per small box of colour space and answers lookups from those cells. The
// box walk hands settled boxes to SearchFill, which packs their candidates; SearchLists decodes
// the same layout, so the two must change together. The opaque variant runs the same build on a
// palette cut before the transparent entry. Where no lists were prepared, lookups fall back to
// slower paths that end in the plain rule. A list's start has to fit the low 24 bits of its cell,
// hence this limit.
constexpr size_t MAX_LIST_START = (1u << 24) - 1;

// Records each box's cell and list.  Boxes may come from several threads.
class SearchFill : public BoxVisitor {
 public:
  explicit SearchFill(PaletteSearch& search) : search_(search) {}
  bool overflow = false;

  // A settled box may span many cells, and each gets the index in all three low bytes: 5 becomes
  // 0x050505. No lock is needed, since the walk's boxes do not overlap and so threads write
  // different cells.
  void Uniform(const GridBox& box, uint8_t index) override {
    uint32_t boxes = box.side / SEARCH_BOX_SIDE;
    for (uint32_t r = 0; r < boxes; ++r) {
      for (uint32_t g = 0; g < boxes; ++g) {
        for (uint32_t b = 0; b < boxes; ++b) {
          uint32_t at = SearchBox(box.lo[0] + r * SEARCH_BOX_SIDE, box.lo[1] + g * SEARCH_BOX_SIDE,
                                  box.lo[2] + b * SEARCH_BOX_SIDE);
          search_.cells[at] = uint32_t{index} * 0x010101u;
        }
      }
    }
  }

  void Leaf(const GridBox& box, const CandidateList& list) override {
    const int n = list.n;
    uint32_t at = SearchBox(box.lo[0], box.lo[1], box.lo[2]);
    if (n <= 3) {
      uint32_t cell = 0;
      // Short lists repeat their last entry so that a lookup can compare three without a count:
      // candidates 7 and 9 give 0x090907.
      for (int k = 0; k < 3; ++k) cell |= static_cast<uint32_t>(list.index[std::min(k, n - 1)]) << (8 * k);
      search_.cells[at] = cell;
      return;
    }
    // The start offset and the appended entries must belong together, so the lock covers both;
    // another thread's list would otherwise land in between.
    std::lock_guard<std::mutex> hold(lock_);
    size_t start = search_.candidates.size();
    if (start > MAX_LIST_START) {
      overflow = true;
      return;
    }
    // Here n is at least 4, so the high byte is at least 3 and cannot be mistaken for the inline
    // form's 0. Five candidates starting at 1000 give 0x040003E8.
    search_.cells[at] = static_cast<uint32_t>(n - 1) << 24 | static_cast<uint32_t>(start);
    for (int k = 0; k < n; ++k) search_.candidates.push_back(static_cast<uint8_t>(list.index[k]));
  }

 private:
  PaletteSearch& search_;
  std::mutex lock_;
};

// The candidate lists for entries 0..count-1 of the palette.
void BuildSearch(const Palette& palette, PaletteSearch& search) {
  search = PaletteSearch{};
  PalettePoints points;
  MakePalettePoints(palette, points);
  if (points.count == 0) return;
  search.cells.assign(SEARCH_BOXES, 0);
  search.candidates.reserve(SEARCH_BOXES / 8);
  SearchFill fill(search);
  WalkGrid(points, ColorGrid{8, 1}, SEARCH_BOX_SIDE, fill, WorkerThreads());
  // A cell skipped on overflow still holds 0, which would read as entry 0, so a partly filled
  // search cannot be kept.
  if (fill.overflow) {
    search = PaletteSearch{};  // lookups then search the whole palette
    return;
  }
  search.candidates.shrink_to_fit();
  search.colors.assign(palette.colors.begin(), palette.colors.begin() + points.count);
}

}  // namespace

void PreparePaletteSearch(Palette& palette) {
  BuildSearch(palette, palette.search);
  // This clears the opaque lists, so PrepareOpaqueSearch has to run after this call.
  palette.opaqueSearch = PaletteSearch{};
}

void PrepareOpaqueSearch(Palette& palette) {
  palette.opaqueSearch = PaletteSearch{};
  if (palette.count > TRANSPARENT_INDEX && palette.colors.size() > TRANSPARENT_INDEX) {
    Palette opaque;
    opaque.colors = palette.colors;
    opaque.count = TRANSPARENT_INDEX;  // entries 0..254
    BuildSearch(opaque, palette.opaqueSearch);
  }
}

// Leaves at most one of the two opaque structures filled: the full lists from WHOLE_TABLE_IMAGES
// images on, the cell search below that. Without a transparent entry neither is built.
void PrepareOpaqueMapping(Palette& palette, size_t images) {
  palette.opaqueCellSearch.reset();
  if (images >= WHOLE_TABLE_IMAGES) {
    PrepareOpaqueSearch(palette);
    return;
  }
  palette.opaqueSearch = PaletteSearch{};
  if (palette.count > TRANSPARENT_INDEX && palette.colors.size() > TRANSPARENT_INDEX) {
    Palette opaque;
    opaque.colors = palette.colors;
    opaque.count = TRANSPARENT_INDEX;  // entries 0..254
    palette.opaqueCellSearch = std::make_shared<const CellSearch>(opaque);
  }
}

namespace {

// For channels up to 255 the result is at most 3 * 255 * 255 = 195075, below 2^18, so callers can
// shift it left by 8 within 32 bits.
inline int32_t Distance(uint32_t color, int32_t red, int32_t green, int32_t blue) {
  int32_t dr = red - static_cast<int32_t>((color >> 16) & 255);
  int32_t dg = green - static_cast<int32_t>((color >> 8) & 255);
  int32_t db = blue - static_cast<int32_t>(color & 255);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

uint8_t NearestColorIndex(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue) {
  // The table and the cells cover 0..255 per channel only; larger values go to the rule, which
  // takes them as they are.
  if (red > 255 || green > 255 || blue > 255) return NearestColorByRule(palette, red, green, blue);
  if (!palette.table.empty()) return palette.table.Index(red, green, blue);
  return NearestColorBySearch(palette, red, green, blue);
}

namespace {

// The nearest of the entries the lists were built for, by their lists.
uint8_t SearchLists(const PaletteSearch& search, uint32_t red, uint32_t green, uint32_t blue) {
  const uint32_t cell = search.cells[SearchBox(red, green, blue)];
  const int32_t r = static_cast<int32_t>(red), g = static_cast<int32_t>(green),
                b = static_cast<int32_t>(blue);
  const uint32_t* colors = search.colors.data();
  const uint32_t more = cell >> 24;
  if (more == 0) {
    // Three entries (repeats included), compared without branches: the key
    // distance << 8 | index is smallest for the nearest entry and, at equal
    // distance, for the lowest index.
    uint32_t i0 = cell & 255, i1 = (cell >> 8) & 255, i2 = (cell >> 16) & 255;
    int32_t k0 = Distance(colors[i0], r, g, b) << 8 | static_cast<int32_t>(i0);
    int32_t k1 = Distance(colors[i1], r, g, b) << 8 | static_cast<int32_t>(i1);
    int32_t k2 = Distance(colors[i2], r, g, b) << 8 | static_cast<int32_t>(i2);
    return static_cast<uint8_t>(std::min(std::min(k0, k1), k2) & 255);
  }
  const uint8_t* list = search.candidates.data() + (cell & 0xFFFFFF);
  int32_t best = INT32_MAX;
  // The high byte holds the count less one, so the bound is inclusive.
  for (uint32_t k = 0; k <= more; ++k) {
    int32_t key = Distance(colors[list[k]], r, g, b) << 8 | static_cast<int32_t>(list[k]);
    best = std::min(best, key);
  }
  return static_cast<uint8_t>(best & 255);
}

}  // namespace

uint8_t NearestColorBySearch(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue) {
  if (palette.search.cells.empty() || red > 255 || green > 255 || blue > 255) {
    return NearestColorByRule(palette, red, green, blue);
  }
  return SearchLists(palette.search, red, green, blue);
}

uint8_t NearestOpaqueColor(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue) {
  if (red > 255 || green > 255 || blue > 255) return NearestOpaqueColorByRule(palette, red, green, blue);
  if (!palette.opaqueSearch.cells.empty()) return SearchLists(palette.opaqueSearch, red, green, blue);
  if (palette.opaqueCellSearch) return palette.opaqueCellSearch->Index(red, green, blue);
  return NearestOpaqueColorByRule(palette, red, green, blue);
}

}  // namespace kaltex
