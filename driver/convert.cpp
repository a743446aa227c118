// The conversion of every image of a job.
//
// Each image takes its turn in list order on the main thread: its messages,
// the overwrite question, the plan of its texture and the making of its
// temporary file all happen there, in that order, exactly as when images
// are converted one after another.  Two kinds of work move off that path:
//   - loading, checking and encoding an image into its four levels, done
//     ahead by the preparers (a bounded number of images at a time);
//   - storing a texture and flushing it to disk, done by the writers, several
//     at once.
// The lines of an image wait until every earlier image's write has ended, so
// that a failed write is reported at its own image; before a question is
// shown every pending write ends and its lines are out.  A texture is never
// written before its turn, so nothing after an unanswered question is.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/driver.h"

namespace kaltex {
namespace {

// Writers: flushing a file to disk is mostly waiting, and the disk takes
// several flushes at once far faster than one after another.
constexpr unsigned kWriters = 8;
// Images prepared ahead of their turn, per preparer, and the levels' bytes
// held ahead in all (one image is always allowed, whatever its size).
constexpr size_t kAheadPerPreparer = 4;
constexpr uint64_t kAheadBytes = 48ull << 20;
// Writes handed to the writers and not yet reported, and their bytes (one
// write is always allowed).
constexpr size_t kWritesInFlight = 16;
constexpr uint64_t kWriteBytes = 64ull << 20;
// Buffers larger than this are not kept for the next image.
constexpr size_t kKeptBufferBytes = 16u << 20;

// One image made ready ahead of its turn.
struct Prepared {
  Status intake;
  std::string target;
  int32_t width = 0;
  int32_t height = 0;
  ByteBuffer levels;
  bool encoded = false;   // levels hold the texture
  bool noMemory = false;  // memory ran out on the way
};

// The palette the images map through.  Without a table file the colours
// still go through a table: built in memory in a few milliseconds, it holds
// for every colour the very answer of the search and costs one memory load
// per texel instead of a search.  It is built while the first images load;
// encoding waits until it is there.  Without room for it, every colour is
// searched in the palette.
class MappingPalette {
 public:
  MappingPalette(const Job& job, unsigned threads) : palette_(&job.palette) {
    if (!job.palette.table.empty()) {
      ready_ = true;
      return;
    }
    own_ = job.palette;
    palette_ = &own_;
    if (threads > 1) {
      try {
        builder_ = StartWorkerThread([this, threads] { Build(threads); });
        return;
      } catch (const std::system_error&) {
      }
    }
    Build(1);
  }
  ~MappingPalette() {
    if (builder_.joinable()) builder_.join();
  }
  // The palette, once its table is there.
  const Palette& Ready() {
    std::unique_lock<std::mutex> lock(mutex_);
    built_.wait(lock, [&] { return ready_; });
    return *palette_;
  }

