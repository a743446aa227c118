// The cell search: candidates per cell of colour space, worked out the first
// time a colour in the cell is asked for.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <immintrin.h>

#include "nearest_boxes.h"
#include "palette/palette.h"

namespace kaltex {
namespace {

constexpr uint32_t CELL_SIDE = 1u << CellSearch::CELL_SHIFT;
// A cell's candidates are narrowed from those of the large box around it
// (side 64), which are narrowed from the whole palette once, when a colour
// in it is first asked for.
constexpr uint32_t LARGE_SHIFT = 6;
constexpr uint32_t LARGE_PER_CHANNEL = 256u >> LARGE_SHIFT;
constexpr uint32_t LARGE_BOXES = LARGE_PER_CHANNEL * LARGE_PER_CHANNEL * LARGE_PER_CHANNEL;
// A cell's list: 8 words whose first is the number of groups, then groups
// of eight candidates, side by side so that the first groups, which are all
// that most searches read, share a few cache lines.  A group is 32 words:
// per candidate, 16 * red and 16 * green as two 16-bit halves (low, high);
// 16 * blue and 0; 16 * blue and -index; and its least squared distance to
// the cell.  A colour's differences to those halves, multiplied pairwise and
// added (one vector instruction), give 256 * (dr^2 + dg^2) and
// 256 * db^2 + index: their sum is distance << 8 | index, the search's key.
// Halves stay within +-4080 and each pair's sum of products below 2^26.
// The entries past the candidates repeat the last one.  Candidates are
// sorted by their least distance to the cell, so that a search can stop at
// the first group whose least distance is beyond the best found.  Lists are
// kept in blocks of at least BLOCK_WORDS words.
constexpr size_t HEADER_WORDS = 8;
constexpr size_t GROUP_WORDS = 32;
constexpr size_t RED_GREEN = 0, BLUE_ONE = 8, BLUE_INDEX = 16, LEAST = 24;
constexpr size_t BLOCK_WORDS = 16384;

// Two 16-bit numbers in one word, low half first.
int32_t HalfWords(int32_t low, int32_t high) {
  return static_cast<int32_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                              (static_cast<uint32_t>(high) & 0xFFFFu) << 16);
}

}  // namespace

struct CellSearch::Store {
  ColorGrid grid{8, 1};
  CandidateList all;  // every entry
  std::mutex mutex;   // guards what follows and every store into the cells
  // Set once, under the lock; read without it.
  std::atomic<const CandidateList*> large[LARGE_BOXES] = {};
  std::vector<std::unique_ptr<const CandidateList>> largeLists;
  std::vector<std::unique_ptr<int32_t[]>> blocks;
  size_t usedInBlock = 0;
  size_t blockWords = 0;
  size_t filled = 0;

  // The candidates of the large box around a grid point.
  const CandidateList& Large(const GridBox& cell) {
    const uint32_t at = ((cell.lo[0] >> LARGE_SHIFT) * LARGE_PER_CHANNEL + (cell.lo[1] >> LARGE_SHIFT)) *
                            LARGE_PER_CHANNEL +
                        (cell.lo[2] >> LARGE_SHIFT);
    const CandidateList* ready = large[at].load(std::memory_order_acquire);
    if (ready != nullptr) return *ready;
    std::lock_guard<std::mutex> hold(mutex);
    if (large[at].load(std::memory_order_relaxed) == nullptr) {
      constexpr uint32_t side = 1u << LARGE_SHIFT;
      const GridBox box{{cell.lo[0] & ~(side - 1), cell.lo[1] & ~(side - 1), cell.lo[2] & ~(side - 1)},
                        side};
      std::unique_ptr<CandidateList> made(new CandidateList);
      NarrowCandidates(grid, box, all, *made);
      // Fewer here make every cell's narrowing in the box cheaper.
      TightenCandidates(grid, box, *made);
      largeLists.reserve(largeLists.size() + 1);
      largeLists.emplace_back(made.release());
      large[at].store(largeLists.back().get(), std::memory_order_release);
    }
    return *large[at].load(std::memory_order_relaxed);
  }

  // Room for words words, 32-byte aligned.  Under the lock.
  int32_t* Allocate(size_t words) {
    words = (words + 7) & ~size_t{7};
    if (blocks.empty() || usedInBlock + words > blockWords) {
      const size_t size = std::max(BLOCK_WORDS, words);
      blocks.reserve(blocks.size() + 1);
      // Over-allocated by 7 words so that the lists can start 32-byte aligned.
      blocks.emplace_back(new int32_t[size + 7]);
      blockWords = size;
      const uintptr_t start = reinterpret_cast<uintptr_t>(blocks.back().get());
      usedInBlock = ((32 - start % 32) % 32) / sizeof(int32_t);
    }
    int32_t* at = blocks.back().get() + usedInBlock;
    usedInBlock += words;
    return at;
  }
};

