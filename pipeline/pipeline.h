// Ordered work over a list: the pipeline, whose items are started one at a
// time in list order, worked on by several threads at once and handed to
// the calling thread in list order; and the ordered output behind it, whose
// turns' lines are shown in list order while the writers store the turns'
// results, several at once.
//
// The pipeline:
//
//   start    under the pipeline's lock, one item at a time, in list order
//            (index 0, 1, 2, ...), on the thread that is about to work on it;
//   work     on a worker thread, several items at once, each its own;
//   take     on the calling thread, in list order, once the item's work has
//            ended; the item stays the caller's until it is released.
//
// How far work runs ahead is bounded: at most `items` items between their
// start and their release, and no item starts beyond the one the caller
// waits for while the finished items waiting to be taken hold `bytes` or
// more.  The item the caller waits for always starts.
//
// Whatever an item's work throws is recorded for that item (a std::bad_alloc
// as NoMemory, anything else as Failed) and never ends a thread or the
// program; the other items go on.  An item that ran out of memory while
// others were in flight can be worked once more alone (Redo), and fewer
// items run at once from then on (Narrow).  Stop (from any thread) or the
// end of the pipeline's life starts nothing more and waits only for the
// work in flight.
//
// Without worker threads (none asked for, or none to be had) the calling
// thread works on each item itself when it takes it: the same results in the
// same order.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kaltex {

enum class WorkOutcome {
  Done,      // the work returned
  NoMemory,  // it threw std::bad_alloc
  Failed,    // it threw something else
};

struct PipelineLimits {
  size_t items = 1;    // started and not yet released (at least 1)
  uint64_t bytes = 0;  // held by finished items not yet taken; 0: no bound
};

// The scheduling, apart from what an item is.
class PipelineCore {
 public:
  // What Take hands out: the item at index, in its slot.
  struct Turn {
    size_t index = 0;
    size_t slot = 0;
    WorkOutcome outcome = WorkOutcome::Done;
    std::exception_ptr error;  // what the work threw, when it did
    bool ok() const { return outcome == WorkOutcome::Done; }
  };

  // The worker threads that were started (0: the caller works).
  unsigned threads() const { return static_cast<unsigned>(workers_.size()); }
  // The bound on items in flight now.
  size_t itemsInFlight() const;
  // Halves the bound on items in flight (down to one at a time).
  void Narrow();
  // From now on the calling thread works alone: the work in flight ends, the
  // items started ahead are dropped (they start again later) and the worker
  // threads end, their stacks given back.  Only while an item is taken.
  void WorkAlone();
  // Starts nothing more; Take then hands out nothing.  Any thread.
  void Stop();

 protected:
  PipelineCore(size_t count, PipelineLimits limits);
  ~PipelineCore();
  // Starts the workers; called by the owner once its slots exist.
  void StartWorkers(unsigned threads);
  // Ends the workers (after the work in flight); the owner's destructor
  // calls it before its slots go.
  void EndWorkers();
  size_t slots() const { return slots_.size(); }

  // False when the list is done or the pipeline stopped.
  bool Take(Turn& turn);
  void Release();
  bool Redo(Turn& turn, const std::function<void()>& whileAlone);
  void DropAhead();

  // The hooks, given the item's slot.  Start runs under the lock; worker is
  // 0 .. threads()-1 for a worker thread, threads() for the calling thread.
  virtual void StartItem(size_t index, size_t slot) = 0;
  virtual void WorkItem(unsigned worker, size_t index, size_t slot) = 0;
  virtual uint64_t HeldBytes(size_t slot) const = 0;
  // Empties a slot: an item started ahead and dropped, or a free slot's
  // leftovers.
  virtual void DropItem(size_t slot) = 0;

 private:
  enum class State { Free, Working, Finished, Taken };
  struct Slot {
    State state = State::Free;
    WorkOutcome outcome = WorkOutcome::Done;
    std::exception_ptr error;
    uint64_t held = 0;
  };

  bool MayStart() const;
  // Starts the next item and works on it; the lock is held on entry and on
  // return, and released during the work.
  void RunNext(std::unique_lock<std::mutex>& lock, unsigned worker);
  void WorkerLoop(unsigned worker);
  // With the lock held and holding_ set: waits until no work runs, then
  // drops the items started ahead and empties the free slots.
  bool DropAheadLocked(std::unique_lock<std::mutex>& lock);

