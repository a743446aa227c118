// Fast conversion table build: colour space walked box by box (see
// nearest_boxes.h); a box with one candidate is filled at once, a leaf box
// with several is evaluated point by point, eight points per vector, the
// candidates taken in index order with a strict "smaller" so that ties keep
// the lowest index exactly as the plain rule does.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "nearest_boxes.h"
#include "palette/palette.h"

namespace kaltex {

namespace {

typedef int32_t Lanes __attribute__((vector_size(32)));
typedef uint8_t LaneBytes __attribute__((vector_size(32)));

inline size_t GridOffset(const ColorGrid& grid, uint32_t red, uint32_t green, uint32_t blue) {
  return (static_cast<size_t>(red) << (2 * grid.shift)) | (static_cast<size_t>(green) << grid.shift) |
         blue;
}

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
                                                       uint32_t shift) {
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
#if defined(__clang__)
      LaneBytes bytes = __builtin_shufflevector(
          reinterpret_cast<LaneBytes>(best[r][v]), reinterpret_cast<LaneBytes>(best[r][v]),
          0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
#else
      LaneBytes bytes = __builtin_shuffle(
          reinterpret_cast<LaneBytes>(best[r][v]),
          LaneBytes{0, 4, 8, 12, 16, 20, 24, 28, 0, 0, 0, 0, 0, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
#endif
      const uint8_t* from = reinterpret_cast<const uint8_t*>(&bytes);
      for (int row = 0; row < 8 / S; ++row) {
        const size_t green = size_t(v * 8) / S + size_t(row);
        std::memcpy(out + (size_t(r) << (2 * shift)) + (green << shift), from + row * S, S);
      }
    }
  }
}

__attribute__((target_clones("avx2", "default"))) void EvaluateBox8(
    const ColorGrid& grid, const GridBox& box, const CandidateList& list, uint8_t* out,
    uint32_t shift) {
  EvaluateBox<8>(grid, box, list, out, shift);
}

__attribute__((target_clones("avx2", "default"))) void EvaluateBox4(
    const ColorGrid& grid, const GridBox& box, const CandidateList& list, uint8_t* out,
    uint32_t shift) {
  EvaluateBox<4>(grid, box, list, out, shift);
}

// The answers for a leaf box, stored from out on with rows 2^shift apart.
void EvaluateLeaf(const ColorGrid& grid, const GridBox& box, const CandidateList& list,
                  uint8_t* out, uint32_t shift) {
  if (box.side == 8) {
    EvaluateBox8(grid, box, list, out, shift);
  } else {
    EvaluateBox4(grid, box, list, out, shift);
  }
}

// Whether every entry of the box in the table is index.
bool BoxHolds(const ColorGrid& grid, const GridBox& box, const uint8_t* table, uint8_t index) {
  const size_t rowStride = size_t{1} << grid.shift;
  const size_t side = box.side;
  const uint8_t* slab = table + GridOffset(grid, box.lo[0], box.lo[1], box.lo[2]);
  if (side < 8) {
    for (size_t r = 0; r < side; ++r, slab += rowStride * rowStride) {
      for (size_t g = 0; g < side; ++g) {
        const uint8_t* row = slab + g * rowStride;
        for (size_t b = 0; b < side; ++b) {
          if (row[b] != index) return false;
        }
      }
    }
    return true;
  }
  const uint64_t pattern = 0x0101010101010101ull * index;
  uint64_t differences = 0;
  for (size_t r = 0; r < side; ++r, slab += rowStride * rowStride) {
    const uint8_t* row = slab;
    for (size_t g = 0; g < side; ++g, row += rowStride) {
      for (size_t b = 0; b < side; b += 8) {
        uint64_t word;
        std::memcpy(&word, row + b, 8);
        differences |= word ^ pattern;
      }
    }
    if (differences != 0) return false;
  }
  return true;
}

// Whether entry index is the answer at every point of the box, proved
// against each candidate at once: d(x, index)^2 - d(x, j)^2 is linear in x,
// so its largest value over the box is at a corner.  Where that is below 0
// (or 0 and index is the lower one) j never beats index in the box.  False
// when the proof fails for some candidate, which does not mean that the
// answer is wrong somewhere.
bool ProvedForBox(const ColorGrid& grid, const GridBox& box, const CandidateList& list,
                  uint8_t index) {
  int at = -1;
  for (int k = 0; k < list.n; ++k) {
    if (list.index[k] == index) at = k;
  }
  if (at < 0) return false;
  int32_t lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    lo[c] = static_cast<int32_t>(grid.step * box.lo[c]);
    hi[c] = static_cast<int32_t>(grid.step * (box.lo[c] + box.side - 1));
  }
  const int32_t r = list.red[at], g = list.green[at], b = list.blue[at];
  const int32_t norm = r * r + g * g + b * b;
  for (int k = 0; k < list.n; ++k) {
    if (k == at) continue;
    const int32_t jr = list.red[k], jg = list.green[k], jb = list.blue[k];
    const int32_t cr = 2 * (jr - r), cg = 2 * (jg - g), cb = 2 * (jb - b);
    const int32_t most = std::max(cr * lo[0], cr * hi[0]) + std::max(cg * lo[1], cg * hi[1]) +
                         std::max(cb * lo[2], cb * hi[2]) + norm - (jr * jr + jg * jg + jb * jb);
    if (most > 0 || (most == 0 && list.index[k] < index)) return false;
  }
  return true;
}

class TableFill : public BoxVisitor {
 public:
  TableFill(const ColorGrid& grid, uint8_t* table) : grid_(grid), table_(table) {}

