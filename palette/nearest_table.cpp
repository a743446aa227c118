// Fast conversion table build: colour space walked box by box (see
// nearest_boxes.h); a box with one candidate is filled at once, a leaf box
// with several is evaluated point by point, eight points per vector, the
// candidates taken in index order with a strict "smaller" so that ties keep
// the lowest index exactly as the plain rule does.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "nearest_boxes.h"
#include "palette/palette.h"
#include "vectors/vectors.h"

namespace kaltex {

namespace {

// Evaluates every point of a box of side S (8 or 4) against its candidates
// and stores the answers from out on: the point (r, g, b) of the box at
// out[(r << 2 * shift) + (g << shift) + b].
// The green/blue plane of the box is laid out over S*S/8 vectors; each red
// level reuses it.  Each lane keeps distance << 8 | index, so one "min" keeps
// the nearest entry and, at equal distance, the lowest index.  Distances stay
// below 2^23 (channel values up to 465), so the key fits in 31 bits.
template <int S>
inline __attribute__((always_inline)) void EvaluateBox(const ColorGrid& grid, const GridBox& box,
                                                       const CandidateList& list, uint8_t* out,
                                                       size_t redStride, size_t greenStride) {
  constexpr int V = S * S / 8;
  const int32_t step = static_cast<int32_t>(grid.step);
  // Lane l of vector v stands for green lo + (8v + l) / S, blue lo + (8v + l) % S.
  const Lanes lane{0, 1, 2, 3, 4, 5, 6, 7};
  Lanes greenValue[V], blueValue[V];
  for (int v = 0; v < V; ++v) {
    greenValue[v] = step * (static_cast<int32_t>(box.lo[1]) + (lane + 8 * v) / S);
    blueValue[v] = step * (static_cast<int32_t>(box.lo[2]) + (lane + 8 * v) % S);
  }
  Lanes best[S][V];
  for (int r = 0; r < S; ++r) {
    for (int v = 0; v < V; ++v) best[r][v] = Lanes{} + INT32_MAX;
  }
  for (int k = 0; k < list.n; ++k) {
    const int32_t j = list.index[k], pr = list.red[k], pg = list.green[k], pb = list.blue[k];
    Lanes plane[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      Lanes dg = greenValue[v] - pg;
      Lanes db = blueValue[v] - pb;
      plane[v] = ((dg * dg + db * db) << 8) | j;
    }
    for (int r = 0; r < S; ++r) {
      int32_t dr = step * static_cast<int32_t>(box.lo[0] + r) - pr;
      int32_t shifted = (dr * dr) << 8;
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) {
        Lanes key = plane[v] + shifted;
        best[r][v] = key < best[r][v] ? key : best[r][v];
      }
    }
  }
  for (int r = 0; r < S; ++r) {
    for (int v = 0; v < V; ++v) {
      // The low byte of each lane is the index: gather them to the front.
      const LaneBytes bytes = SHUFFLE_LANES(reinterpret_cast<LaneBytes>(best[r][v]), 0, 4, 8, 12,
                                            16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      const uint8_t* from = reinterpret_cast<const uint8_t*>(&bytes);
      for (int row = 0; row < 8 / S; ++row) {
        const size_t green = size_t(v * 8) / S + size_t(row);
        std::memcpy(out + size_t(r) * redStride + green * greenStride, from + row * S, S);
      }
    }
  }
}

__attribute__((target_clones("avx2", "default"))) void EvaluateBox8(
    const ColorGrid& grid, const GridBox& box, const CandidateList& list, uint8_t* out,
    size_t redStride, size_t greenStride) {
  EvaluateBox<8>(grid, box, list, out, redStride, greenStride);
}

__attribute__((target_clones("avx2", "default"))) void EvaluateBox4(
    const ColorGrid& grid, const GridBox& box, const CandidateList& list, uint8_t* out,
    size_t redStride, size_t greenStride) {
  EvaluateBox<4>(grid, box, list, out, redStride, greenStride);
}

// A region of a table: the entries of the grid points from origin on, red levels
// redStride apart and green levels greenStride apart (blue levels adjacent).
struct TableRegion {
  uint8_t* base;
  uint32_t origin[3];
  size_t redStride;
  size_t greenStride;

  uint8_t* At(uint32_t red, uint32_t green, uint32_t blue) const {
    return base + size_t(red - origin[0]) * redStride + size_t(green - origin[1]) * greenStride +
           (blue - origin[2]);
  }
};

// The whole table of a grid.
TableRegion WholeTable(const ColorGrid& grid, uint8_t* table) {
  return TableRegion{table, {0, 0, 0}, size_t{1} << (2 * grid.shift), size_t{1} << grid.shift};
}

// Stores the answers of a leaf box into the region.
void EvaluateLeaf(const ColorGrid& grid, const GridBox& box, const CandidateList& list,
                  const TableRegion& region) {
  uint8_t* out = region.At(box.lo[0], box.lo[1], box.lo[2]);
  if (box.side == 8) {
    EvaluateBox8(grid, box, list, out, region.redStride, region.greenStride);
  } else {
    EvaluateBox4(grid, box, list, out, region.redStride, region.greenStride);
  }
}

// Stores index at every point of the box in the region.
void FillBox(const GridBox& box, const TableRegion& region, uint8_t index) {
  uint8_t* slab = region.At(box.lo[0], box.lo[1], box.lo[2]);
  for (size_t r = 0; r < box.side; ++r, slab += region.redStride) {
    uint8_t* row = slab;
    for (size_t g = 0; g < box.side; ++g, row += region.greenStride) std::memset(row, index, box.side);
  }
}

// Fills a table (or the region of one that the walk covers).
class TableFill : public BoxVisitor {
 public:
  TableFill(const ColorGrid& grid, const TableRegion& region) : grid_(grid), region_(region) {}

