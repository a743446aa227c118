// Candidate lists per box of colour space for lookups without a table: built
// once per palette in a few milliseconds, about a megabyte and a half.
#include <mutex>

#include "palette/nearest_boxes.h"
#include "palette/palette.h"

namespace {

constexpr uint32_t SEARCH_BOXES =
    SEARCH_BOXES_PER_CHANNEL * SEARCH_BOXES_PER_CHANNEL * SEARCH_BOXES_PER_CHANNEL;
constexpr size_t MAX_LIST_START = (1u << 24) - 1;

inline uint32_t SearchBox(uint32_t red, uint32_t green, uint32_t blue) {
  return ((red >> SEARCH_BOX_SHIFT) << (16 - 2 * SEARCH_BOX_SHIFT)) |
         ((green >> SEARCH_BOX_SHIFT) << (8 - SEARCH_BOX_SHIFT)) | (blue >> SEARCH_BOX_SHIFT);
}

// Records each box's cell and list.  Boxes may come from several threads.
class SearchFill : public BoxVisitor {
 public:
  explicit SearchFill(PaletteSearch& search) : search_(search) {}
  bool overflow = false;

  void Uniform(const GridBox& box, uint8_t index) override {
    uint32_t boxes = box.side / SEARCH_BOX_SIDE;
    for (uint32_t r = 0; r < boxes; ++r) {
      for (uint32_t g = 0; g < boxes; ++g) {
        for (uint32_t b = 0; b < boxes; ++b) {
          uint32_t at = SearchBox(box.lo[0] + r * SEARCH_BOX_SIDE, box.lo[1] + g * SEARCH_BOX_SIDE,
                                  box.lo[2] + b * SEARCH_BOX_SIDE);
          search_.cells[at] = uint32_t{index} << 8;
        }
      }
    }
  }

  void Leaf(const GridBox& box, const CandidateList& list) override {
    const int n = list.n;
    uint32_t at = SearchBox(box.lo[0], box.lo[1], box.lo[2]);
    std::lock_guard<std::mutex> hold(lock_);
    size_t start = search_.candidates.size();
    if (start > MAX_LIST_START) {
      overflow = true;
      return;
    }
    search_.cells[at] = static_cast<uint32_t>(start << 8) | static_cast<uint32_t>(n - 1);
    for (int k = 0; k < n; ++k) {
      search_.candidates.push_back(
          static_cast<uint32_t>(list.index[k]) << 24 | static_cast<uint32_t>(list.red[k]) << 16 |
          static_cast<uint32_t>(list.green[k]) << 8 | static_cast<uint32_t>(list.blue[k]));
    }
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
  search.cells.assign(SEARCH_BOXES, 0);
  search.candidates.reserve(SEARCH_BOXES);
  SearchFill fill(search);
  WalkGrid(points, ColorGrid{8, 1}, SEARCH_BOX_SIDE, fill, WorkerThreads());
  if (fill.overflow) {
    FreePaletteSearch(search);  // lookups then search the whole palette
    return;
  }
  search.candidates.shrink_to_fit();
}

uint8_t NearestColorBySearch(const Palette& palette, uint32_t red, uint32_t green, uint32_t blue) {
  const PaletteSearch& search = palette.search;
  if (search.cells.empty() || red > 255 || green > 255 || blue > 255) {
    return NearestColorByRule(palette, red, green, blue);
  }
  uint32_t cell = search.cells[SearchBox(red, green, blue)];
  uint32_t more = cell & 255;
  if (more == 0) return static_cast<uint8_t>(cell >> 8);
  const uint32_t* list = search.candidates.data() + (cell >> 8);
  const int32_t r = static_cast<int32_t>(red), g = static_cast<int32_t>(green),
                b = static_cast<int32_t>(blue);
  int32_t best = INT32_MAX;
  uint32_t winner = 0;
  for (uint32_t k = 0; k <= more; ++k) {
    uint32_t entry = list[k];
    int32_t dr = r - static_cast<int32_t>((entry >> 16) & 255);
    int32_t dg = g - static_cast<int32_t>((entry >> 8) & 255);
    int32_t db = b - static_cast<int32_t>(entry & 255);
    int32_t d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      winner = entry >> 24;
    }
  }
  return static_cast<uint8_t>(winner);
}