  void Uniform(const GridBox& box, uint8_t index) override {
    const size_t rowStride = size_t{1} << grid_.shift;
    const size_t side = box.side;
    uint8_t* slab = table_ + GridOffset(grid_, box.lo[0], box.lo[1], box.lo[2]);
    if (side < 8) {
      for (size_t r = 0; r < side; ++r, slab += rowStride * rowStride) {
        for (size_t g = 0; g < side; ++g) std::memset(slab + g * rowStride, index, side);
      }
      return;
    }
    const uint64_t pattern = 0x0101010101010101ull * index;
    for (size_t r = 0; r < side; ++r, slab += rowStride * rowStride) {
      uint8_t* row = slab;
      for (size_t g = 0; g < side; ++g, row += rowStride) {
        for (size_t b = 0; b < side; b += 8) std::memcpy(row + b, &pattern, 8);
      }
    }
  }

  void Leaf(const GridBox& box, const CandidateList& candidates) override {
    EvaluateLeaf(grid_, box, candidates,
                 table_ + GridOffset(grid_, box.lo[0], box.lo[1], box.lo[2]), grid_.shift);
  }

 private:
  const ColorGrid& grid_;
  uint8_t* table_;
};

// Walks the boxes the builder walks and compares instead of storing.  A box
// the builder fills with one index must hold it throughout; a leaf box that
// holds one index is proved at its corners; any other is evaluated point by
// point and compared.  Once a difference is found the rest is passed over.
class TableCompare : public BoxVisitor {
 public:
  TableCompare(const ColorGrid& grid, const uint8_t* table) : grid_(grid), table_(table) {}

  bool Differs() const { return differs_.load(std::memory_order_relaxed); }

  void Uniform(const GridBox& box, uint8_t index) override {
    if (Differs()) return;
    if (!BoxHolds(grid_, box, table_, index)) differs_.store(true, std::memory_order_relaxed);
  }

  void Leaf(const GridBox& box, const CandidateList& candidates) override {
    if (Differs()) return;
    const uint8_t first = table_[GridOffset(grid_, box.lo[0], box.lo[1], box.lo[2])];
    if (BoxHolds(grid_, box, table_, first) && ProvedForBox(grid_, box, candidates, first)) return;
    const uint32_t shift = box.side == 8 ? 3 : 2;
    alignas(32) uint8_t exact[8 * 8 * 8];
    EvaluateLeaf(grid_, box, candidates, exact, shift);
    const size_t rowStride = size_t{1} << grid_.shift;
    const uint8_t* slab = table_ + GridOffset(grid_, box.lo[0], box.lo[1], box.lo[2]);
    for (size_t r = 0; r < box.side; ++r, slab += rowStride * rowStride) {
      for (size_t g = 0; g < box.side; ++g) {
        if (std::memcmp(slab + g * rowStride, exact + (r << (2 * shift)) + (g << shift), box.side) != 0) {
          differs_.store(true, std::memory_order_relaxed);
          return;
        }
      }
    }
  }

 private:
  const ColorGrid& grid_;
  const uint8_t* table_;
  std::atomic<bool> differs_{false};
};

}  // namespace

void BuildConversionTable(const Palette& palette, uint32_t tableSize, uint8_t* table,
                          unsigned threads) {
  PalettePoints points;
  MakePalettePoints(palette, points);
  if (tableSize == FULL_TABLE_SIZE) {
    ColorGrid grid{8, 1};
    TableFill fill(grid, table);
    WalkGrid(points, grid, 8, fill, WorkerThreads(threads));
  } else if (tableSize == REDUCED_TABLE_SIZE) {
    // Entries 0..32767 are the 32 levels per channel; bit 15 repeats them.
    ColorGrid grid{5, 15};
    TableFill fill(grid, table);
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
