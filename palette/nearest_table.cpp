// Fast conversion table build: colour space walked box by box (see
// nearest_boxes.h); a box with one candidate is filled at once, a leaf box
// with several is evaluated point by point, eight points per vector, the
// candidates taken in index order with a strict "smaller" so that ties keep
// the lowest index exactly as the plain rule does.
#include <cstring>

#include "palette/nearest_boxes.h"
#include "palette/palette.h"

namespace {

typedef int32_t Lanes __attribute__((vector_size(32)));
typedef uint8_t LaneBytes __attribute__((vector_size(8)));

inline size_t GridOffset(const ColorGrid& grid, uint32_t red, uint32_t green, uint32_t blue) {
  return (static_cast<size_t>(red) << (2 * grid.shift)) | (static_cast<size_t>(green) << grid.shift) |
         blue;
}

// Evaluates every point of a box of side S (8 or 4) against its candidates.
// The green/blue plane of the box is laid out over S*S/8 vectors; each red
// level reuses it.
template <int S>
inline __attribute__((always_inline)) void EvaluateBox(const PalettePoints& points,
                                                       const ColorGrid& grid, const GridBox& box,
                                                       const uint8_t* list, int n,
                                                       uint8_t* table) {
  constexpr int V = S * S / 8;
  const int32_t step = static_cast<int32_t>(grid.step);
  Lanes greenValue[V], blueValue[V];
  for (int v = 0; v < V; ++v) {
    for (int l = 0; l < 8; ++l) {
      int lane = v * 8 + l;
      greenValue[v][l] = step * static_cast<int32_t>(box.lo[1] + lane / S);
      blueValue[v][l] = step * static_cast<int32_t>(box.lo[2] + lane % S);
    }
  }
  Lanes best[S][V], index[S][V];
  for (int r = 0; r < S; ++r) {
    for (int v = 0; v < V; ++v) {
      best[r][v] = Lanes{} + INT32_MAX;
      index[r][v] = Lanes{};
    }
  }
  for (int k = 0; k < n; ++k) {
    const int j = list[k];
    Lanes plane[V];
    for (int v = 0; v < V; ++v) {
      Lanes dg = greenValue[v] - points.green[j];
      Lanes db = blueValue[v] - points.blue[j];
      plane[v] = dg * dg + db * db;
    }
    const Lanes entry = Lanes{} + j;
    for (int r = 0; r < S; ++r) {
      int32_t dr = step * static_cast<int32_t>(box.lo[0] + r) - points.red[j];
      int32_t dr2 = dr * dr;
      for (int v = 0; v < V; ++v) {
        Lanes d = plane[v] + dr2;
        Lanes closer = d < best[r][v];
        best[r][v] = closer ? d : best[r][v];
        index[r][v] = closer ? entry : index[r][v];
      }
    }
  }
  for (int r = 0; r < S; ++r) {
    for (int v = 0; v < V; ++v) {
      LaneBytes bytes = __builtin_convertvector(index[r][v], LaneBytes);
      const uint8_t* from = reinterpret_cast<const uint8_t*>(&bytes);
      for (int row = 0; row < 8 / S; ++row) {
        uint32_t green = box.lo[1] + (v * 8) / S + row;
        std::memcpy(table + GridOffset(grid, box.lo[0] + r, green, box.lo[2]), from + row * S, S);
      }
    }
  }
}

__attribute__((target_clones("avx2", "default"))) void EvaluateBox8(
    const PalettePoints& points, const ColorGrid& grid, const GridBox& box, const uint8_t* list,
    int n, uint8_t* table) {
  EvaluateBox<8>(points, grid, box, list, n, table);
}

__attribute__((target_clones("avx2", "default"))) void EvaluateBox4(
    const PalettePoints& points, const ColorGrid& grid, const GridBox& box, const uint8_t* list,
    int n, uint8_t* table) {
  EvaluateBox<4>(points, grid, box, list, n, table);
}

class TableFill : public BoxVisitor {
 public:
  TableFill(const PalettePoints& points, const ColorGrid& grid, uint8_t* table)
      : points_(points), grid_(grid), table_(table) {}

  void Uniform(const GridBox& box, uint8_t index) override {
    for (uint32_t r = 0; r < box.side; ++r) {
      for (uint32_t g = 0; g < box.side; ++g) {
        std::memset(table_ + GridOffset(grid_, box.lo[0] + r, box.lo[1] + g, box.lo[2]), index,
                    box.side);
      }
    }
  }

  void Leaf(const GridBox& box, const uint8_t* candidates, int n) override {
    if (box.side == 8) {
      EvaluateBox8(points_, grid_, box, candidates, n, table_);
    } else {
      EvaluateBox4(points_, grid_, box, candidates, n, table_);
    }
  }

 private:
  const PalettePoints& points_;
  const ColorGrid& grid_;
  uint8_t* table_;
};

}  // namespace

void BuildConversionTable(const Palette& palette, uint32_t tableSize, uint8_t* table) {
  PalettePoints points;
  MakePalettePoints(palette, points);
  if (tableSize == FULL_TABLE_SIZE) {
    ColorGrid grid{8, 1};
    TableFill fill(points, grid, table);
    WalkGrid(points, grid, 8, fill, WorkerThreads());
  } else if (tableSize == REDUCED_TABLE_SIZE) {
    // Entries 0..32767 are the 32 levels per channel; bit 15 repeats them.
    ColorGrid grid{5, 15};
    TableFill fill(points, grid, table);
    WalkGrid(points, grid, 4, fill, 1);
    std::memcpy(table + REDUCED_TABLE_SIZE / 2, table, REDUCED_TABLE_SIZE / 2);
  } else {
    BuildConversionTableByRule(palette, tableSize, table);
  }
}