 private:
  void Build(unsigned threads) {
    try {
      own_.table.entries.resize(FULL_TABLE_SIZE);  // every entry is filled by the build
      BuildConversionTable(own_, FULL_TABLE_SIZE, own_.table.entries.data(), threads);
    } catch (const std::bad_alloc&) {
      own_.table = ConversionTable{};
      try {
        PreparePaletteSearch(own_);
      } catch (const std::bad_alloc&) {
        own_.search = PaletteSearch{};  // the plain rule then
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ready_ = true;
    built_.notify_all();
  }

  const Palette* palette_;
  Palette own_;
  std::thread builder_;
  std::mutex mutex_;
  std::condition_variable built_;
  bool ready_ = false;
};

// Loads, checks and encodes images; keeps its buffers from one image to the
// next so that memory is allocated only for a larger image than before.
class Preparer {
 public:
  Preparer(const Job& job, MappingPalette& palette) : job_(job), palette_(palette) {
    rules_.powerOfTwoOnly = job.options.noCheck;
  }

  void Prepare(size_t index, bool encode, ByteBuffer levels, Prepared& out) {
    out.levels = std::move(levels);
    try {
      out.intake = IntakeEntry(job_.images[index], rules_, image_, out.target, bytes_);
      if (!out.intake.ok()) return;
      out.width = image_.width;
      out.height = image_.height;
      if (encode) {
        out.encoded = EncodeWalLevels(image_, palette_.Ready(), job_.options.alphaThreshold,
                                      out.levels);
      }
    } catch (const std::bad_alloc&) {
      // Nothing of this image is kept; the memory goes back before the next.
      image_ = SourceImage{};
      bytes_ = ByteBuffer{};
      out.levels = ByteBuffer{};
      out.encoded = false;
      out.noMemory = true;
    }
    // A rare large image does not hold its memory for the rest of the run.
    if (image_.pixels.capacity() * sizeof(uint32_t) > kKeptBufferBytes) image_ = SourceImage{};
    if (bytes_.capacity() > kKeptBufferBytes) bytes_ = ByteBuffer{};
  }

 private:
  const Job& job_;
  MappingPalette& palette_;
  IntakeRules rules_;
  SourceImage image_;
  ByteBuffer bytes_;
};

// Whether an image's levels are worth encoding before its turn: with -SKip,
// a target that exists will not be written.  The turn decides anyway; an
// image that turns out to be needed after all is encoded then.
bool WorthEncoding(const Job& job, size_t index) {
  return !job.options.skip ||
         InspectTarget(OutputNameFor(job.images[index])) == TargetState::Absent;
}

// Images prepared ahead on worker threads, handed out in list order.
class PreparePool {
 public:
  PreparePool(const Job& job, MappingPalette& palette, unsigned threads)
      : job_(job), palette_(palette) {
    window_ = kAheadPerPreparer * threads;
    // Every slot is there from the start: handing over an image allocates
    // nothing, so no failed allocation can lose one.
    slots_.resize(window_);
    spare_.reserve(window_ + 1);
    for (unsigned i = 0; i < threads; ++i) {
      try {
        workers_.push_back(StartWorkerThread([this] { Work(); }));
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the others do the work
      }
    }
  }
  ~PreparePool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    workWaits_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  bool running() const { return !workers_.empty(); }

  // The image at index (the next in list order), once ready.
  Prepared Take(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[index % window_];
    turnWaits_.wait(lock, [&] { return slot.ready; });
    Prepared prepared = std::move(slot.prepared);
    slot.ready = false;
    heldBytes_ -= prepared.levels.capacity();
    taken_ = index + 1;
    if (MayStart()) workWaits_.notify_all();
    return prepared;
  }
  // A levels buffer back for reuse.
  void GiveBack(ByteBuffer levels) {
    if (levels.capacity() == 0 || levels.capacity() > kKeptBufferBytes) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (spare_.size() < window_ + 1) spare_.push_back(std::move(levels));
  }

 private:
  // The next index may be started: the one the turn waits for always, later
  // ones while little is held ahead.
  bool MayStart() const {
    if (next_ >= job_.images.size()) return false;
    return next_ == taken_ || (next_ < taken_ + window_ && heldBytes_ < kAheadBytes);
  }

  void Work() {
    Preparer preparer(job_, palette_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      workWaits_.wait(lock, [&] { return stopping_ || MayStart(); });
      if (stopping_) return;
      const size_t index = next_++;
      ByteBuffer levels;
      if (!spare_.empty()) {
        levels = std::move(spare_.back());
        spare_.pop_back();
      }
      lock.unlock();
      Prepared prepared;
      if (job_.unavailable.count(index) == 0) {
        preparer.Prepare(index, WorthEncoding(job_, index), std::move(levels), prepared);
      }
      lock.lock();
      heldBytes_ += prepared.levels.capacity();
      // Images in flight are fewer than the slots (see MayStart).
      Slot& slot = slots_[index % window_];
      slot.prepared = std::move(prepared);
      slot.ready = true;
      if (index == taken_) turnWaits_.notify_one();  // the image the turn waits for
    }
  }

  const Job& job_;
  MappingPalette& palette_;
  size_t window_ = 1;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable workWaits_;  // preparers, for an image to start
  std::condition_variable turnWaits_;  // the turn, for its image
  bool stopping_ = false;
  size_t next_ = 0;   // the next index to start
  size_t taken_ = 0;  // every index below was handed out
  uint64_t heldBytes_ = 0;
  struct Slot {
    Prepared prepared;
    bool ready = false;
  };
  std::vector<Slot> slots_;  // image i in slot i % window_
  std::vector<ByteBuffer> spare_;
};

// One image's part of the output: its lines, then the result of its write
// when it has one.
struct Turn {
  std::vector<std::string> lines;
  std::unique_ptr<WalWrite> write;  // null: nothing written at this turn
  bool closed = false;              // the turn is over: nothing more comes
  bool done = false;
  Status result;
};

// The turns whose lines are not all out yet, and the writers that finish
// their textures.  Everything here is called from the main thread but the
// writers' own loop.
class OrderedOutput {
 public:
  OrderedOutput(Reporter& reporter, unsigned writers, PreparePool* pool)
      : reporter_(reporter), pool_(pool) {
    queue_.reserve(kWritesInFlight);
    for (unsigned i = 0; i < writers; ++i) {
      try {
        writers_.push_back(StartWorkerThread([this] { Write(); }));
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~OrderedOutput() {
    Drain();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    queueWaits_.notify_all();
    for (std::thread& writer : writers_) writer.join();
  }

  // A new turn, at the end of the list.
  void Begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    turns_.emplace_back();
  }
  // The current turn is over.
  void End() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      turns_.back().closed = true;
    }
    Flush(false);
  }
  // A line of the current turn.
  void Line(const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      turns_.back().lines.push_back(text);
    }
    Flush(false);
  }
  void Show(const Status& status) {
    if (!status.message.empty()) Line(status.message);
  }
  // The current turn's texture: stored now without writers, else by one.
  void Submit(std::unique_ptr<WalWrite> write) {
    if (writers_.empty()) {
      Status result = write->Finish();
      std::lock_guard<std::mutex> lock(mutex_);
      Turn& turn = turns_.back();
      turn.write = std::move(write);
      turn.result = result;
      turn.done = true;
    } else {
      const uint64_t bytes = write->bytes();
      std::unique_lock<std::mutex> lock(mutex_);
      turnWaits_.wait(lock, [&] {
        return inFlight_ == 0 || (inFlight_ < kWritesInFlight && inFlightBytes_ + bytes <= kWriteBytes);
      });
      ++inFlight_;
      inFlightBytes_ += bytes;
      turns_.back().write = std::move(write);
      queue_.push_back(turns_.back().write.get());  // room reserved: cannot fail
      queueWaits_.notify_one();
    }
    Flush(false);
  }
  // Prints every line that may be printed; with all, waits for every write.
  void Flush(bool all) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!turns_.empty()) {
      Turn& turn = turns_.front();
      for (const std::string& line : turn.lines) reporter_.Line(line);
      turn.lines.clear();
      if (!turn.closed) return;
      if (turn.write && !turn.done) {
        if (!all) return;
        turnWaits_.wait(lock, [&] { return turn.done; });
      }
      if (turn.write) Report(turn);
      turns_.pop_front();
    }
  }
  // Every write ended and every line out: before a question, and at the end.
  void Drain() { Flush(true); }

