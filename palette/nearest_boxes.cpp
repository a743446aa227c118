// Box-by-box candidate narrowing and the parallel walk over colour space.
#include "nearest_boxes.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <vector>

#include "vectors/vectors.h"

namespace kaltex {

void MakePalettePoints(const Palette& palette, PalettePoints& points) {
  int32_t count = std::min<int32_t>(palette.count, static_cast<int32_t>(palette.colors.size()));
  points.count = std::max(0, std::min(count, 256));
  for (int32_t j = 0; j < points.count; ++j) {
    uint32_t color = palette.colors[j];
    points.red[j] = static_cast<int32_t>((color >> 16) & 255);
    points.green[j] = static_cast<int32_t>((color >> 8) & 255);
    points.blue[j] = static_cast<int32_t>(color & 255);
  }
}

namespace {

void Pad(CandidateList& list) {
  for (int k = list.n; k < ((list.n + 7) & ~7); ++k) {
    list.index[k] = 255;
    list.red[k] = list.green[k] = list.blue[k] = PAD_COORDINATE;
  }
}

void CopyEntry(const CandidateList& from, int k, CandidateList& to, int at) {
  to.index[at] = from.index[k];
  to.red[at] = from.red[k];
  to.green[at] = from.green[k];
  to.blue[at] = from.blue[k];
}

}  // namespace

void AllCandidates(const PalettePoints& points, CandidateList& list) {
  list.n = points.count;
  for (int j = 0; j < points.count; ++j) {
    list.index[j] = j;
    list.red[j] = points.red[j];
    list.green[j] = points.green[j];
    list.blue[j] = points.blue[j];
  }
  Pad(list);
}

__attribute__((target_clones("avx2", "default"))) void NarrowCandidates(
    const ColorGrid& grid, const GridBox& box, const CandidateList& in, CandidateList& out,
    int32_t* leastOut) {
  const int n = in.n;
  int32_t lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    lo[c] = static_cast<int32_t>(grid.step * box.lo[c]);
    hi[c] = static_cast<int32_t>(grid.step * (box.lo[c] + box.side - 1));
  }
  if (n <= 1) {
    out.n = n == 1 ? 1 : 0;
    if (n == 1) {
      CopyEntry(in, 0, out, 0);
      if (leastOut != nullptr) {
        const int32_t channel[3] = {in.red[0], in.green[0], in.blue[0]};
        leastOut[0] = 0;
        for (int c = 0; c < 3; ++c) {
          const int32_t gap = channel[c] < lo[c] ? lo[c] - channel[c] : channel[c] > hi[c] ? channel[c] - hi[c] : 0;
          leastOut[0] += gap * gap;
        }
      }
    }
    Pad(out);
    return;
  }
  const Lanes zero{};
  const int blocks = (n + 7) / 8;
  // Distance bounds: an entry whose least distance to the box exceeds the
  // smallest greatest distance of any entry loses everywhere in it.
  alignas(32) int32_t least[264], greatest[264];
  Lanes smallest = zero + INT32_MAX;
  const Lanes iota{0, 1, 2, 3, 4, 5, 6, 7};
  Lanes smallestAt = iota;  // per lane, the first entry with that lane's smallest
  for (int b = 0; b < blocks; ++b) {
    Lanes r = LOAD_LANES(in.red + 8 * b), g = LOAD_LANES(in.green + 8 * b), u = LOAD_LANES(in.blue + 8 * b);
    Lanes gr = LANES_MAX(lo[0] - r, zero) + LANES_MAX(r - hi[0], zero);
    Lanes gg = LANES_MAX(lo[1] - g, zero) + LANES_MAX(g - hi[1], zero);
    Lanes gb = LANES_MAX(lo[2] - u, zero) + LANES_MAX(u - hi[2], zero);
    Lanes fr = LANES_MAX(r - lo[0], hi[0] - r);
    Lanes fg = LANES_MAX(g - lo[1], hi[1] - g);
    Lanes fb = LANES_MAX(u - lo[2], hi[2] - u);
    Lanes near = gr * gr + gg * gg + gb * gb;
    Lanes far = fr * fr + fg * fg + fb * fb;
    *reinterpret_cast<LanesInMemory*>(least + 8 * b) = near;
    *reinterpret_cast<LanesInMemory*>(greatest + 8 * b) = far;
    smallestAt = far < smallest ? iota + 8 * b : smallestAt;
    smallest = LANES_MIN(smallest, far);
  }
  // The leader: the first entry whose greatest distance is the smallest.
  int32_t smallestGreatest = INT32_MAX;
  int leader = 0;
  for (int l = 0; l < 8; ++l) {
    if (smallest[l] < smallestGreatest || (smallest[l] == smallestGreatest && smallestAt[l] < leader)) {
      smallestGreatest = smallest[l];
      leader = smallestAt[l];
    }
  }
  // Against the leader L: d(x,L)^2 - d(x,j)^2 is linear in x, so its largest
  // value over the box sits at a corner.  When it is below 0 everywhere (or
  // 0 and L has the lower index) j never wins.
  const int32_t lr = in.red[leader], lg = in.green[leader], lb = in.blue[leader];
  const int32_t leaderNorm = lr * lr + lg * lg + lb * lb;
  const int32_t leaderIndex = in.index[leader];
  const Lanes bit{1, 2, 4, 8, 16, 32, 64, 128};
  int count = 0;
  for (int b = 0; b < blocks; ++b) {
    Lanes r = LOAD_LANES(in.red + 8 * b), g = LOAD_LANES(in.green + 8 * b), u = LOAD_LANES(in.blue + 8 * b);
    Lanes cr = 2 * (r - lr), cg = 2 * (g - lg), cb = 2 * (u - lb);
    Lanes most = LANES_MAX(cr * hi[0], cr * lo[0]) + LANES_MAX(cg * hi[1], cg * lo[1]) +
                 LANES_MAX(cb * hi[2], cb * lo[2]) + leaderNorm - (r * r + g * g + u * u);
    Lanes beaten = (most < 0) | ((most == 0) & (leaderIndex < LOAD_LANES(in.index + 8 * b)));
    Lanes isLeader = (iota + 8 * b) == leader;
    Lanes kept = (LOAD_LANES(least + 8 * b) <= smallestGreatest) & (isLeader | ~beaten);
    // The kept entries copied in index order (the padding past n is never
    // kept: it is far from every box).
    for (uint32_t mask = LANE_MASK(kept & bit); mask != 0; mask &= mask - 1) {
      const int k = 8 * b + __builtin_ctz(mask);
      if (leastOut != nullptr) leastOut[count] = least[k];
      CopyEntry(in, k, out, count++);
    }
  }
  out.n = count;
  Pad(out);
}

