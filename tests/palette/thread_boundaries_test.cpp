// The table builder's helper threads end their work, whatever that work
// throws: an allocation failure on a helper reaches the calling thread,
// never std::terminate.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>

#include "palette/nearest_boxes.h"

namespace {

// A visitor that runs out of memory on the boxes of helper threads (or of
// every thread).  On helpers only, the calling thread holds its first box
// until a helper has failed, so that helpers surely get boxes.
class FailingVisitor : public kaltex::BoxVisitor {
 public:
  explicit FailingVisitor(bool onHelpersOnly) : onHelpersOnly_(onHelpersOnly) {}
  std::atomic<int> leaves{0};
  void Uniform(const kaltex::GridBox&, uint8_t) override {}
  void Leaf(const kaltex::GridBox&, const kaltex::CandidateList&) override {
    ++leaves;
    if (onHelpersOnly_ && std::this_thread::get_id() == caller_) {
      while (!helperFailed_) std::this_thread::yield();
      return;
    }
    helperFailed_ = true;
    throw std::bad_alloc();
  }

 private:
  bool onHelpersOnly_;
  std::atomic<bool> helperFailed_{false};
  std::thread::id caller_ = std::this_thread::get_id();
};

TEST(TableBuilderBoundary, AnAllocationFailureOnAHelperComesBackToTheCaller) {
  kaltex::PalettePoints points;
  points.count = 256;
  for (int i = 0; i < 256; ++i) {
    points.red[i] = (i * 37) & 255;
    points.green[i] = (i * 91) & 255;
    points.blue[i] = (i * 13) & 255;
  }
  for (bool onHelpersOnly : {true, false}) {
    FailingVisitor visitor(onHelpersOnly);
    EXPECT_THROW(kaltex::WalkGrid(points, kaltex::ColorGrid{8, 1}, 8, visitor, 4), std::bad_alloc)
        << (onHelpersOnly ? "on a helper thread" : "on every thread");
    EXPECT_GT(visitor.leaves, 0);
  }
}

}  // namespace
