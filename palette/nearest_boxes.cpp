// Box-by-box candidate narrowing and the parallel walk over colour space.
#include "palette/nearest_boxes.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <system_error>
#include <thread>
#include <vector>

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

// Squared distance from p to the nearest and to the farthest value of [lo, hi].
inline void AxisRange(int32_t p, int32_t lo, int32_t hi, int32_t& nearest, int32_t& farthest) {
  int32_t gap = p < lo ? lo - p : (p > hi ? p - hi : 0);
  int32_t far = std::max(p - lo, hi - p);
  nearest = gap * gap;
  farthest = far * far;
}

}  // namespace

int NarrowCandidates(const PalettePoints& points, const ColorGrid& grid, const GridBox& box,
                     const uint8_t* in, int n, uint8_t* out) {
  if (n <= 1) {
    if (n == 1) out[0] = in[0];
    return n == 1 ? 1 : 0;
  }
  int32_t lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    lo[c] = static_cast<int32_t>(grid.step * box.lo[c]);
    hi[c] = static_cast<int32_t>(grid.step * (box.lo[c] + box.side - 1));
  }
  // Distance bounds: an entry whose least distance to the box exceeds the
  // smallest greatest distance of any entry loses everywhere in it.
  int32_t least[256];
  int32_t bestGreatest = INT32_MAX;
  int leader = 0;
  for (int k = 0; k < n; ++k) {
    int j = in[k];
    int32_t nr, fr, ng, fg, nb, fb;
    AxisRange(points.red[j], lo[0], hi[0], nr, fr);
    AxisRange(points.green[j], lo[1], hi[1], ng, fg);
    AxisRange(points.blue[j], lo[2], hi[2], nb, fb);
    least[k] = nr + ng + nb;
    int32_t greatest = fr + fg + fb;
    if (greatest < bestGreatest) {
      bestGreatest = greatest;
      leader = k;
    }
  }
  // Against the leader L: d(x,L)^2 - d(x,j)^2 is linear in x, so its largest
  // value over the box sits at a corner.  When it is below 0 everywhere (or
  // 0 and L has the lower index) j never wins.
  int L = in[leader];
  int32_t lr = points.red[L], lg = points.green[L], lb = points.blue[L];
  int32_t leaderNorm = lr * lr + lg * lg + lb * lb;
  int kept = 0;
  for (int k = 0; k < n; ++k) {
    int j = in[k];
    if (least[k] > bestGreatest) continue;
    if (j != L) {
      int32_t cr = 2 * (points.red[j] - lr);
      int32_t cg = 2 * (points.green[j] - lg);
      int32_t cb = 2 * (points.blue[j] - lb);
      int32_t jr = points.red[j], jg = points.green[j], jb = points.blue[j];
      int32_t most = cr * (cr > 0 ? hi[0] : lo[0]) + cg * (cg > 0 ? hi[1] : lo[1]) +
                     cb * (cb > 0 ? hi[2] : lo[2]) + leaderNorm - (jr * jr + jg * jg + jb * jb);
      if (most < 0 || (most == 0 && L < j)) continue;
    }
    out[kept++] = static_cast<uint8_t>(j);
  }
  return kept;
}

namespace {

struct Walk {
  const PalettePoints& points;
  const ColorGrid& grid;
  uint32_t leafSide;
  BoxVisitor& visitor;

  void Visit(const GridBox& box, const uint8_t* in, int n) const {
    uint8_t list[256];
    int kept = NarrowCandidates(points, grid, box, in, n, list);
    if (kept <= 1) {
      visitor.Uniform(box, kept == 1 ? list[0] : 0);
      return;
    }
    if (box.side <= leafSide) {
      visitor.Leaf(box, list, kept);
      return;
    }
    uint32_t half = box.side / 2;
    for (uint32_t child = 0; child < 8; ++child) {
      GridBox part{{box.lo[0] + ((child >> 2) & 1) * half, box.lo[1] + ((child >> 1) & 1) * half,
                    box.lo[2] + (child & 1) * half},
                   half};
      Visit(part, list, kept);
    }
  }
};

}  // namespace

void WalkGrid(const PalettePoints& points, const ColorGrid& grid, uint32_t leafSide,
              BoxVisitor& visitor, unsigned threads) {
  const uint32_t rootSide = 1u << grid.shift;
  GridBox root{{0, 0, 0}, rootSide};
  uint8_t all[256];
  for (int j = 0; j < points.count; ++j) all[j] = static_cast<uint8_t>(j);
  uint8_t rootList[256];
  int rootCount = NarrowCandidates(points, grid, root, all, points.count, rootList);
  if (rootCount <= 1) {
    visitor.Uniform(root, rootCount == 1 ? rootList[0] : 0);
    return;
  }
  // Tasks: boxes of a quarter of the side (64 of them), taken in turn by the
  // workers so that uneven parts of colour space even out.
  uint32_t taskSide = rootSide;
  while (taskSide > leafSide && rootSide / taskSide < 4) taskSide /= 2;
  const uint32_t perChannel = rootSide / taskSide;
  const uint32_t tasks = perChannel * perChannel * perChannel;
  const Walk walk{points, grid, leafSide, visitor};
  std::atomic<uint32_t> next{0};
  auto work = [&]() {
    for (uint32_t t = next++; t < tasks; t = next++) {
      GridBox box{{(t / (perChannel * perChannel)) * taskSide, ((t / perChannel) % perChannel) * taskSide,
                   (t % perChannel) * taskSide},
                  taskSide};
      walk.Visit(box, rootList, rootCount);
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < std::min(threads, tasks); ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the others do the work
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

unsigned WorkerThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return std::max(1u, std::min(cores, 8u));
}