__attribute__((target_clones("avx2", "default"))) void TightenCandidates(
    const ColorGrid& grid, const GridBox& box, CandidateList& list, int32_t* least) {
  const int n = list.n;
  if (n <= 1) return;
  int32_t lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    lo[c] = static_cast<int32_t>(grid.step * box.lo[c]);
    hi[c] = static_cast<int32_t>(grid.step * (box.lo[c] + box.side - 1));
  }
  const int blocks = (n + 7) / 8;
  const Lanes iota{0, 1, 2, 3, 4, 5, 6, 7};
  // The leaders: for each corner of the box, the entry nearest to it (the
  // first in index order on ties, which is the first in the list).  Each
  // lane keeps distance << 9 | position; distances are capped at 2^21,
  // beyond any entry's (below 2^18), to keep the padding's from overflowing.
  int leaders[8];
  int leaderCount = 0;
  for (int corner = 0; corner < 8; ++corner) {
    const int32_t x = corner & 4 ? hi[0] : lo[0], y = corner & 2 ? hi[1] : lo[1],
                  z = corner & 1 ? hi[2] : lo[2];
    Lanes nearest = Lanes{} + INT32_MAX;
    for (int b = 0; b < blocks; ++b) {
      const Lanes dr = LOAD_LANES(list.red + 8 * b) - x, dg = LOAD_LANES(list.green + 8 * b) - y,
                  db = LOAD_LANES(list.blue + 8 * b) - z;
      const Lanes key = LANES_MIN(dr * dr + dg * dg + db * db, Lanes{} + (1 << 21)) << 9 | (iota + 8 * b);
      nearest = LANES_MIN(nearest, key);
    }
    nearest = LANES_MIN(nearest, SHUFFLE_LANES(nearest, 4, 5, 6, 7, 0, 1, 2, 3));
    nearest = LANES_MIN(nearest, SHUFFLE_LANES(nearest, 2, 3, 0, 1, 6, 7, 4, 5));
    nearest = LANES_MIN(nearest, SHUFFLE_LANES(nearest, 1, 0, 3, 2, 5, 4, 7, 6));
    const int at = nearest[0] & 511;
    if (std::find(leaders, leaders + leaderCount, at) == leaders + leaderCount) {
      leaders[leaderCount++] = at;
    }
  }
  // An entry that some leader beats everywhere in the box (the test of
  // NarrowCandidates) is dropped.  "Beats everywhere" is a strict order, so
  // an entry dropped is beaten by one that stays, and no colour of the box
  // loses its answer.
  Lanes beaten[33];
  for (int b = 0; b < blocks; ++b) beaten[b] = (iota + 8 * b) >= n;
  for (int l = 0; l < leaderCount; ++l) {
    const int32_t lr = list.red[leaders[l]], lg = list.green[leaders[l]], lb = list.blue[leaders[l]];
    const int32_t leaderNorm = lr * lr + lg * lg + lb * lb;
    const int32_t leaderIndex = list.index[leaders[l]];
    for (int b = 0; b < blocks; ++b) {
      const Lanes r = LOAD_LANES(list.red + 8 * b), g = LOAD_LANES(list.green + 8 * b), u = LOAD_LANES(list.blue + 8 * b);
      const Lanes cr = 2 * (r - lr), cg = 2 * (g - lg), cb = 2 * (u - lb);
      const Lanes most = LANES_MAX(cr * hi[0], cr * lo[0]) + LANES_MAX(cg * hi[1], cg * lo[1]) +
                         LANES_MAX(cb * hi[2], cb * lo[2]) + leaderNorm - (r * r + g * g + u * u);
      beaten[b] |= (most < 0) | ((most == 0) & (leaderIndex < LOAD_LANES(list.index + 8 * b)));
    }
  }
  const Lanes bit{1, 2, 4, 8, 16, 32, 64, 128};
  int count = 0;
  for (int b = 0; b < blocks; ++b) {
    for (uint32_t mask = LANE_MASK(~beaten[b] & bit); mask != 0; mask &= mask - 1) {
      const int k = 8 * b + __builtin_ctz(mask);
      if (least != nullptr) least[count] = least[k];
      CopyEntry(list, k, list, count++);
    }
  }
  list.n = count;
  Pad(list);
}

