// A worker thread ends its work, whatever that work throws: the failure
// reaches the thread that joins, never std::terminate.  It runs on a small
// stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <new>
#include <thread>

#include "platform/platform.h"
#include "support/fixtures.h"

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
  if (!support::kSanitized) {
    EXPECT_LE(stack, size_t{1} << 20);
  }
}

}  // namespace
