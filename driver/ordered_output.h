// The lines of the images' turns, shown in list order, and the writers that
// store the turns' textures meanwhile, several at once.
//
// A turn's lines wait until every earlier turn's write has ended, so that a
// failed write is reported at its own image.  Lines are printed by the
// calling thread with no lock held: a writer that ends never waits behind a
// slow terminal.  A texture goes to a writer with its turn's number and comes
// back, with its result, into that turn; its levels' buffer is then handed
// back to the caller for the next image.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace kaltex {

class OrderedOutput {
 public:
  // writers 0: every texture is stored at once, on the calling thread.
  OrderedOutput(Reporter& reporter, unsigned writers);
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
  // The current turn's texture: stored now without writers, else by one;
  // waits while many bytes or writes are in flight.
  void Submit(std::unique_ptr<WalWrite> write);
  // The current turn is over.
  void End();
  // Every write ended and every line out: before a question, and at the end.
  void Drain();
  // The levels' buffer of a write that was reported, for the next image
  // (empty when there is none).
  ByteBuffer TakeBuffer();
  // Lets go of the buffers kept for the next images.
  void DropBuffers();
  // Halves the writes and bytes allowed in flight (one write always is).
  void Narrow();

 private:
  struct TurnLine {
    bool problem;  // shown as a problem (standard error)
    std::string text;
  };
  struct Turn {
    std::vector<TurnLine> lines;
    bool closed = false;   // nothing more comes
    bool writes = false;   // a texture is stored at this turn
    bool done = false;     // its write has ended
    std::unique_ptr<WalWrite> write;  // back from the writer (or never sent)
    Status result;
  };
  struct Job {
    uint64_t turn = 0;
    uint64_t bytes = 0;
    std::unique_ptr<WalWrite> write;
  };

  void Add(bool problem, const std::string& text);
  // Prints every line that may be printed; with all, waits for every write.
  void Flush(bool all);
  void WriterLoop();

  Reporter& reporter_;
  std::vector<WorkerThread> writers_;
  std::mutex mutex_;
  std::condition_variable queueWaits_;  // writers, for a texture
  std::condition_variable turnWaits_;   // the caller, for a write to end
  bool stopping_ = false;
  std::deque<Turn> turns_;
  uint64_t firstTurn_ = 0;  // the number of turns_.front()
  uint64_t turnCount_ = 0;  // turns begun
  std::vector<Job> queue_;  // room reserved for every write in flight
  size_t inFlight_ = 0;
  uint64_t inFlightBytes_ = 0;
  size_t mostInFlight_;
  uint64_t mostBytes_;
  std::vector<ByteBuffer> buffers_;  // the caller's only
};

}  // namespace kaltex