namespace {

struct Walk {
  const ColorGrid& grid;
  uint32_t leafSide;
  BoxVisitor& visitor;

  void Visit(const GridBox& box, const CandidateList& in) const {
    CandidateList list;
    NarrowCandidates(grid, box, in, list);
    if (list.n <= 1) {
      visitor.Uniform(box, static_cast<uint8_t>(list.n == 1 ? list.index[0] : 0));
      return;
    }
    if (box.side <= leafSide) {
      // A leaf's points are evaluated against every candidate: fewer pay.
      if (list.n > 8) TightenCandidates(grid, box, list);
      visitor.Leaf(box, list);
      return;
    }
    uint32_t half = box.side / 2;
    for (uint32_t child = 0; child < 8; ++child) {
      GridBox part{{box.lo[0] + ((child >> 2) & 1) * half, box.lo[1] + ((child >> 1) & 1) * half,
                    box.lo[2] + (child & 1) * half},
                   half};
      Visit(part, list);
    }
  }
};

}  // namespace

void WalkGrid(const PalettePoints& points, const ColorGrid& grid, uint32_t leafSide,
              BoxVisitor& visitor, unsigned threads) {
  const uint32_t rootSide = 1u << grid.shift;
  GridBox root{{0, 0, 0}, rootSide};
  CandidateList all;
  AllCandidates(points, all);
  CandidateList rootList;
  NarrowCandidates(grid, root, all, rootList);
  if (rootList.n <= 1) {
    visitor.Uniform(root, static_cast<uint8_t>(rootList.n == 1 ? rootList.index[0] : 0));
    return;
  }
  // Tasks: columns of boxes of an eighth of the side, one column holding all
  // boxes that share their red and green ranges, taken in turn by the
  // workers so that uneven parts of colour space, and a worker that the
  // system holds back, even out.  A column owns whole rows of the table, so
  // no two workers ever write to the same cache line.
  uint32_t taskSide = rootSide;
  while (taskSide > 4 * leafSide && rootSide / taskSide < 8) taskSide /= 2;
  const uint32_t perChannel = rootSide / taskSide;
  const uint32_t tasks = perChannel * perChannel;
  const Walk walk{grid, leafSide, visitor};
  std::atomic<uint32_t> next{0};
  auto work = [&]() {
    try {
      for (uint32_t t = next++; t < tasks; t = next++) {
        const GridBox column{{(t / perChannel) * taskSide, (t % perChannel) * taskSide, 0}, taskSide};
        visitor.Column(column, [&] {
          for (uint32_t b = 0; b < perChannel; ++b) {
            GridBox box{{column.lo[0], column.lo[1], b * taskSide}, taskSide};
            walk.Visit(box, rootList);
          }
        });
      }
    } catch (...) {
      next = tasks;  // the others stop after the task they are on
      throw;
    }
  };
  // Each helper's own failure (no memory for a list, say) is handed back
  // here when it is joined; the first one is thrown once all have ended.
  std::vector<WorkerThread> helpers;
  const unsigned wanted = std::min(threads, tasks);
  helpers.reserve(wanted > 1 ? wanted - 1 : 0);
  for (unsigned i = 1; i < wanted; ++i) {
    helpers.emplace_back();
    if (!helpers.back().Start(work)) {
      helpers.pop_back();
      break;  // no thread to be had: the others do the work
    }
  }
  std::exception_ptr failure;
  try {
    work();
  } catch (...) {
    failure = std::current_exception();
  }
  for (WorkerThread& helper : helpers) {
    std::exception_ptr error = helper.Join();
    if (error && !failure) failure = error;
  }
  if (failure) std::rethrow_exception(failure);
}

unsigned WorkerThreads(unsigned wanted) {
  return std::max(1u, std::min(wanted == 0 ? ProcessorCount() : wanted, 8u));
}

}  // namespace kaltex
