// Box-by-box nearest-colour search shared by the conversion table builder and
// the lookup without a table.
//
// Colour space is a grid of 2^shift points per channel, point i standing for
// the value step * i.  A box is a cube of grid points.  For a box, the
// candidates are the palette entries that can be nearest (lowest index on
// ties) at some point of the box; every other entry is provably worse at every
// point, so evaluating the candidates alone, in index order, gives exactly
// what searching all entries gives.
#pragma once
#include <cstdint>
#include <functional>

#include "palette/palette.h"

namespace kaltex {

struct ColorGrid {
  uint32_t shift;  // 2^shift points per channel
  uint32_t step;   // colour value of grid point i is step * i
};

struct GridBox {
  uint32_t lo[3];  // first grid point: red, green, blue
  uint32_t side;   // points per channel, a power of two
};

// The palette's colours split into channels, for fast distance arithmetic.
struct PalettePoints {
  int32_t count = 0;
  int32_t red[256];
  int32_t green[256];
  int32_t blue[256];
};

void MakePalettePoints(const Palette& palette, PalettePoints& points);

// Palette entries in index order with their colours side by side.  The
// arrays run on to a multiple of 8 past n with far-away padding entries that
// never survive narrowing, so whole vectors of 8 can be read.
constexpr int32_t PAD_COORDINATE = 20000;
struct CandidateList {
  int n = 0;
  alignas(32) int32_t index[264];
  alignas(32) int32_t red[264];
  alignas(32) int32_t green[264];
  alignas(32) int32_t blue[264];
};

// Fills the list with all entries of the palette.
void AllCandidates(const PalettePoints& points, CandidateList& list);

// Keeps of in the entries that can be nearest somewhere in box, in index
// order.  Never empties a list that was not empty.  With least given (room
// for 264), least[k] is the least squared distance from the box to out's
// entry k.
void NarrowCandidates(const ColorGrid& grid, const GridBox& box, const CandidateList& in,
                      CandidateList& out, int32_t* least = nullptr);

// Drops more of a box's candidates (as NarrowCandidates left them; with
// least given, their least distances, kept in step): each is tested against
// the entries nearest to the box's eight corners instead of one.  Costs
// about what the narrowing does and keeps about half as many where many
// entries are near the box; the box walk does it for its leaves.
void TightenCandidates(const ColorGrid& grid, const GridBox& box, CandidateList& list,
                       int32_t* least = nullptr);
// What a box walk does with the boxes it settles.
class BoxVisitor {
 public:
  virtual ~BoxVisitor() = default;
  // Every point of box has entry index as its nearest colour.
  virtual void Uniform(const GridBox& box, uint8_t index) = 0;
  // box has the side given to WalkGrid and two or more candidates.
  virtual void Leaf(const GridBox& box, const CandidateList& candidates) = 0;
  // A column of the grid (every box whose red and green ranges are the
  // column's, all blues) that one thread walks: walk() visits its boxes on
  // the calling thread.  The grid as a whole may also be settled at once,
  // outside any column.
  virtual void Column(const GridBox& /*column*/, const std::function<void()>& walk) { walk(); }
};

// Splits the whole grid into boxes, halving every box that has more than one
// candidate until its side is leafSide.  threads > 1 shares the work out; the
// visitor is then called from several threads at once, each call for
// a different box.  What the visitor throws on any thread is thrown here once
// every thread has ended (the others stop at their next task).
void WalkGrid(const PalettePoints& points, const ColorGrid& grid, uint32_t leafSide,
              BoxVisitor& visitor, unsigned threads);

// Threads to use: wanted, or one per processor when 0; from 1 to 8.
unsigned WorkerThreads(unsigned wanted = 0);

// The search lists of entries 0..count-1 of the palette, built on up to
// threads threads (0: one per processor, at most 8); false (lists empty) for
// a palette without entries, or when the lists would not fit their 24-bit
// offsets.
bool BuildSearchLists(const Palette& palette, SearchLists& lists, unsigned threads);

}  // namespace kaltex