 private:
  void Report(Turn& turn) {
    if (turn.result.ok()) {
      reporter_.TextureWritten();
    } else {
      reporter_.Fail(Step::Image, turn.result);
    }
    if (pool_ != nullptr) pool_->GiveBack(turn.write->TakeLevels());
    turn.write.reset();
  }

  void Write() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      queueWaits_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      WalWrite* write = queue_.back();
      queue_.pop_back();
      lock.unlock();
      Status result = write->Finish();
      lock.lock();
      inFlightBytes_ -= write->bytes();
      for (Turn& turn : turns_) {
        if (turn.write.get() == write) {
          turn.result = result;
          turn.done = true;
          break;
        }
      }
      --inFlight_;
      turnWaits_.notify_one();  // only the turn waits here
    }
  }

  Reporter& reporter_;
  PreparePool* pool_;
  std::vector<std::thread> writers_;
  std::mutex mutex_;
  std::condition_variable queueWaits_;  // writers, for a texture
  std::condition_variable turnWaits_;   // the turn, for a write to end
  bool stopping_ = false;
  std::deque<Turn> turns_;
  std::vector<WalWrite*> queue_;  // in no order: each write reports to its own turn
  size_t inFlight_ = 0;
  uint64_t inFlightBytes_ = 0;
};

// The turns of the images, in list order.
class Conversion {
 public:
  Conversion(const Job& job, OverwritePolicy& policy, Reporter& reporter, unsigned threads)
      : job_(job), policy_(policy), reporter_(reporter), palette_(job, threads),
        atTurn_(job, palette_) {
    if (threads > 1) pool_.reset(new PreparePool(job, palette_, threads));
    if (pool_ && !pool_->running()) pool_.reset();
    output_.reset(new OrderedOutput(reporter, pool_ ? kWriters : 0, pool_.get()));
  }

