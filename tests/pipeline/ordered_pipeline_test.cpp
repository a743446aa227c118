// The ordered pipeline on its own, in-process: list order under uneven work,
// the bounds on work ahead, failures recorded for their item, a failed item
// worked once more alone, and stopping early.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/pipeline.h"

namespace {

using kaltex::OrderedPipeline;
using kaltex::PipelineLimits;
using kaltex::WorkOutcome;

struct Item {
  size_t index = 0;
  uint64_t value = 0;
  std::vector<char> kept;  // stands for a buffer kept from one item to the next
};
using Pipeline = OrderedPipeline<Item>;

// A short pause, different for every item: items end out of order.
void UnevenPause(size_t index) {
  static const std::vector<int> pauses = [] {
    std::mt19937 random(20);
    std::vector<int> values(4096);
    for (int& value : values) value = int(random() % 400);
    return values;
  }();
  std::this_thread::sleep_for(std::chrono::microseconds(pauses[index % pauses.size()]));
}

struct OrderCase {
  const char* name;
  unsigned threads;
  size_t inFlight;
};

class PipelineOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(PipelineOrder, ItemsComeOutInListOrderAndWithinTheBound) {
  const size_t count = 300;
  const size_t bound = GetParam().inFlight;
  std::atomic<size_t> inFlight{0};
  std::atomic<size_t> most{0};
  std::atomic<size_t> callerWorked{0};
  size_t started = 0;  // under the pipeline's lock
  Pipeline::Stages stages;
  stages.start = [&](size_t index, Item& item) {
    EXPECT_EQ(index, started++) << "started in list order, one at a time";
    item.index = index;
    const size_t now = ++inFlight;
    if (now > most) most = now;
    EXPECT_LE(now, bound) << "at item " << index;
  };
  stages.work = [&](unsigned worker, size_t index, Item& item) {
    if (worker == GetParam().threads) ++callerWorked;
    UnevenPause(index);
    item.value = index * 7 + 1;
  };
  Pipeline pipeline(count, PipelineLimits{bound, 0}, GetParam().threads, stages);
  ASSERT_LE(pipeline.threads(), GetParam().threads);
  Pipeline::Turn turn;
  for (size_t expected = 0; expected < count; ++expected) {
    ASSERT_TRUE(pipeline.Take(turn));
    ASSERT_EQ(turn.index, expected);
    EXPECT_EQ(turn.outcome, WorkOutcome::Done);
    EXPECT_EQ(pipeline.item(turn).index, expected);
    EXPECT_EQ(pipeline.item(turn).value, expected * 7 + 1);
    --inFlight;  // before the release, so the count never trails the pipeline's own
    pipeline.Release();
  }
  EXPECT_FALSE(pipeline.Take(turn)) << "the list is done";
  if (GetParam().threads == 0) {
    EXPECT_EQ(callerWorked, count) << "without workers the caller works on every item";
    EXPECT_EQ(most, 1u);
  } else {
    EXPECT_EQ(callerWorked, 0u);
    EXPECT_GT(most, 1u) << "work ran ahead of the caller";
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, PipelineOrder,
                         testing::Values(OrderCase{"NoWorkers", 0, 8}, OrderCase{"OneWorker", 1, 3},
                                         OrderCase{"FourWorkers", 4, 6},
                                         OrderCase{"MoreWorkersThanRoom", 8, 2}),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                           return std::string(info.param.name);
                         });

// Finished items waiting to be taken hold bytes: none starts beyond the one
// the caller waits for while they hold the bound or more.
TEST(PipelineBackPressure, BytesHeldAheadStopNewStarts) {
  const size_t count = 60;
  std::atomic<size_t> taken{0};
  size_t mostAhead = 0;
  Pipeline::Stages stages;
  stages.start = [&](size_t index, Item&) {
    // One worker: every earlier item has finished.  The caller counts an
    // item as taken before it asks for it, so this never overstates.
    const size_t ahead = index > taken ? index - taken : 0;
    if (ahead > mostAhead) mostAhead = ahead;
    EXPECT_LE(ahead, 2u) << "30 bytes held ahead at item " << index;
  };
  stages.work = [](unsigned, size_t index, Item& item) { item.value = index; };
  stages.held = [](const Item&) -> uint64_t { return 10; };
  Pipeline pipeline(count, PipelineLimits{50, 25}, 1, stages);
  ASSERT_EQ(pipeline.threads(), 1u);
  Pipeline::Turn turn;
  for (size_t index = 0; index < count; ++index) {
    taken = index + 1;
    ASSERT_TRUE(pipeline.Take(turn));
    EXPECT_EQ(pipeline.item(turn).value, index);
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // a slow caller
    pipeline.Release();
  }
  EXPECT_GE(mostAhead, 1u) << "the worker did run ahead";
}

// What the work throws stays with its item; the others are untouched.
TEST(PipelineFailures, AreRecordedForTheirItemAndTheRunGoesOn) {
  const size_t count = 40;
  Pipeline::Stages stages;
  stages.start = [](size_t index, Item&) {
    if (index == 29) throw std::bad_alloc();  // no room even to start it
  };
  stages.work = [](unsigned, size_t index, Item& item) {
    UnevenPause(index);
    if (index == 5) throw std::runtime_error("item five is broken");
    if (index == 11) throw std::bad_alloc();
    if (index == 23) throw 23;
    item.value = index + 100;
  };
  for (unsigned threads : {0u, 3u}) {
    Pipeline pipeline(count, PipelineLimits{8, 0}, threads, stages);
    Pipeline::Turn turn;
    for (size_t index = 0; index < count; ++index) {
      ASSERT_TRUE(pipeline.Take(turn));
      ASSERT_EQ(turn.index, index);
      switch (index) {
        case 5:
          ASSERT_EQ(turn.outcome, WorkOutcome::Failed);
          ASSERT_TRUE(turn.error);
          try {
            std::rethrow_exception(turn.error);
          } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "item five is broken");
          }
          break;
        case 11:
        case 29: EXPECT_EQ(turn.outcome, WorkOutcome::NoMemory) << index; break;
        case 23: EXPECT_EQ(turn.outcome, WorkOutcome::Failed); break;
        default:
          EXPECT_EQ(turn.outcome, WorkOutcome::Done) << index;
          EXPECT_EQ(pipeline.item(turn).value, index + 100);
      }
      pipeline.Release();
    }
  }
}

