// The turns' lines in list order and the writers behind them.
#include "pipeline/pipeline.h"

#include <algorithm>
#include <new>
#include <utility>

namespace kaltex {
namespace {

// Writes handed to the writers and not yet ended, and their bytes (one write
// is always allowed).
constexpr size_t kWritesInFlight = 64;
// New files a write usually makes (a texture and its picture, a PNG and its
// sidecar); room is kept for that many each.
constexpr size_t kFilesPerWrite = 2;
constexpr uint64_t kWriteBytes = 16ull << 20;
// Buffers kept for later turns.
constexpr size_t kKeptBuffers = 4;

}  // namespace

OrderedOutput::OrderedOutput(TurnReport& report, unsigned writers)
    : report_(report), mostInFlight_(kWritesInFlight),
      // Under a limit on the address space, at most a quarter of what is left.
      mostBytes_(std::min<uint64_t>(kWriteBytes, AddressSpaceLeft() / 4)) {
  buffers_.reserve(kKeptBuffers);
  if (writers == 0) return;
  try {
    queue_.reserve(kWritesInFlight);
    staged_.reserve(kWritesInFlight);
    batch_.reserve(kWritesInFlight);
    stagedFiles_.reserve(kFilesPerWrite * kWritesInFlight);
    batchFiles_.reserve(kFilesPerWrite * kWritesInFlight);
    writers_.reserve(writers);
  } catch (const std::bad_alloc&) {
    return;  // the calling thread stores every write itself
  }
  for (unsigned i = 0; i < writers; ++i) {
    writers_.emplace_back();
    if (!writers_.back().Start([this] { WriterLoop(); })) {
      writers_.pop_back();
      break;  // no more threads to be had: the others do the work
    }
  }
}

OrderedOutput::~OrderedOutput() {
  try {
    Drain();
  } catch (const std::bad_alloc&) {
    // Lines that cannot be printed are lost; every write still ends below.
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queueWaits_.notify_all();
  for (WorkerThread& writer : writers_) writer.Join();
}

void OrderedOutput::Begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  turns_.emplace_back();
  ++turnCount_;
}

void OrderedOutput::Line(const std::string& text) { Add(false, text); }

void OrderedOutput::Problem(const std::string& text) { Add(true, text); }

void OrderedOutput::Add(bool problem, const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    turns_.back().lines.push_back({problem, text});
  }
  Flush(false);
}

void OrderedOutput::Show(const Status& status) {
  if (!status.message.empty()) Problem(status.message);
}

void OrderedOutput::End() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    turns_.back().closed = true;
  }
  Flush(false);
}

void OrderedOutput::Submit(std::unique_ptr<OrderedWrite> write) {
  if (writers_.empty()) {
    Status result = write->Finish();
    std::lock_guard<std::mutex> lock(mutex_);
    TurnRecord& turn = turns_.back();
    turn.writes = true;
    turn.done = true;
    turn.write = std::move(write);
    turn.result = std::move(result);
  } else {
    QueuedWrite job;
    job.turn = turnCount_ - 1;
    job.bytes = write->bytes();
    job.write = std::move(write);
    std::unique_lock<std::mutex> lock(mutex_);
    turnWaits_.wait(lock, [&] {
      return inFlight_ == 0 ||
             (inFlight_ < mostInFlight_ && inFlightBytes_ + job.bytes <= mostBytes_);
    });
    ++inFlight_;
    inFlightBytes_ += job.bytes;
    turns_.back().writes = true;
    queue_.push_back(std::move(job));  // room reserved: cannot fail
    queueWaits_.notify_one();
  }
  Flush(false);
}

void OrderedOutput::Drain() { Flush(true); }