  void Run() {
    for (size_t index = 0; index < job_.images.size(); ++index) {
      output_->Begin();
      Prepared prepared = Take(index);
      try {
        TakeTurn(index, prepared);
      } catch (const std::bad_alloc&) {
        // Nothing was written (an unfinished texture is abandoned).
        output_->Show(ReadFailure(job_.images[index], Reason::NoMemory));
        NotConverted(Reason::NoMemory);
      }
      output_->End();
      if (pool_) pool_->GiveBack(std::move(prepared.levels));
    }
    output_->Drain();
  }

 private:
  Prepared Take(size_t index) {
    if (pool_) return pool_->Take(index);
    Prepared prepared;
    if (job_.unavailable.count(index) == 0) {
      atTurn_.Prepare(index, WorthEncoding(job_, index), ByteBuffer{}, prepared);
    }
    return prepared;
  }

  void NotConverted(Reason reason) { reporter_.Count(Step::Image, reason); }

  void TakeTurn(size_t index, Prepared& prepared) {
    const std::string& entry = job_.images[index];
    auto unavailable = job_.unavailable.find(index);
    if (unavailable != job_.unavailable.end()) {
      output_->Line(unavailable->second);
      NotConverted(Reason::NotFound);
      return;
    }
    // x.png and x.tga both make x.wal: the first in list order keeps it.
    if (targets_.count(OutputNameFor(entry)) != 0) {
      output_->Show(Refusal(entry, Reason::SameTarget));
      NotConverted(Reason::SameTarget);
      return;
    }
    if (prepared.noMemory && pool_) {
      // Memory ran out while other images were in flight: once more, alone.
      Prepared again;
      atTurn_.Prepare(index, WorthEncoding(job_, index), ByteBuffer{}, again);
      prepared = std::move(again);
    }
    if (prepared.noMemory) {
      output_->Show(ReadFailure(entry, Reason::NoMemory));
      NotConverted(Reason::NoMemory);
      return;
    }
    if (!prepared.intake.ok()) {
      output_->Show(prepared.intake);
      NotConverted(prepared.intake.reason);
      return;
    }
    targets_.insert(prepared.target);
    if (!policy_.Confirm(prepared.target, [this] { output_->Drain(); })) return;
    WriteTexture(index, prepared);
  }

  void WriteTexture(size_t index, Prepared& prepared) {
    WalPlan plan;
    Status status = PlanWalTexture(prepared.width, prepared.height, prepared.target, plan);
    if (!status.ok()) {
      output_->Show(status);
      NotConverted(status.reason);
      return;
    }
    output_->Line("Writing " + plan.path + "...");
    if (!plan.header.nextName.empty()) output_->Line("Next frame: " + plan.header.nextName);
    if (!prepared.encoded) {
      // Not encoded ahead (or memory ran out then): encoded now.
      Prepared now;
      atTurn_.Prepare(index, true, std::move(prepared.levels), now);
      if (now.noMemory) throw std::bad_alloc();
      if (!now.intake.ok() || !now.encoded || now.width != prepared.width ||
          now.height != prepared.height) {
        const Status failed = !now.intake.ok() ? now.intake
                              : WriteFailure(plan.path, Reason::WriteFailed,
                                             "the image changed while it was read");
        output_->Show(failed);
        NotConverted(failed.reason);
        return;
      }
      prepared.levels = std::move(now.levels);
    }
    output_->Submit(std::unique_ptr<WalWrite>(new WalWrite(plan, std::move(prepared.levels))));
  }

  const Job& job_;
  OverwritePolicy& policy_;
  Reporter& reporter_;
  MappingPalette palette_;
  Preparer atTurn_;
  std::unique_ptr<PreparePool> pool_;
  std::unique_ptr<OrderedOutput> output_;
  std::set<std::string> targets_;
};

}  // namespace

unsigned ConversionThreads(const Options& options) {
  constexpr unsigned kMostThreads = 64;
  const unsigned wanted = options.jobs == 0 ? ProcessorCount() : options.jobs;
  return wanted < kMostThreads ? wanted : kMostThreads;
}

void Convert(const Job& job, OverwritePolicy& policy, Reporter& reporter) {
  KeepFreedMemory();
  Conversion conversion(job, policy, reporter, ConversionThreads(job.options));
  conversion.Run();
}

}  // namespace kaltex