// An item that ran out of memory is worked again alone: the items started
// ahead are dropped and come again in order; fewer run at once after.
TEST(PipelineRedo, WorksTheItemAloneAndThenFewerAtOnce) {
  const size_t count = 50;
  std::mutex mutex;
  std::vector<int> works(count, 0);
  std::atomic<bool> othersRunning{false};
  std::atomic<size_t> running{0};
  Pipeline::Stages stages;
  stages.start = [](size_t index, Item& item) { item.index = index; };
  stages.work = [&](unsigned, size_t index, Item& item) {
    const size_t now = ++running;
    int attempt;
    {
      std::lock_guard<std::mutex> lock(mutex);
      attempt = ++works[index];
    }
    if (index == 20 && attempt == 2 && now != 1) othersRunning = true;
    UnevenPause(index);
    item.kept.assign(64, char(index));
    --running;
    if (index == 20 && attempt == 1) throw std::bad_alloc();
    item.value = index;
  };
  Pipeline pipeline(count, PipelineLimits{8, 0}, 4, stages);
  ASSERT_GT(pipeline.threads(), 1u);
  Pipeline::Turn turn;
  for (size_t index = 0; index < count; ++index) {
    ASSERT_TRUE(pipeline.Take(turn));
    ASSERT_EQ(turn.index, index);
    if (index == 20) {
      ASSERT_EQ(turn.outcome, WorkOutcome::NoMemory);
      bool alone = false;
      ASSERT_TRUE(pipeline.Redo(turn, [&] { alone = running == 0; }));
      EXPECT_TRUE(alone);
      pipeline.Narrow();
      EXPECT_EQ(pipeline.itemsInFlight(), 4u);
    }
    ASSERT_EQ(turn.outcome, WorkOutcome::Done) << index;
    EXPECT_EQ(pipeline.item(turn).value, index);
    EXPECT_EQ(pipeline.item(turn).kept, std::vector<char>(64, char(index)));
    pipeline.Release();
  }
  EXPECT_FALSE(othersRunning) << "the second try ran alone";
  EXPECT_EQ(works[20], 2);
  for (size_t index = 0; index < 20; ++index) EXPECT_EQ(works[index], 1) << index;
}

// Stopping starts nothing more and waits only for the work in flight; a
// caller waiting for an item gets none.
TEST(PipelineStop, EndsEarlyWithoutWaitingForTheRest) {
  std::atomic<size_t> worked{0};
  {
    Pipeline::Stages stages;
    stages.work = [&](unsigned, size_t index, Item& item) {
      ++worked;
      item.value = index;
    };
    Pipeline pipeline(100000, PipelineLimits{6, 0}, 3, stages);
    Pipeline::Turn turn;
    for (size_t index = 0; index < 5; ++index) {
      ASSERT_TRUE(pipeline.Take(turn));
      pipeline.Release();
    }
  }  // the pipeline goes with most of its list undone
  EXPECT_LE(worked, 5u + 6u);

  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  Pipeline::Stages stages;
  stages.work = [&](unsigned, size_t, Item&) { opened.wait(); };
  Pipeline pipeline(10, PipelineLimits{2, 0}, 2, stages);
  std::thread interrupter([&] {
    pipeline.Stop();
    gate.set_value();
  });
  Pipeline::Turn turn;
  bool tookAfterStop = true;
  // The first take may have its item before the stop; none after it.
  while (pipeline.Take(turn)) pipeline.Release();
  interrupter.join();
  tookAfterStop = pipeline.Take(turn);
  EXPECT_FALSE(tookAfterStop);
}

}  // namespace