  const size_t count_;
  PipelineLimits limits_;
  std::vector<Slot> slots_;
  std::vector<WorkerThread> workers_;
  mutable std::mutex mutex_;
  std::condition_variable workWaits_;  // workers, for an item to start
  std::condition_variable takeWaits_;  // the caller, for its item
  size_t next_ = 0;      // the next index to start
  size_t front_ = 0;     // the first index not released
  size_t working_ = 0;   // items whose work runs now
  size_t alive_ = 0;     // worker threads still in their loop
  uint64_t held_ = 0;    // bytes of finished items not yet taken
  bool stopping_ = false;
  bool holding_ = false;  // Redo: nothing starts
  bool alone_ = false;    // WorkAlone: the workers end
};

// The pipeline over items of type Item, which live in slots made at the
// start (so that handing one over allocates nothing).  An item released by
// the caller stays in its slot as the caller left it, and the item that
// takes the slot next begins from it: buffers left there are used again.
template <class Item>
class OrderedPipeline final : public PipelineCore {
 public:
  struct Stages {
    // Under the lock, in list order; may be empty.
    std::function<void(size_t index, Item& item)> start;
    // Several at once; worker as for the hooks above.
    std::function<void(unsigned worker, size_t index, Item& item)> work;
    // Bytes a finished item holds, under the lock; may be empty (0).
    std::function<uint64_t(const Item& item)> held;
  };

  // count items, at most limits.items of them in flight, worked on by up to
  // threads worker threads (0: by the calling thread as it takes them).
  OrderedPipeline(size_t count, PipelineLimits limits, unsigned threads, Stages stages)
      : PipelineCore(count, limits), stages_(std::move(stages)) {
    items_.resize(slots());
    StartWorkers(threads);
  }
  ~OrderedPipeline() { EndWorkers(); }

  // The next item in list order once its work has ended, or false when the
  // list is done or the pipeline stopped.  The item is the caller's until
  // Release.
  bool Take(Turn& turn) { return PipelineCore::Take(turn); }
  Item& item(const Turn& turn) { return items_[turn.slot]; }
  // The taken item is done with; its slot may start the next.
  void Release() { PipelineCore::Release(); }
  // The taken item worked once more on the calling thread, alone, starting
  // from what the caller left in it: no other item is in flight, the ones
  // started ahead are dropped (their memory goes back; they start again
  // later) and every free slot is emptied.  whileAlone (may be empty) runs
  // first, while no work runs.  For an item that ran out of memory while
  // others held theirs.  False when the pipeline stopped.
  bool Redo(Turn& turn, const std::function<void()>& whileAlone = {}) {
    return PipelineCore::Redo(turn, whileAlone);
  }
  // The same without working on the taken item again: waits for the work in
  // flight and drops every item started ahead (they start again later).
  void DropAhead() { PipelineCore::DropAhead(); }

 private:
  void StartItem(size_t index, size_t slot) override {
    if (stages_.start) stages_.start(index, items_[slot]);
  }
  void WorkItem(unsigned worker, size_t index, size_t slot) override {
    stages_.work(worker, index, items_[slot]);
  }
  uint64_t HeldBytes(size_t slot) const override {
    return stages_.held ? stages_.held(items_[slot]) : 0;
  }
  void DropItem(size_t slot) override { items_[slot] = Item(); }

  Stages stages_;
  std::vector<Item> items_;
};

// ---------------------------------------------------------------------------
// The ordered output
//
// A turn's lines wait until every earlier turn's write has ended, so that a
// failed write is reported at its own turn.  Lines are printed by the
// calling thread with no lock held: a writer that ends never waits behind a
// slow terminal.  A write goes to a writer with its turn's number and comes
// back, with its result, into that turn; its buffer is then handed back to
// the caller for a later turn.
// ---------------------------------------------------------------------------

class TurnReport;

