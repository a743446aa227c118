// Every thread the program starts ends its work, whatever that work throws:
// the failure reaches the thread that joins, never std::terminate.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

#include "palette/nearest_boxes.h"
#include "platform/platform.h"

namespace {

using kaltex::WorkerThread;

TEST(WorkerThreadBoundary, WhatTheWorkThrowsIsHandedToTheJoiner) {
  WorkerThread failing;
  ASSERT_TRUE(failing.Start([] { throw std::bad_alloc(); }));
  std::exception_ptr error = failing.Join();
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), std::bad_alloc);
  EXPECT_FALSE(failing.running());

  WorkerThread fine;
  std::atomic<bool> ran{false};
  ASSERT_TRUE(fine.Start([&] { ran = true; }));
  EXPECT_FALSE(fine.Join());
  EXPECT_TRUE(ran);
  EXPECT_FALSE(fine.Join()) << "joining twice is harmless";
}

TEST(WorkerThreadBoundary, RunsOnASmallStack) {
  size_t stack = 0;
  WorkerThread thread;
  ASSERT_TRUE(thread.Start([&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }));
  thread.Join();
  EXPECT_GT(stack, 0u);
  EXPECT_LE(stack, 4 * kaltex::WORKER_STACK_BYTES);  // four times under the address sanitizer
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(stack, size_t{1} << 20);
#endif
}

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
