// Candidate lists per box of colour space for lookups without a table: built
// once per palette in a few milliseconds, about a megabyte.
#include <algorithm>
#include <mutex>

#include "nearest_boxes.h"
#include "palette/palette.h"

namespace kaltex {

namespace {

// Finds the nearest palette colour by comparing only the entries listed for the box a colour falls
// in. BuildSearchLists walks the colour grid with a SearchFill, which writes one 32-bit cell per
// box, and NearestByLists decodes that cell. A zero top byte means the cell itself holds three
// indices; otherwise it holds the entry count minus one above a 24-bit start into the shared
// candidates. The build must have returned true before any lookup, since a failed one leaves the
// lists empty.
constexpr uint32_t SEARCH_BOX_SIDE = 1u << SEARCH_BOX_SHIFT;
constexpr uint32_t SEARCH_BOXES_PER_CHANNEL = 256u >> SEARCH_BOX_SHIFT;
constexpr size_t SEARCH_BOXES =
    size_t{SEARCH_BOXES_PER_CHANNEL} * SEARCH_BOXES_PER_CHANNEL * SEARCH_BOXES_PER_CHANNEL;
constexpr size_t MAX_LIST_START = (1u << 24) - 1;

// Records each box's cell and list.  Boxes may come from several threads.
class SearchFill : public BoxVisitor {
 public:
  explicit SearchFill(SearchLists& lists) : lists_(lists) {}
  bool overflow = false;

  void Uniform(const GridBox& box, uint8_t index) override {
    uint32_t boxes = box.side / SEARCH_BOX_SIDE;
    for (uint32_t r = 0; r < boxes; ++r) {
      for (uint32_t g = 0; g < boxes; ++g) {
        for (uint32_t b = 0; b < boxes; ++b) {
          uint32_t at = SearchBox(box.lo[0] + r * SEARCH_BOX_SIDE, box.lo[1] + g * SEARCH_BOX_SIDE,
                                  box.lo[2] + b * SEARCH_BOX_SIDE);
          // Repeats the index in all three low bytes, so 5 becomes 0x050505 and the lookup needs
          // no special case.
          lists_.cells[at] = uint32_t{index} * 0x010101u;
        }
      }
    }
  }

  void Leaf(const GridBox& box, const CandidateList& list) override {
    const int n = list.n;
    uint32_t at = SearchBox(box.lo[0], box.lo[1], box.lo[2]);
    // Short lists are padded with their last entry: 7 and 9 give 0x090907. The list must hold at
    // least one entry, or the index n - 1 would be negative.
    if (n <= 3) {
      uint32_t cell = 0;
      for (int k = 0; k < 3; ++k) cell |= static_cast<uint32_t>(list.index[std::min(k, n - 1)]) << (8 * k);
      lists_.cells[at] = cell;
      return;
    }
    // Appending can move the shared vector, and start must still be its end when this list goes
    // in.
    std::lock_guard<std::mutex> hold(lock_);
    size_t start = lists_.candidates.size();
    if (start > MAX_LIST_START) {
      overflow = true;
      return;
    }
    // Five entries starting at 0x120 give 0x04000120. With n at least 4 the top byte is never
    // zero, which keeps this form distinct from the inline one.
    lists_.cells[at] = static_cast<uint32_t>(n - 1) << 24 | static_cast<uint32_t>(start);
    for (int k = 0; k < n; ++k) lists_.candidates.push_back(static_cast<uint8_t>(list.index[k]));
  }

 private:
  SearchLists& lists_;
  std::mutex lock_;
};

// At most 3 * 255 * 255 = 195075 for channels up to 255, so the callers' shift by 8 stays within
// int32_t.
inline int32_t Distance(uint32_t color, int32_t red, int32_t green, int32_t blue) {
  int32_t dr = red - static_cast<int32_t>((color >> 16) & 255);
  int32_t dg = green - static_cast<int32_t>((color >> 8) & 255);
  int32_t db = blue - static_cast<int32_t>(color & 255);
  return dr * dr + dg * dg + db * db;
}

}  // namespace

bool BuildSearchLists(const Palette& palette, SearchLists& lists, unsigned threads) {
  lists = SearchLists{};
  PalettePoints points;
  MakePalettePoints(palette, points);
  if (points.count == 0) return false;
  // Sized before the walk because the visitor writes cells by position.
  lists.cells.assign(SEARCH_BOXES, 0);
  lists.candidates.reserve(SEARCH_BOXES / 8);
  SearchFill fill(lists);
  WalkGrid(points, ColorGrid{8, 1}, SEARCH_BOX_SIDE, fill, WorkerThreads(threads));
  if (fill.overflow) {
    lists = SearchLists{};
    return false;
  }
  lists.candidates.shrink_to_fit();
  lists.colors.assign(palette.colors.begin(), palette.colors.begin() + points.count);
  return true;
}

uint8_t NearestByLists(const SearchLists& lists, uint32_t red, uint32_t green, uint32_t blue) {
  const uint32_t cell = lists.cells[SearchBox(red, green, blue)];
  const int32_t r = static_cast<int32_t>(red), g = static_cast<int32_t>(green),
                b = static_cast<int32_t>(blue);
  const uint32_t* colors = lists.colors.data();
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
  const uint8_t* list = lists.candidates.data() + (cell & 0xFFFFFF);
  int32_t best = INT32_MAX;
  // Inclusive, because more is the count minus one.
  for (uint32_t k = 0; k <= more; ++k) {
    int32_t key = Distance(colors[list[k]], r, g, b) << 8 | static_cast<int32_t>(list[k]);
    best = std::min(best, key);
  }
  return static_cast<uint8_t>(best & 255);
}

}  // namespace kaltex
