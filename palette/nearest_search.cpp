// Candidate lists per box of colour space for lookups without a table: built
// once per palette, a few milliseconds, about a megabyte.
#include <mutex>

#include "palette/nearest_boxes.h"
#include "palette/palette.h"

namespace {

constexpr uint32_t SEARCH_BOXES =
    SEARCH_BOXES_PER_CHANNEL * SEARCH_BOXES_PER_CHANNEL * SEARCH_BOXES_PER_CHANNEL;

inline uint32_t SearchBox(uint32_t red, uint32_t green, uint32_t blue) {
  return ((red >> SEARCH_BOX_SHIFT) << (16 - 2 * SEARCH_BOX_SHIFT)) |
         ((green >> SEARCH_BOX_SHIFT) << (8 - SEARCH_BOX_SHIFT)) | (blue >> SEARCH_BOX_SHIFT);
}

// Records each box's list.  Lists are appended under a lock (boxes come from
// several threads); their order in the shared array does not matter.
class SearchFill : public BoxVisitor {
 public:
  explicit SearchFill(PaletteSearch& search) : search_(search) {}

  void Uniform(const GridBox& box, uint8_t index) override {
    uint32_t boxes = box.side / SEARCH_BOX_SIDE;
    std::lock_guard<std::mutex> hold(lock_);
    uint32_t first = static_cast<uint32_t>(search_.candidates.size());
    search_.candidates.push_back(index);
    for (uint32_t r = 0; r < boxes; ++r) {
      for (uint32_t g = 0; g < boxes; ++g) {
        for (uint32_t b = 0; b < boxes; ++b) {
          uint32_t at = SearchBox(box.lo[0] + r * SEARCH_BOX_SIDE, box.lo[1] + g * SEARCH_BOX_SIDE,
                                  box.lo[2] + b * SEARCH_BOX_SIDE);
          search_.first[at] = first;
          search_.length[at] = 0;
        }
      }
    }
  }

  void Leaf(const GridBox& box, const uint8_t* candidates, int n) override {
    uint32_t at = SearchBox(box.lo[0], box.lo[1], box.lo[2]);
    std::lock_guard<std::mutex> hold(lock_);
    search_.first[at] = static_cast<uint32_t>(search_.candidates.size());
    search_.length[at] = static_cast<uint8_t>(n - 1);
    search_.candidates.insert(search_.candidates.end(), candidates, candidates + n);
  }

 private:
  PaletteSearch& search_;
  std::mutex lock_;
};

}  // namespace

void FreePaletteSearch(PaletteSearch& search) { search = PaletteSearch{}; }

void PreparePaletteSearch(Palette& palette) {
  FreePaletteSearch(palette.search);
  PalettePoints points;
  MakePalettePoints(palette, points);
  if (points.count == 0) return;
  PaletteSearch& search = palette.search;
  search.first.assign(SEARCH_BOXES, 0);
  search.length.assign(SEARCH_BOXES, 0);
  search.candidates.reserve(SEARCH_BOXES * 2);
  SearchFill fill(search);
  WalkGrid(points, ColorGrid{8, 1}, SEARCH_BOX_SIDE, fill, 1);
  search.candidates.shrink_to_fit();
  search.colors.assign(palette.colors.begin(), palette.colors.begin() + points.count);
  search.count = points.count;
}

// Nearest entry through the box lists; the plain rule when none were built
// for this palette.
uint8_t NearestColorBySearch(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue) {
  const PaletteSearch& search = palette.search;
  if (search.count == 0 || search.count != palette.count || red > 255 || green > 255 ||
      blue > 255) {
    return NearestColorByRule(palette, red, green, blue);
  }
  uint32_t at = SearchBox(red, green, blue);
  const uint8_t* list = search.candidates.data() + search.first[at];
  int n = search.length[at] + 1;
  uint8_t winner = list[0];
  if (n == 1) return winner;
  int32_t best = INT32_MAX;
  const int32_t r = static_cast<int32_t>(red), g = static_cast<int32_t>(green),
                b = static_cast<int32_t>(blue);
  for (int k = 0; k < n; ++k) {
    uint32_t color = search.colors[list[k]];
    int32_t dr = r - static_cast<int32_t>((color >> 16) & 255);
    int32_t dg = g - static_cast<int32_t>((color >> 8) & 255);
    int32_t db = b - static_cast<int32_t>(color & 255);
    int32_t d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      winner = list[k];
    }
  }
  return winner;
}
