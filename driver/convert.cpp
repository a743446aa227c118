// The conversion of every image of a job: what happens to one image.
//
// Each image takes its turn in list order on the main thread: its messages,
// the overwrite question, the plan of its texture and the making of its
// temporary file all happen there, in that order, exactly as when images
// are converted one after another.  Two kinds of work move off that path:
//   - loading, checking and encoding an image into its four levels, done
//     ahead on worker threads by an ordered pipeline (a bounded number of
//     images at a time);
//   - storing a texture and flushing it to disk, done by the writers of the
//     ordered output, several at once.
// The lines of an image wait until every earlier image's write has ended, so
// that a failed write is reported at its own image; before a question is
// shown every pending write ends and its lines are out.  A texture is never
// written before its turn, so nothing after an unanswered question is.
//
// When memory runs short the run goes on with fewer images in flight: an
// image that ran out of memory while others were in flight is prepared once
// more alone, with every write ended and every kept buffer let go, and from
// then on half as many images are prepared at once (down to one).  Only an
// image that does not fit even then is refused.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "job.h"
#include "intake/intake.h"
#include "pipeline/pipeline.h"
#include "wal/wal.h"

namespace kaltex {
namespace {

// Writers: flushing a file to disk is mostly waiting, and the disk takes
// several flushes at once far faster than one after another.
constexpr unsigned kWriters = 8;
// Images prepared ahead of their turn, per preparer, and the levels' bytes
// held ahead in all (the image the turn waits for is always prepared).
constexpr size_t kAheadPerPreparer = 4;
constexpr uint64_t kAheadBytes = 48ull << 20;
// The largest side the level editors load (TrenchBroom refuses larger
// textures).
constexpr uint32_t EDITOR_MOST_SIDE = 8192;

// One image made ready ahead of its turn.  Its slot keeps the levels'
// buffer from one image to the next.
struct Prepared {
  Status intake;
  FileIdentity read;  // the image file as it was when it was read
  int32_t width = 0;
  int32_t height = 0;
  ByteBuffer levels;
  // With -TrueColor under -Output, the picture that goes beside the
  // texture: the file's own bytes when later engines load its format, else
  // a PNG of the image.
  ByteBuffer picture;
  const char* replacementExtension = "";  // of the image's format (SourceImage)
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  // Without -SetAlpha: the image had fully transparent pixels, made opaque.
  bool transparent = false;
  bool encoded = false;     // levels hold the texture
  bool mustEncode = false;  // set at the turn: encode whatever the target
};

// How the images' colours are mapped: through the table file when there is
// one; otherwise through the cell search, which builds nothing ahead, until
// the texels mapped pay for a whole table.  The table is then built on the
// threads, in the background while images go on through the cell search,
// and the images after it map through the table; an image that pays for a
// table alone waits for it.  Every way gives the very same indices, so
// which images went which way never shows in a texture.
class RunMapping {
 public:
  RunMapping(const Job& job, unsigned threads) : palette_(job.palette) {
    images_ = ImagesToConvert(job);
    needs_.threads = threads;
    needs_.transparentIndex = job.options.alphaThreshold > 0;
    needs_.table = job.table;
    tableOpen_ = !needs_.table;
    current_ = std::make_shared<const ColorMapping>(ChooseColorMapping(palette_, needs_));
  }
  ~RunMapping() { builder_.Join(); }
  // The mapping for the next image, whose texture has texels texels in all
  // its levels: it stays the caller's while the caller encodes.
  std::shared_ptr<const ColorMapping> For(uint64_t texels) {
    std::unique_lock<std::mutex> lock(mutex_);
    seen_ += texels;
    ++started_;
    const bool paysAlone = texels >= WHOLE_TABLE_TEXELS;
    if (tableOpen_ && !building_ && !tableBuilt_ &&
        (paysAlone || (seen_ >= WHOLE_TABLE_TEXELS && started_ < images_))) {
      building_ = true;
      if (needs_.threads <= 1 || !builder_.Start([this] { Build(); })) {
        lock.unlock();
        Build();
        lock.lock();
      }
    }
    if (paysAlone) built_.wait(lock, [&] { return !building_; });
    return current_;
  }
  // Whether it holds what was made here (a table, cell search or lists, and
  // not a table file's).
  bool OwnTable() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_->holdsBuiltTables();
  }
  MappingKind Kind() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_->kind();
  }
  // Gives the memory of what was made here back: from now on colours are
  // searched in the palette with lighter means, with the very same answers,
  // and no table is built any more.  Only while no image is encoded.
  void DropTable() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tableOpen_ = false;
    }
    builder_.Join();  // a table still being built is thrown away, its stack too
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_->holdsBuiltTables()) {
      current_ = std::make_shared<const ColorMapping>(current_->WithoutBuiltTables());
    }
  }

 private:
  void Build() noexcept {
    MappingNeeds needs = needs_;
    needs.texels = WHOLE_TABLE_TEXELS;
    std::shared_ptr<const ColorMapping> made;
    try {
      made = std::make_shared<const ColorMapping>(ChooseColorMapping(palette_, needs));
    } catch (const std::bad_alloc&) {
      // No room for the mapping's record: the cell search goes on.
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (made && tableOpen_) current_ = std::move(made);
    building_ = false;
    tableBuilt_ = true;
    built_.notify_all();
  }

  const Palette& palette_;
  MappingNeeds needs_;
  size_t images_ = 0;
  std::shared_ptr<const ColorMapping> current_;
  WorkerThread builder_;
  std::mutex mutex_;
  std::condition_variable built_;
  uint64_t seen_ = 0;     // texels handed out so far
  size_t started_ = 0;    // images handed out so far
  bool tableOpen_ = true;  // a table may still be built
  bool building_ = false;
  bool tableBuilt_ = false;
};