void OrderedOutput::Flush(bool all) {
  for (;;) {
    // One turn at a time: its lines (and its write's result, once the turn
    // is over) are moved out under the lock and printed after it.
    std::vector<TurnLine> lines;
    bool over = false;
    TurnRecord finished;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (turns_.empty()) return;
      TurnRecord& turn = turns_.front();
      lines.swap(turn.lines);
      if (lines.empty() && all && turn.closed && turn.writes) {
        turnWaits_.wait(lock, [&] { return turn.done; });
      }
      if (turn.closed && (!turn.writes || turn.done)) {
        finished = std::move(turn);
        turns_.pop_front();
        ++firstTurn_;
        over = true;
      } else if (lines.empty()) {
        return;  // the front turn goes on, or its write has not ended
      }
    }
    for (const TurnLine& line : lines) {
      if (line.problem) {
        report_.Problem(line.text);
      } else {
        report_.Line(line.text);
      }
    }
    if (!over || !finished.writes) continue;
    if (finished.write) {
      finished.write->Report(report_, finished.result);
    } else {
      report_.Stored(finished.result);
    }
    if (finished.write) {
      ByteBuffer buffer = finished.write->TakeBuffer();
      if (buffer.capacity() > 0 && buffer.capacity() <= KEPT_BUFFER_BYTES &&
          buffers_.size() < kKeptBuffers) {
        buffers_.push_back(std::move(buffer));  // room reserved: cannot fail
      }
    }
  }
}

void OrderedWrite::Report(TurnReport& report, const Status& result) { report.Stored(result); }

ByteBuffer OrderedOutput::TakeBuffer() {
  ByteBuffer buffer;
  if (!buffers_.empty()) {
    buffer = std::move(buffers_.back());
    buffers_.pop_back();
  }
  return buffer;
}

void OrderedOutput::DropBuffers() {
  for (ByteBuffer& buffer : buffers_) ByteBuffer().swap(buffer);
  buffers_.clear();
}

void OrderedOutput::StoreAlone() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;  // the queue is empty: every writer ends
  }
  queueWaits_.notify_all();
  for (WorkerThread& writer : writers_) writer.Join();
  writers_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
}

void OrderedOutput::Narrow() {
  std::lock_guard<std::mutex> lock(mutex_);
  mostInFlight_ = mostInFlight_ > 1 ? mostInFlight_ / 2 : 1;
  mostBytes_ /= 2;
}

// Each writer stages the writes it takes (their bytes into their new
// files); one writer at a time then flushes every staged write's files to
// disk at once and puts them in place: the writes staged while a flush runs
// go together in the next.  A write is reported only once its files are on
// disk and in place.
void OrderedOutput::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queueWaits_.wait(lock, [&] {
      return stopping_ || !queue_.empty() || (!flushing_ && !staged_.empty());
    });
    if (!queue_.empty()) {
      QueuedWrite job = std::move(queue_.front());
      queue_.erase(queue_.begin());
      lock.unlock();
      std::vector<Replacement*> files;
      try {
        job.write->Stage(files);
      } catch (...) {
        files.clear();  // Finish says what went wrong
      }
      lock.lock();
      staged_.push_back(std::move(job));  // room reserved: cannot fail
      // Without room in the flush, a file is flushed by its own commit.
      for (Replacement* file : files) {
        if (stagedFiles_.size() < stagedFiles_.capacity()) stagedFiles_.push_back(file);
      }
    } else if (flushing_ || staged_.empty()) {
      if (stopping_) return;  // what is staged, the flushing writer puts in place
      continue;
    }
    if (flushing_) continue;
    // This writer flushes whatever is staged, then what was staged meanwhile.
    flushing_ = true;
    while (!staged_.empty()) {
      batch_.swap(staged_);
      batchFiles_.swap(stagedFiles_);
      lock.unlock();
      Replacement::FlushTogether(batchFiles_);
      for (QueuedWrite& job : batch_) job.result = FinishWrite(*job.write);
      lock.lock();
      for (QueuedWrite& job : batch_) {
        TurnRecord& turn = turns_[job.turn - firstTurn_];  // a turn stays until its write has ended
        turn.write = std::move(job.write);
        turn.result = std::move(job.result);
        turn.done = true;
        --inFlight_;
        inFlightBytes_ -= job.bytes;
      }
      batch_.clear();  // the room stays
      batchFiles_.clear();
      turnWaits_.notify_one();  // only the caller waits there
    }
    flushing_ = false;
    queueWaits_.notify_all();
  }
}

Status OrderedOutput::FinishWrite(OrderedWrite& write) {
  try {
    return write.Finish();
  } catch (...) {
    // The write is abandoned; its temporary file goes with it.
    try {
      return WriteFailure(write.path(), Reason::WriteFailed, ReasonText(Reason::NoMemory));
    } catch (...) {
      return Status::Fail(Reason::WriteFailed, std::string());
    }
  }
}

}  // namespace kaltex