  void Uniform(const GridBox& box, uint8_t index) override { FillBox(box, region_, index); }
  void Leaf(const GridBox& box, const CandidateList& candidates) override {
    EvaluateLeaf(grid_, box, candidates, region_);
  }

 private:
  const ColorGrid& grid_;
  TableRegion region_;
};

// Checks a table column by column: each column of boxes the walk hands to a
// thread is built as the builder builds it, into a buffer of the thread's
// own that stays in the processor's caches, and compared with the table's
// rows of that column as they lie in memory.  Every entry is compared, and
// the cost is the build's own arithmetic plus one pass reading the table
// (no 16 MiB to write).  Once a difference is found the rest is passed over.
class TableCompare : public BoxVisitor {
 public:
  TableCompare(const ColorGrid& grid, const uint8_t* table) : grid_(grid), table_(table) {}

  bool Differs() const { return differs_.load(std::memory_order_relaxed); }

  void Column(const GridBox& column, const std::function<void()>& walk) override {
    if (Differs()) return;
    const size_t blues = size_t{1} << grid_.shift;
    const size_t rowBytes = blues;
    static thread_local std::vector<uint8_t> scratch;
    scratch.resize(size_t(column.side) * column.side * rowBytes);
    column_ = TableRegion{scratch.data(), {column.lo[0], column.lo[1], 0},
                          size_t(column.side) * rowBytes, rowBytes};
    walk();
    column_.base = nullptr;
    const TableRegion whole = WholeTable(grid_, const_cast<uint8_t*>(table_));
    for (uint32_t r = 0; r < column.side; ++r) {
      for (uint32_t g = 0; g < column.side; ++g) {
        const uint8_t* built = scratch.data() + (size_t(r) * column.side + g) * rowBytes;
        if (std::memcmp(whole.At(column.lo[0] + r, column.lo[1] + g, 0), built, rowBytes) != 0) {
          differs_.store(true, std::memory_order_relaxed);
          return;
        }
      }
    }
  }

  void Uniform(const GridBox& box, uint8_t index) override {
    if (column_.base != nullptr) {
      FillBox(box, column_, index);
      return;
    }
    // The whole grid at once (a palette with one answer everywhere).
    const TableRegion whole = WholeTable(grid_, const_cast<uint8_t*>(table_));
    const uint8_t* slab = whole.At(box.lo[0], box.lo[1], box.lo[2]);
    for (size_t r = 0; r < box.side; ++r, slab += whole.redStride) {
      const uint8_t* row = slab;
      for (size_t g = 0; g < box.side; ++g, row += whole.greenStride) {
        for (size_t b = 0; b < box.side; ++b) {
          if (row[b] != index) {
            differs_.store(true, std::memory_order_relaxed);
            return;
          }
        }
      }
    }
  }

  void Leaf(const GridBox& box, const CandidateList& candidates) override {
    EvaluateLeaf(grid_, box, candidates, column_);
  }

 private:
  const ColorGrid& grid_;
  const uint8_t* table_;
  std::atomic<bool> differs_{false};
  // The column the calling thread walks; each thread has its own.
  static thread_local TableRegion column_;
};

thread_local TableRegion TableCompare::column_{nullptr, {0, 0, 0}, 0, 0};

}  // namespace

void BuildConversionTable(const Palette& palette, uint32_t tableSize, uint8_t* table,
                          unsigned threads) {
  PalettePoints points;
  MakePalettePoints(palette, points);
  if (tableSize == FULL_TABLE_SIZE) {
    ColorGrid grid{8, 1};
    TableFill fill(grid, WholeTable(grid, table));
    WalkGrid(points, grid, 8, fill, WorkerThreads(threads));
  } else if (tableSize == REDUCED_TABLE_SIZE) {
    // Entries 0..32767 are the 32 levels per channel; bit 15 repeats them.
    ColorGrid grid{5, 15};
    TableFill fill(grid, WholeTable(grid, table));
    WalkGrid(points, grid, 4, fill, 1);
    std::memcpy(table + REDUCED_TABLE_SIZE / 2, table, REDUCED_TABLE_SIZE / 2);
  } else {
    BuildConversionTableByRule(palette, tableSize, table);
  }
}

}  // namespace kaltex

namespace kaltex {

bool TableEqualsExactSearch(const Palette& palette, const uint8_t* table, uint32_t tableSize,
                            unsigned threads) {
  PalettePoints points;
  MakePalettePoints(palette, points);
  if (points.count <= 0) return false;
  if (tableSize == FULL_TABLE_SIZE) {
    ColorGrid grid{8, 1};
    TableCompare compare(grid, table);
    WalkGrid(points, grid, 8, compare, WorkerThreads(threads));
    return !compare.Differs();
  }
  if (tableSize == REDUCED_TABLE_SIZE) {
    if (std::memcmp(table + REDUCED_TABLE_SIZE / 2, table, REDUCED_TABLE_SIZE / 2) != 0) return false;
    ColorGrid grid{5, 15};
    TableCompare compare(grid, table);
    WalkGrid(points, grid, 4, compare, 1);
    return !compare.Differs();
  }
  return false;
}

}  // namespace kaltex