// Loads, checks and encodes images; keeps its buffers from one image to the
// next so that memory is allocated only for a larger image than before.
class Preparer {
 public:
  // Each image's levels are encoded with up to encodeThreads threads.
  Preparer(const Job& job, RunMapping& mapping, unsigned encodeThreads)
      : job_(job), mapping_(mapping), encodeThreads_(encodeThreads) {
    rules_.powerOfTwoOnly = job.options.noCheck;
    rules_.shrink = job.options.shrink;
    rules_.keepFile = WritesPictures(job.options);
  }

  // The image at index into out, whose levels' buffer is used again.  Throws
  // std::bad_alloc when memory runs out, after letting go of what it kept.
  void Prepare(size_t index, bool encode, Prepared& out) {
    ByteBuffer levels = std::move(out.levels);
    ByteBuffer picture = std::move(out.picture);
    out = Prepared{};
    out.levels = std::move(levels);
    out.picture = std::move(picture);
    try {
      out.intake = IntakeEntry(job_.entries[index].source, rules_, image_, bytes_, &out.read);
      if (out.intake.ok()) {
        // The texture's size: 1/shrink the image's.
        const int32_t shrink = int32_t(job_.options.shrink);
        out.width = image_.width / shrink;
        out.height = image_.height / shrink;
        out.imageWidth = image_.width;
        out.imageHeight = image_.height;
        out.replacementExtension = image_.replacementExtension;
        if (job_.options.alphaThreshold == 0) {
          out.transparent = std::any_of(image_.pixels.begin(), image_.pixels.end(),
                                        [](uint32_t color) { return (color >> 24) == 0; });
        }
        if (encode) {
          // One byte a texel: the levels' bytes are the texels mapped.
          const std::shared_ptr<const ColorMapping> mapping =
              mapping_.For(WalLevelsBytes(out.width, out.height));
          out.encoded = EncodeWalLevels(image_, *mapping, job_.options.alphaThreshold,
                                        out.levels, encodeThreads_, job_.options.shrink);
          if (rules_.keepFile) MakePicture(out);
        }
      }
      if (rules_.keepFile) bytes_.clear();
    } catch (const std::bad_alloc&) {
      // Nothing of this image is kept; the memory goes back before the next.
      Forget();
      out.levels = ByteBuffer{};
      out.picture = ByteBuffer{};
      throw;
    }
    // A rare large image does not hold its memory for the rest of the run.
    if (image_.pixels.capacity() * sizeof(uint32_t) > KEPT_BUFFER_BYTES) image_ = SourceImage{};
    if (bytes_.capacity() > KEPT_BUFFER_BYTES) bytes_ = ByteBuffer{};
  }
  // The picture beside the texture: the file as it was read, byte for byte,
  // when engines load its format; else a PNG of its pixels (with their
  // alpha when any is not opaque).
  void MakePicture(Prepared& out) {
    if (*image_.replacementExtension != '\0') {
      out.picture.swap(bytes_);
      bytes_.clear();
      return;
    }
    const uint32_t* pixels = image_.pixels.data();
    const size_t count = image_.pixels.size();
    const bool withAlpha =
        std::any_of(pixels, pixels + count, [](uint32_t color) { return (color >> 24) != 0xFF; });
    std::vector<uint8_t> png;
    // The library could not make the image: only memory can run short there.
    if (!EncodePng(image_.width, image_.height, pixels, withAlpha, png)) throw std::bad_alloc();
    out.picture.assign(png.begin(), png.end());
  }
  // Lets go of the buffers kept for the next image.
  void Forget() {
    image_ = SourceImage{};
    bytes_ = ByteBuffer{};
  }

