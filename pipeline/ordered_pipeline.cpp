// The scheduling of the ordered pipeline: which item starts when, on which
// thread, and what its work's end leaves for the caller.
#include "pipeline/pipeline.h"

#include <algorithm>

namespace kaltex {

PipelineCore::PipelineCore(size_t count, PipelineLimits limits) : count_(count), limits_(limits) {
  limits_.items = std::max<size_t>(1, limits_.items);
  // One slot per item that may be in flight: item i lives in slot i % slots.
  slots_.resize(std::min(limits_.items, std::max<size_t>(1, count_)));
}

PipelineCore::~PipelineCore() { EndWorkers(); }

size_t PipelineCore::itemsInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return limits_.items;
}

void PipelineCore::Narrow() {
  std::lock_guard<std::mutex> lock(mutex_);
  limits_.items = std::max<size_t>(1, limits_.items / 2);
}

void PipelineCore::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = true;
  workWaits_.notify_all();
  takeWaits_.notify_all();
}

void PipelineCore::StartWorkers(unsigned threads) {
  try {
    workers_.reserve(threads);  // so that adding a started thread never moves or loses one
  } catch (const std::bad_alloc&) {
    return;  // the caller works alone
  }
  for (unsigned i = 0; i < threads; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++alive_;
    }
    workers_.emplace_back();
    if (!workers_.back().Start([this, i] { WorkerLoop(i); })) {
      workers_.pop_back();
      std::lock_guard<std::mutex> lock(mutex_);
      --alive_;
      break;  // no more threads to be had: the others do the work
    }
  }
}

void PipelineCore::EndWorkers() {
  Stop();
  for (WorkerThread& worker : workers_) worker.Join();
  workers_.clear();
}

bool PipelineCore::MayStart() const {
  if (stopping_ || holding_ || next_ >= count_) return false;
  if (next_ == front_) return true;  // the item the caller waits for
  return next_ - front_ < limits_.items && (limits_.bytes == 0 || held_ < limits_.bytes);
}

void PipelineCore::RunNext(std::unique_lock<std::mutex>& lock, unsigned worker) {
  const size_t index = next_++;
  Slot& slot = slots_[index % slots_.size()];
  slot.state = State::Working;
  slot.outcome = WorkOutcome::Done;
  slot.error = nullptr;
  ++working_;
  bool started = false;
  try {
    StartItem(index, index % slots_.size());
    started = true;
  } catch (const std::bad_alloc&) {
    slot.outcome = WorkOutcome::NoMemory;
  } catch (...) {
    slot.outcome = WorkOutcome::Failed;
    slot.error = std::current_exception();
  }
  WorkOutcome outcome = slot.outcome;
  std::exception_ptr error;
  lock.unlock();
  if (started) {
    try {
      WorkItem(worker, index, index % slots_.size());
    } catch (const std::bad_alloc&) {
      outcome = WorkOutcome::NoMemory;
    } catch (...) {
      outcome = WorkOutcome::Failed;
      error = std::current_exception();
    }
  }
  lock.lock();
  uint64_t held = 0;
  if (outcome == WorkOutcome::Done) {
    try {
      held = HeldBytes(index % slots_.size());
    } catch (...) {
      held = 0;
    }
  }
  if (started) {
    slot.outcome = outcome;
    slot.error = error;
  }
  slot.held = held;
  held_ += held;
  slot.state = State::Finished;
  --working_;
  takeWaits_.notify_all();  // only the caller waits there
}

void PipelineCore::WorkerLoop(unsigned worker) {
  try {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workWaits_.wait(lock, [&] { return stopping_ || alone_ || MayStart(); });
      if (stopping_ || alone_) break;
      RunNext(lock, worker);
    }
  } catch (...) {
    // Each item's work has its own boundary: only the lock itself could
    // fail here.  The caller then works on what is left.
  }
  std::lock_guard<std::mutex> lock(mutex_);
  --alive_;
  takeWaits_.notify_all();
}

bool PipelineCore::Take(Turn& turn) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (front_ >= count_) return false;
  Slot& slot = slots_[front_ % slots_.size()];
  for (;;) {
    if (stopping_) return false;
    if (slot.state == State::Finished) break;
    if (slot.state == State::Free && next_ == front_ && alive_ == 0) {
      RunNext(lock, threads());  // no worker: the caller works
      continue;
    }
    takeWaits_.wait(lock);
  }
  held_ -= slot.held;
  slot.held = 0;
  slot.state = State::Taken;
  turn.index = front_;
  turn.slot = front_ % slots_.size();
  turn.outcome = slot.outcome;
  turn.error = slot.error;
  workWaits_.notify_all();  // less is held ahead now
  return true;
}

void PipelineCore::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& slot = slots_[front_ % slots_.size()];
  if (slot.state != State::Taken) return;
  slot.state = State::Free;
  slot.error = nullptr;
  ++front_;
  workWaits_.notify_all();
}

bool PipelineCore::DropAheadLocked(std::unique_lock<std::mutex>& lock) {
  takeWaits_.wait(lock, [&] { return working_ == 0 || stopping_; });
  if (stopping_) return false;
  // Nothing works now: every item started ahead is dropped and starts again
  // later, and every free slot lets go of what it kept.
  for (size_t index = front_ + 1; index < next_; ++index) {
    Slot& ahead = slots_[index % slots_.size()];
    held_ -= ahead.held;
    ahead = Slot{};
  }
  if (next_ > front_ + 1) next_ = front_ + 1;
  for (size_t at = 0; at < slots_.size(); ++at) {
    if (slots_[at].state == State::Free) DropItem(at);
  }
  return true;
}

void PipelineCore::WorkAlone() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (front_ >= count_ || slots_[front_ % slots_.size()].state != State::Taken) return;
    holding_ = true;
    DropAheadLocked(lock);
    alone_ = true;
    holding_ = false;
    workWaits_.notify_all();
  }
  for (WorkerThread& worker : workers_) worker.Join();
  workers_.clear();
}

void PipelineCore::DropAhead() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (front_ >= count_ || slots_[front_ % slots_.size()].state != State::Taken) return;
  holding_ = true;
  DropAheadLocked(lock);
  holding_ = false;
  workWaits_.notify_all();
}

bool PipelineCore::Redo(Turn& turn, const std::function<void()>& whileAlone) {
  std::unique_lock<std::mutex> lock(mutex_);
  Slot& front = slots_[front_ % slots_.size()];
  if (front.state != State::Taken || turn.index != front_) return false;
  holding_ = true;
  if (!DropAheadLocked(lock)) {
    holding_ = false;
    return false;
  }
  if (whileAlone) {
    try {
      whileAlone();
    } catch (...) {
      // Only a chance to let go of memory: the item is worked anyway.
    }
  }
  // The item once more, here, while nothing else runs.
  next_ = front_;
  front.state = State::Free;
  RunNext(lock, threads());
  holding_ = false;
  front.state = State::Taken;
  front.held = 0;
  held_ = 0;
  turn.outcome = front.outcome;
  turn.error = front.error;
  workWaits_.notify_all();
  return true;
}

}  // namespace kaltex