// What a turn hands to the writers: stored on a writer's thread, in two
// steps so that the writers flush many files to disk at once: Stage writes
// its bytes to its new files and adds them to files; once they are on disk
// (Replacement::FlushTogether), Finish puts them in place.  Finish alone
// (never staged, as without writers) does both and flushes its own files.
class OrderedWrite {
 public:
  virtual ~OrderedWrite() = default;
  // Writes its bytes and adds its new files to files (nothing by default:
  // Finish then does all).
  virtual void Stage(std::vector<Replacement*>& files) { (void)files; }
  // Stores it: Ok, or why it could not be stored.
  virtual Status Finish() = 0;
  // The file it stores, for the message when its writer runs out of memory.
  virtual const std::string& path() const = 0;
  // The bytes it holds while it waits.
  virtual uint64_t bytes() const = 0;
  // Its buffer, once it is over, for a later turn.
  virtual ByteBuffer TakeBuffer() = 0;
  // Reports its result in its turn, on the caller's thread: by default
  // report.Stored(result); a write may add lines of its own first.
  virtual void Report(TurnReport& report, const Status& result);
};

// Where the turns' lines and results go, in list order, on the caller's
// thread.
class TurnReport {
 public:
  virtual ~TurnReport() = default;
  // A line of progress, and one that reports a problem.
  virtual void Line(const std::string& text) = 0;
  virtual void Problem(const std::string& text) = 0;
  // A turn's write has ended: Ok, or why it failed.
  virtual void Stored(const Status& result) = 0;
};

class OrderedOutput {
 public:
  // writers 0: every write is stored at once, on the calling thread.
  OrderedOutput(TurnReport& report, unsigned writers);
  // Every write ended and every line out.
  ~OrderedOutput();
  OrderedOutput(const OrderedOutput&) = delete;
  OrderedOutput& operator=(const OrderedOutput&) = delete;

  // A new turn, at the end of the list.
  void Begin();
  // A line of progress of the current turn.
  void Line(const std::string& text);
  // A line of the current turn that reports a problem.
  void Problem(const std::string& text);
  // The message of a step that did not succeed (when it has one), as a
  // problem.
  void Show(const Status& status);
  // The current turn's write: stored now without writers, else by one;
  // waits while many bytes or writes are in flight.
  void Submit(std::unique_ptr<OrderedWrite> write);
  // The current turn is over.
  void End();
  // Every write ended and every line out: before a question, and at the end.
  void Drain();
  // The buffer of a write that was reported, for a later turn (empty when
  // there is none).
  ByteBuffer TakeBuffer();
  // Lets go of the buffers kept for later turns.
  void DropBuffers();
  // Halves the writes and bytes allowed in flight (one write always is).
  void Narrow();
  // Every write ended and every line out, and the writers ended, their
  // stacks given back: from now on each write is stored at once.
  void StoreAlone();

 private:
  struct TurnLine {
    bool problem;  // shown as a problem (standard error)
    std::string text;
  };
  struct TurnRecord {
    std::vector<TurnLine> lines;
    bool closed = false;   // nothing more comes
    bool writes = false;   // a write is stored at this turn
    bool done = false;     // its write has ended
    std::unique_ptr<OrderedWrite> write;  // back from the writer (or never sent)
    Status result;
  };
  struct QueuedWrite {
    uint64_t turn = 0;
    uint64_t bytes = 0;
    std::unique_ptr<OrderedWrite> write;
    Status result;
  };

  void Add(bool problem, const std::string& text);
  // Prints every line that may be printed; with all, waits for every write.
  void Flush(bool all);
  void WriterLoop();
  static Status FinishWrite(OrderedWrite& write);

  TurnReport& report_;
  std::vector<WorkerThread> writers_;
  std::mutex mutex_;
  std::condition_variable queueWaits_;  // writers, for a write
  std::condition_variable turnWaits_;   // the caller, for a write to end
  bool stopping_ = false;
  std::deque<TurnRecord> turns_;
  uint64_t firstTurn_ = 0;  // the number of turns_.front()
  uint64_t turnCount_ = 0;  // turns begun
  std::vector<QueuedWrite> queue_;  // room reserved for every write in flight
  std::vector<QueuedWrite> staged_;  // written, waiting for the flush
  std::vector<Replacement*> stagedFiles_;  // their new files
  std::vector<QueuedWrite> batch_;  // being flushed and put in place
  std::vector<Replacement*> batchFiles_;
  bool flushing_ = false;  // a writer flushes and puts staged writes in place
  size_t inFlight_ = 0;
  uint64_t inFlightBytes_ = 0;
  size_t mostInFlight_;
  uint64_t mostBytes_;
  std::vector<ByteBuffer> buffers_;  // the caller's only
};

}  // namespace kaltex