 private:
  const Job& job_;
  RunMapping& mapping_;
  unsigned encodeThreads_;
  IntakeRules rules_;
  SourceImage image_;
  ByteBuffer bytes_;
};

// Whether an image's levels are worth encoding before its turn: with -SKip,
// a target that exists will not be written.  The turn decides anyway; an
// image that turns out to be needed after all is encoded then.
bool WorthEncoding(const Job& job, size_t index) {
  return !job.options.skip || InspectTarget(job.entries[index].target) == TargetState::Absent;
}

using ImagePipeline = OrderedPipeline<Prepared>;

// A texture as the ordered output's writers store it.
class TextureWrite final : public OrderedWrite {
 public:
  TextureWrite(const WalPlan& plan, ByteBuffer levels, ByteBuffer picture)
      : write_(plan, std::move(levels), std::move(picture)) {}
  void Stage(std::vector<Replacement*>& files) override { write_.Stage(files); }
  Status Finish() override { return write_.Finish(); }
  const std::string& path() const override { return write_.path(); }
  uint64_t bytes() const override { return write_.bytes(); }
  ByteBuffer TakeBuffer() override { return write_.TakeLevels(); }

 private:
  WalWrite write_;
};

// The turns of the images, in list order.
class Conversion {
 public:
  Conversion(const Job& job, OverwritePolicy& policy, Reporter& reporter, unsigned threads)
      : job_(job), policy_(policy), reporter_(reporter), turns_(reporter), mapping_(job, threads) {
    const unsigned workers = threads > 1 ? threads : 0;
    preparers_.reserve(workers + 1);  // one per worker and one for the turn
    // Fewer images than processors (one image has no workers): the idle
    // processors help encode each image's rows.
    const unsigned processors = ConversionThreads(job.options);
    const unsigned encodeThreads = workers == 0 ? processors : std::max(1u, processors / workers);
    for (unsigned i = 0; i <= workers; ++i) preparers_.emplace_back(job, mapping_, encodeThreads);
    ImagePipeline::Stages stages;
    stages.work = [this](unsigned worker, size_t index, Prepared& image) {
      Prepare(worker, index, image);
    };
    stages.held = [](const Prepared& image) -> uint64_t {
      return image.levels.capacity() + image.picture.capacity();
    };
    // Under a limit on the address space, at most a quarter of what is left
    // is held by images prepared ahead.
    const uint64_t aheadBytes = std::min<uint64_t>(kAheadBytes, AddressSpaceLeft() / 4);
    pipeline_.reset(new ImagePipeline(
        job.entries.size(), PipelineLimits{kAheadPerPreparer * workers + 1, aheadBytes}, workers,
        std::move(stages)));
    // No more writers than textures.
    const unsigned writers =
        static_cast<unsigned>(std::min<size_t>(kWriters, ImagesToConvert(job)));
    output_.reset(new OrderedOutput(turns_, pipeline_->threads() > 0 ? writers : 0));
  }

  void Run() {
    ImagePipeline::Turn turn;
    for (size_t index = 0; index < job_.entries.size(); ++index) {
      output_->Begin();
      if (!pipeline_->Take(turn)) break;
      Prepared& image = pipeline_->item(turn);
      try {
        TakeTurn(turn, image);
      } catch (const std::bad_alloc&) {
        // Nothing was written (an unfinished texture is abandoned).  Fewer
        // images at once from now on, and the memory of those ahead back.
        ShedLoad();
        output_->Show(ReadFailure(job_.entries[index].source, Reason::NoMemory));
        NotConverted(Reason::NoMemory);
      }
      output_->End();
      // The buffer of a texture written earlier goes back into this slot
      // for a later image.
      if (image.levels.capacity() == 0 || image.levels.capacity() > KEPT_BUFFER_BYTES) {
        image.levels = output_->TakeBuffer();
      }
      pipeline_->Release();
    }
    output_->Drain();
    // What a user may not have meant, before the report line.
    if (madeOpaque_ > 0) {
      reporter_.Problem(std::to_string(madeOpaque_) +
                        " image(s) with transparent pixels made opaque: give -SetAlpha 128 to keep holes");
    }
    if (keptUnasked_ > 0) {
      reporter_.Problem(std::to_string(keptUnasked_) +
                        " texture(s) kept unasked: in scripts give -Replace, -SKip or -Update");
    }
  }