CellSearch::CellSearch(const Palette& palette, bool baselineInstructions)
    : nearest_(PickNearest(baselineInstructions)),
      cells_(new std::atomic<const int32_t*>[CELLS]()),
      store_(new Store) {
  PalettePoints points{};  // entry 0 black when the palette has none
  MakePalettePoints(palette, points);
  if (points.count <= 0) points.count = 1;  // entry 0 answers when there is none
  AllCandidates(points, store_->all);
}

CellSearch::~CellSearch() = default;

size_t CellSearch::FilledCells() const {
  std::lock_guard<std::mutex> hold(store_->mutex);
  return store_->filled;
}

const int32_t* CellSearch::Fill(uint32_t cell) const {
  Store& store = *store_;
  const GridBox box{{cell / (CELLS_PER_CHANNEL * CELLS_PER_CHANNEL) * CELL_SIDE,
                     cell / CELLS_PER_CHANNEL % CELLS_PER_CHANNEL * CELL_SIDE,
                     cell % CELLS_PER_CHANNEL * CELL_SIDE},
                    CELL_SIDE};
  // The large box's list never changes once made; the cell's own
  // candidates are worked out without the lock, so that threads filling
  // different cells do not wait for each other.
  CandidateList list;
  int32_t least[264];  // of each candidate, its least squared distance to the cell
  NarrowCandidates(store.grid, box, store.Large(box), list, least);
  // Eight candidates or fewer are one group, searched as fast as one.
  if (list.n > 8) TightenCandidates(store.grid, box, list, least);
  const int n = std::max(list.n, 1);  // an empty palette: entry 0
  if (list.n == 0) {
    list.index[0] = 0;
    list.red[0] = list.green[0] = list.blue[0] = 0;
    least[0] = 0;
  }
  // Nearest to the cell first (any order gives the same answer).
  int64_t order[264];  // least << 8 | k: sorted, the candidates by least distance
  for (int k = 0; k < n; ++k) order[k] = int64_t(least[k]) << 8 | k;
  std::sort(order, order + n);
  const size_t groups = (size_t(n) + 7) / 8;
  int32_t made[HEADER_WORDS + GROUP_WORDS * 33];
  std::fill(made, made + HEADER_WORDS, 0);
  made[0] = static_cast<int32_t>(groups);
  for (size_t k = 0; k < 8 * groups; ++k) {
    const int from = int(order[std::min(k, size_t(n) - 1)] & 255);
    int32_t* group = made + HEADER_WORDS + GROUP_WORDS * (k / 8) + k % 8;
    group[RED_GREEN] = HalfWords(16 * list.red[from], 16 * list.green[from]);
    group[BLUE_ONE] = HalfWords(16 * list.blue[from], 0);
    group[BLUE_INDEX] = HalfWords(16 * list.blue[from], -list.index[from]);
    group[LEAST] = least[from];
  }
  const size_t words = HEADER_WORDS + GROUP_WORDS * groups;
  std::lock_guard<std::mutex> hold(store.mutex);
  // Another thread may have filled it meanwhile: the same candidates.
  const int32_t* done = cells_[cell].load(std::memory_order_relaxed);
  if (done != nullptr) return done;
  int32_t* kept = store.Allocate(words);
  std::copy(made, made + words, kept);
  ++store.filled;
  cells_[cell].store(kept, std::memory_order_release);
  return kept;
}