 private:
  void NotConverted(Reason reason) { reporter_.Count(Step::Image, reason); }

  // An image's work, on a worker (or on the turn's thread).
  void Prepare(unsigned worker, size_t index, Prepared& image) {
    // With -Update, a texture that is up to date is neither read nor written.
    const Entry& entry = job_.entries[index];
    if (!entry.refusal.ok() || entry.upToDate) return;
    const bool encode = image.mustEncode || WorthEncoding(job_, index);
    preparers_[worker].Prepare(index, encode, image);
  }

  // Fewer images in flight from now on; the ones prepared ahead let go of
  // their memory (they are prepared again in their turn).
  void ShedLoad() {
    pipeline_->Narrow();
    output_->Narrow();
    pipeline_->DropAhead();
    output_->DropBuffers();
  }

  // The image once more, alone: every write ended, every kept buffer let go
  // (and with withoutTable the table built in memory too).
  void PrepareAlone(ImagePipeline::Turn& turn, bool withoutTable) {
    output_->Drain();
    output_->DropBuffers();
    pipeline_->Redo(turn, [this, withoutTable] {
      for (Preparer& preparer : preparers_) preparer.Forget();
      if (withoutTable) mapping_.DropTable();
    });
  }

  // Whether the image's preparation ran out of memory: the work threw, or
  // the image's reader could not have the room for its picture.
  static bool ShortOfMemory(const ImagePipeline::Turn& turn, const Prepared& image) {
    return turn.outcome == WorkOutcome::NoMemory ||
           (turn.ok() && image.intake.reason == Reason::NoMemory);
  }

  void TakeTurn(ImagePipeline::Turn& turn, Prepared& image) {
    const Entry& entry = job_.entries[turn.index];
    if (!entry.refusal.ok()) {
      output_->Show(entry.refusal);
      NotConverted(entry.refusal.reason);
      return;
    }
    // x.png and x.tga both make x.wal: the first in list order keeps it.
    if (targets_.count(entry.target) != 0) {
      output_->Show(Refusal(entry.source, Reason::SameTarget));
      NotConverted(Reason::SameTarget);
      return;
    }
    if (entry.upToDate) {
      targets_.insert(entry.target);
      reporter_.TextureUpToDate();
      return;
    }
    // Each file whose time cannot be trusted is named once, at the first
    // texture it makes written.
    for (const std::string& path : entry.untrusted) {
      if (untrustedShown_.insert(path).second) {
        output_->Problem(path + ": modified in the future, not trusted!");
      }
    }
    if (ShortOfMemory(turn, image)) {
      // Memory ran out: fewer images at once from now on, and this one once
      // more, alone; then, if need be, with lighter colour mappings than the
      // one built in memory (the same colours) down to the search lists,
      // and then with no other thread left, down to the rule, which holds
      // nothing: less at once, never other results.
      pipeline_->Narrow();
      output_->Narrow();
      PrepareAlone(turn, false);
      while (ShortOfMemory(turn, image) && mapping_.OwnTable() &&
             mapping_.Kind() != MappingKind::SearchLists) {
        PrepareAlone(turn, true);
      }
      if (ShortOfMemory(turn, image)) {
        output_->StoreAlone();
        pipeline_->WorkAlone();
        PrepareAlone(turn, false);
        while (ShortOfMemory(turn, image) && mapping_.OwnTable()) PrepareAlone(turn, true);
      }
    }
    if (!turn.ok()) {
      output_->Show(ReadFailure(entry.source, Reason::NoMemory));
      NotConverted(Reason::NoMemory);
      return;
    }
    if (!image.intake.ok()) {
      output_->Show(image.intake);
      NotConverted(image.intake.reason);
      return;
    }
    targets_.insert(entry.target);
    // A texture and its picture are replaced, kept and asked about as one.
    const std::string picture = PictureFor(job_.options, entry.target, image.replacementExtension);
    std::vector<std::string> paths{entry.target};
    if (!picture.empty()) paths.push_back(picture);
    if (!policy_.Confirm(paths, [this] { output_->Drain(); })) {
      if (policy_.KeptUnasked()) ++keptUnasked_;
      return;
    }
    WriteTexture(turn, image, picture);
  }

  // The surface properties of the image's sidecar, when it has one, over
  // those of the plan, with the fingerprint of its bytes and its warnings.
  // False, after its message, when the sidecar cannot be read or is not
  // valid: the texture is then not written.
  bool ApplySidecar(const Entry& entry, WalPlan& plan, SurfaceOverrides& overrides) {
    overrides = SurfaceOverrides{};
    if (entry.sidecar.empty()) return true;
    const Status read = ReadSidecar(entry.sidecar, overrides);
    if (!read.ok()) {
      output_->Show(read);
      reporter_.Count(Step::Sidecar, read.reason);
      return false;
    }
    ApplySurfaceOverrides(overrides, plan.header);
    return true;
  }

  // What editors, engines and the map compiler will make of the texture,
  // after its "Writing" line (the exit code stays as it is).
  void Warnings(const Entry& entry, const WalPlan& plan, const SurfaceOverrides& sidecar,
                const Prepared& image) {
    const WalHeader& header = plan.header;
    if (!NameUsableInMap(header.name)) {
      output_->Problem(plan.path + ": name not usable in a map (spaces, quotes or non-ASCII)!");
    }
    if (header.width > EDITOR_MOST_SIDE || header.height > EDITOR_MOST_SIDE) {
      output_->Problem(plan.path + ": larger than " + std::to_string(EDITOR_MOST_SIDE) +
                       ", editors refuse it!");
    }
    if (std::any_of(header.name.begin(), header.name.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      output_->Problem(plan.path +
                       ": name has capital letters, engines and packs may look for it in lower case!");
    }
    const std::string unused = UnusedSidecar(entry.source, entry.sidecar);
    uint64_t unusedBytes = 0;
    if (!unused.empty() &&
        (!SidecarFingerprint(unused, unusedBytes) || unusedBytes != sidecar.fingerprint)) {
      output_->Problem(unused + ": not used, the one beside the texture is!");
    }
    for (const std::string& warning : sidecar.warnings) output_->Problem(warning);
    PictureWarnings(entry, plan, sidecar, image);
  }

  // What later engines and the map compiler make of the true-colour picture
  // beside the texture: the copy written with it under -Output, or in place
  // the image itself when it is one engines load.
  void PictureWarnings(const Entry& entry, const WalPlan& plan, const SurfaceOverrides& sidecar,
                       const Prepared& image) {
    const WalHeader& header = plan.header;
    std::string picture = plan.picturePath;
    if (!picture.empty()) {
      for (const std::string& other : PicturesBeside(plan.path, picture)) {
        output_->Problem(other + ": engines may load it in place of " + picture + "!");
      }
    } else if (!job_.options.outputFolder.empty()) {
      // Under -Output without -TrueColor no picture goes beside the texture.
    } else if (*image.replacementExtension != '\0') {
      // In place the image is the picture, when engines look for its name.
      const std::string wanted = ReplaceExtension(plan.path, image.replacementExtension);
      if (ReplaceExtension(entry.source, image.replacementExtension) == entry.source) {
        picture = entry.source;
      } else if (job_.options.trueColor) {
        output_->Problem(entry.source + ": engines look for " + wanted +
                         " in place of the texture, use -Output!");
      }
    } else if (job_.options.trueColor) {
      output_->Problem(entry.source +
                       ": engines load no BMP, PCX or GIF in place of a texture, use -Output!");
    }
    // The map compiler reads the sidecar beside the texture, and takes the
    // texture's size from it, else from the picture.
    if (entry.sidecar != ReplaceExtension(plan.path, SIDECAR_EXTENSION)) return;
    const bool sized = sidecar.width.value_or(0) != 0 && sidecar.height.value_or(0) != 0;
    if (sized && (*sidecar.width != header.width || *sidecar.height != header.height)) {
      output_->Problem(entry.sidecar + ": \"width\" and \"height\" give " +
                       std::to_string(*sidecar.width) + "x" + std::to_string(*sidecar.height) +
                       ", the map compiler takes them for the texture's " +
                       SizeText(header.width, header.height) + "!");
    } else if (!sized && !picture.empty() &&
               (uint32_t(image.imageWidth) != header.width ||
                uint32_t(image.imageHeight) != header.height)) {
      output_->Problem(entry.sidecar + ": no \"width\" and \"height\", the map compiler would take " +
                       SizeText(uint32_t(image.imageWidth), uint32_t(image.imageHeight)) + " from " +
                       picture + " for the texture's " + SizeText(header.width, header.height) +
                       "!");
    }
  }

  void WriteTexture(ImagePipeline::Turn& turn, Prepared& image, const std::string& picture) {
    const Entry& entry = job_.entries[turn.index];
    WalPlan plan;
    Status status = PlanWalTexture(image.width, image.height, entry.target, entry.framesFolder,
                                   job_.listings, plan, NamesBelow(job_.options));
    if (!status.ok()) {
      output_->Show(status);
      NotConverted(status.reason);
      return;
    }
    plan.picturePath = picture;
    plan.pictureModified = image.read.modified;
    SurfaceOverrides sidecar;
    if (!ApplySidecar(entry, plan, sidecar)) return;
    output_->Line("Writing " + plan.path + "...");
    if (!picture.empty()) output_->Line("Writing " + picture + "...");
    if (!plan.header.nextName.empty()) output_->Line("Next frame: " + ShownName(plan.header.nextName));
    Warnings(entry, plan, sidecar, image);
    if (!image.encoded) {
      // Not encoded ahead (with -SKip its target was there then): now.
      const int32_t width = image.width;
      const int32_t height = image.height;
      image.mustEncode = true;
      if (pipeline_->threads() > 0) {
        PrepareAlone(turn, false);
      } else {
        Prepare(0, turn.index, image);
      }
      if (turn.outcome == WorkOutcome::NoMemory) throw std::bad_alloc();
      if (!turn.ok() || !image.intake.ok() || !image.encoded || image.width != width ||
          image.height != height ||
          PictureFor(job_.options, entry.target, image.replacementExtension) != picture) {
        const Status failed = !image.intake.ok() ? image.intake
                              : WriteFailure(plan.path, Reason::WriteFailed,
                                             "the image changed while it was read");
        output_->Show(failed);
        NotConverted(failed.reason);
        return;
      }
    }
    // What it is made from, kept with it for the next -Update: the image as
    // it was read (saved again since, it is no longer the same).
    plan.origin =
        EncodeTextureOrigin(OriginOf(job_, image.read, !entry.sidecar.empty(), sidecar.fingerprint));
    // The folder of the last texture is there already.
    std::string folder, file;
    SplitPath(plan.path, folder, file);
    if (folder != folderMade_) {
      const Status made = MakeTargetFolder(job_.options, plan.path);
      if (!made.ok()) {
        output_->Show(made);
        NotConverted(made.reason);
        return;
      }
      folderMade_ = folder;
    }
    if (image.transparent) ++madeOpaque_;
    output_->Submit(std::unique_ptr<OrderedWrite>(
        new TextureWrite(plan, std::move(image.levels), std::move(image.picture))));
  }

  const Job& job_;
  OverwritePolicy& policy_;
  Reporter& reporter_;
  ReportedTurns turns_;
  RunMapping mapping_;
  std::vector<Preparer> preparers_;
  std::unique_ptr<ImagePipeline> pipeline_;
  std::unique_ptr<OrderedOutput> output_;
  std::set<std::string> targets_;
  std::set<std::string> untrustedShown_;
  std::string folderMade_;  // the folder made for the last texture written
  size_t madeOpaque_ = 0;   // images written with transparent pixels made opaque
  size_t keptUnasked_ = 0;  // textures kept because the input ended before an answer
};

}  // namespace

unsigned ConversionThreads(const Options& options) {
  const unsigned wanted = options.jobs == 0 ? ProcessorCount() : options.jobs;
  return wanted < MOST_THREADS ? wanted : MOST_THREADS;
}

void Convert(const Job& job, OverwritePolicy& policy, Reporter& reporter) {
  KeepFreedMemory();
  // No more threads than images to convert: one image is converted on this
  // thread alone (and so are none, when every texture is up to date).
  const unsigned threads =
      static_cast<unsigned>(std::min<size_t>(ConversionThreads(job.options), ImagesToConvert(job)));
  Conversion conversion(job, policy, reporter, std::max(1u, threads));
  conversion.Run();
}

}  // namespace kaltex