// Each lane keeps distance << 8 | index: the smallest key is the nearest
// entry and, at equal distance, the lowest index, as the plain rule has it.
// Distances are below 2^18, so the key fits.  Eight candidates whose least
// distance to the cell is beyond the best key so far cannot win (nor can any
// after them): the search stops there.  The best key is worked out across
// the lanes once, after the first group (which holds the candidates nearest
// the cell, so the bound is close); the groups within that bound are then
// compared lane by lane and the lanes folded once at the end.  A group the
// first bound lets in that a later best would have left out only costs its
// comparison: the answer is the same.
namespace {

// The keys of a group's eight candidates, and the least of eight keys (the
// lambdas' spelling would lose the function's target).
#define KEYS_AVX2(group)                                                                      \
  ({                                                                                          \
    const __m256i rg_ = _mm256_sub_epi16(                                                     \
        redGreen, _mm256_load_si256(reinterpret_cast<const __m256i*>((group) + RED_GREEN)));  \
    const __m256i b1_ = _mm256_sub_epi16(                                                     \
        blueOne, _mm256_load_si256(reinterpret_cast<const __m256i*>((group) + BLUE_ONE)));    \
    const __m256i b2_ = _mm256_sub_epi16(                                                     \
        blueZero, _mm256_load_si256(reinterpret_cast<const __m256i*>((group) + BLUE_INDEX))); \
    _mm256_add_epi32(_mm256_madd_epi16(rg_, rg_), _mm256_madd_epi16(b1_, b2_));              \
  })
#define FOLD_AVX2(lanes)                                                                          \
  ({                                                                                              \
    __m128i half_ =                                                                               \
        _mm_min_epi32(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256((lanes), 1));       \
    half_ = _mm_min_epi32(half_, _mm_shuffle_epi32(half_, _MM_SHUFFLE(1, 0, 3, 2)));             \
    half_ = _mm_min_epi32(half_, _mm_shuffle_epi32(half_, _MM_SHUFFLE(2, 3, 0, 1)));             \
    _mm_cvtsi128_si32(half_);                                                                     \
  })

__attribute__((target("avx2"))) uint8_t NearestWithAvx2(const int32_t* list, uint32_t red,
                                                       uint32_t green, uint32_t blue) {
  const __m256i redGreen = _mm256_set1_epi32(HalfWords(16 * int32_t(red), 16 * int32_t(green)));
  const __m256i blueOne = _mm256_set1_epi32(HalfWords(16 * int32_t(blue), 1));
  const __m256i blueZero = _mm256_set1_epi32(HalfWords(16 * int32_t(blue), 0));
  const int32_t groups = list[0];
  const int32_t* group = list + HEADER_WORDS;
  __m256i best = KEYS_AVX2(group);
  const int32_t bound = FOLD_AVX2(best);
  if (groups == 1) return static_cast<uint8_t>(bound & 255);
  group += GROUP_WORDS;
  for (int32_t k = 1; k < groups && (group[LEAST] << 8) <= bound; ++k, group += GROUP_WORDS) {
    best = _mm256_min_epi32(best, KEYS_AVX2(group));
  }
  return static_cast<uint8_t>(FOLD_AVX2(best) & 255);
}

// The same with the instructions every x86-64 processor has: each group as
// two halves of four lanes.
__m128i Least(__m128i a, __m128i b) {
  const __m128i aSmaller = _mm_cmplt_epi32(a, b);
  return _mm_or_si128(_mm_and_si128(aSmaller, a), _mm_andnot_si128(aSmaller, b));
}

uint8_t NearestWithSse2(const int32_t* list, uint32_t red, uint32_t green, uint32_t blue) {
  const __m128i redGreen = _mm_set1_epi32(HalfWords(16 * int32_t(red), 16 * int32_t(green)));
  const __m128i blueOne = _mm_set1_epi32(HalfWords(16 * int32_t(blue), 1));
  const __m128i blueZero = _mm_set1_epi32(HalfWords(16 * int32_t(blue), 0));
  const auto keys = [&](const int32_t* group, int half) {
    const auto at = [&](size_t part) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(group + part + 4 * half));
    };
    const __m128i rg = _mm_sub_epi16(redGreen, at(RED_GREEN));
    const __m128i b1 = _mm_sub_epi16(blueOne, at(BLUE_ONE));
    const __m128i b2 = _mm_sub_epi16(blueZero, at(BLUE_INDEX));
    return _mm_add_epi32(_mm_madd_epi16(rg, rg), _mm_madd_epi16(b1, b2));
  };
  const auto fold = [](__m128i lanes) {
    lanes = Least(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(1, 0, 3, 2)));
    lanes = Least(lanes, _mm_shuffle_epi32(lanes, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(lanes);
  };
  const int32_t groups = list[0];
  const int32_t* group = list + HEADER_WORDS;
  __m128i best = Least(keys(group, 0), keys(group, 1));
  const int32_t bound = fold(best);
  if (groups == 1) return static_cast<uint8_t>(bound & 255);
  group += GROUP_WORDS;
  for (int32_t k = 1; k < groups && (group[LEAST] << 8) <= bound; ++k, group += GROUP_WORDS) {
    best = Least(best, Least(keys(group, 0), keys(group, 1)));
  }
  return static_cast<uint8_t>(fold(best) & 255);
}

}  // namespace

CellSearch::NearestFunction CellSearch::PickNearest(bool baselineInstructions) {
  __builtin_cpu_init();
  if (!baselineInstructions && __builtin_cpu_supports("avx2")) return NearestWithAvx2;
  return NearestWithSse2;
}

}  // namespace kaltex
