// The way back: a PNG of level 0 beside every listed .wal texture (or under
// the output folder).
#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "job.h"
#include "archives/archives.h"
#include "intake/intake.h"
#include "pipeline/pipeline.h"
#include "wal/wal.h"

namespace kaltex {
namespace {

// Larger than any texture of WAL_MAX_SIDE x WAL_MAX_SIDE with its levels.
constexpr uint64_t WAL_MAX_FILE_BYTES = WAL_HEADER_BYTES + uint64_t{WAL_MAX_SIDE} * WAL_MAX_SIDE * 2;

// Level 0 through the palette; index 255 fully transparent with alpha.
std::vector<uint32_t> ColorsOf(const WalTexture& texture, const Palette& palette, bool withAlpha) {
  std::vector<uint32_t> pixels;
  pixels.reserve(texture.level0.size());
  for (uint8_t index : texture.level0) {
    uint32_t color = palette.colors[index] | 0xFF000000u;
    if (withAlpha && index == 255) color &= 0x00FFFFFFu;
    pixels.push_back(color);
  }
  return pixels;
}

// The texture of the .wal at path, or why it cannot be exported: a file that
// cannot be read says so, one that is not a texture says what is wrong, and
// one larger than a picture the program takes is refused from its header,
// before its levels are read, as an image that large is.
Status ReadTexture(const std::string& path, WalTexture& texture) {
  WalHeader header;
  if (ReadWalHeader(path, header) && !PictureFits(header.width, header.height)) {
    return ReadFailure(path, Reason::TooLarge, SizeText(header.width, header.height));
  }
  ByteBuffer bytes;
  Status read = ReadFileOrStored(path, bytes, WAL_MAX_FILE_BYTES);
  if (read.reason == Reason::TooLarge) return Refusal(path, Reason::NotWal, read.detail);
  if (!read.ok()) return read;
  Status parsed = ParseWalTexture(bytes.data(), bytes.size(), texture);
  if (!parsed.ok()) return Refusal(path, parsed.reason, parsed.detail);
  // One stored in an archive was not looked at before it was read.
  if (!PictureFits(texture.header.width, texture.header.height)) {
    return ReadFailure(path, Reason::TooLarge, SizeText(texture.header.width, texture.header.height));
  }
  return Status::Ok();
}

// The image of the folder that a PNG written at pngPath would take the place
// of in the next conversion (the first conversion takes one image per
// texture): a file of the same name with another extension the conversion
// reads, in the order the extensions are tried; "" when there is none.
std::string ImageHiddenBy(const std::string& pngPath, const FolderListings& listings) {
  std::string folder, file;
  SplitPath(pngPath, folder, file);
  const std::string stem = FileStem(file) + ".";
  const FolderListing& listing = listings.Get(folder);
  for (const std::string& extension : ImageExtensions()) {
    for (const FolderEntry* entry : listing.SameIgnoringCase(stem + extension)) {
      if (entry->kind == EntryKind::File && entry->name.compare(0, stem.size(), stem) == 0 &&
          entry->name != file) {
        return entry->name;
      }
    }
  }
  return "";
}

// The PNG just written is what the texture at walPath is made from, with the
// export's palette and -SetAlpha and the sidecar a conversion back would
// apply: converting it back with -Update leaves the texture alone until the
// PNG (or that sidecar) is edited.  Where the texture cannot keep the note
// (a file system without notes, a file not the user's), file times decide.
void RememberAsImage(const Job& job, const std::string& pngPath, const std::string& walPath) {
  const FileStamp png = StampOf(pngPath);
  if (png.kind != EntryKind::File) return;
  const std::string sidecarPath = SidecarFor(pngPath, walPath);
  uint64_t sidecar = 0;
  if (!sidecarPath.empty() && !SidecarFingerprint(sidecarPath, sidecar)) return;
  WriteFileNote(walPath, TEXTURE_ORIGIN_NOTE,
                EncodeTextureOrigin(OriginOf(job, png.identity, !sidecarPath.empty(), sidecar)));
}

// The files of one texture's export, stored by a writer: each written
// whole to a temporary file (made at the turn, on the main thread) that
// takes the .wal's modification time, so that after some PNGs are edited
// the edited ones are newer than their textures and the others are not.
// Both are flushed before either is put in place, the sidecar first, each
// as a new file that never replaces one.
class ExportWrite final : public OrderedWrite {
 public:
  ExportWrite(const Job& job, const std::string& walPath, const std::string& pngPath,
              const std::string& sidecarPath, std::vector<uint8_t> png, bool writePng,
              std::string sidecar, bool writeSidecar, int64_t modified)
      : job_(job), walPath_(walPath), pngPath_(pngPath), sidecarPath_(sidecarPath),
        pngBytes_(std::move(png)), sidecarText_(std::move(sidecar)), modified_(modified) {
    if (writePng) png_.reset(new Replacement(pngPath));
    if (writeSidecar) sidecar_.reset(new Replacement(sidecarPath));
  }

  void Stage(std::vector<Replacement*>& files) override {
    if (staged_) return;
    staged_ = true;
    if (png_) {
      png_->Write(pngBytes_.data(), pngBytes_.size());
      png_->SetModified(modified_);
      files.push_back(png_.get());
    }
    if (sidecar_) {
      sidecar_->Write(sidecarText_.data(), sidecarText_.size());
      sidecar_->SetModified(modified_);
      files.push_back(sidecar_.get());
    }
  }

  Status Finish() override {
    std::vector<Replacement*> files;
    Stage(files);
    // Both on disk before either is put in place (flushed together when
    // staged by the writers).
    for (Replacement* file : {png_.get(), sidecar_.get()}) {
      if (file != nullptr) file->Flush();
    }
    // A file that could not be written whole puts nothing in place.
    for (Replacement* file : {png_.get(), sidecar_.get()}) {
      if (file != nullptr && !file->status().ok()) return file->status();
    }
    const std::string sidecarKept = sidecarPath_ + ": already exists, not exported!";
    if (sidecar_) {
      switch (sidecar_->CommitAsNew()) {
        case Replacement::NewFile::Created: break;
        case Replacement::NewFile::Exists: notes_.push_back(sidecarKept); break;
        // No PNG goes without its sidecar.
        case Replacement::NewFile::Failed: return sidecar_->status();
      }
    } else if (png_) {
      notes_.push_back(sidecarKept);
    }
    if (!png_) return Status::Ok();
    switch (png_->CommitAsNew()) {
      case Replacement::NewFile::Created:
        written_ = true;
        RememberAsImage(job_, pngPath_, walPath_);
        return Status::Ok();
      case Replacement::NewFile::Exists:
        notes_.push_back(pngPath_ + ": already exists, not exported!");
        return Status::Ok();
      case Replacement::NewFile::Failed: break;
    }
    return png_->status();
  }
  const std::string& path() const override { return png_ ? pngPath_ : sidecarPath_; }
  uint64_t bytes() const override { return pngBytes_.size() + sidecarText_.size(); }
  ByteBuffer TakeBuffer() override { return ByteBuffer{}; }
  // The files kept, then a texture written (a PNG) or why not.
  void Report(TurnReport& report, const Status& result) override {
    for (const std::string& note : notes_) report.Problem(note);
    if (!result.ok() || written_) report.Stored(result);
  }

 private:
  const Job& job_;
  std::string walPath_, pngPath_, sidecarPath_;
  std::vector<uint8_t> pngBytes_;
  std::string sidecarText_;
  int64_t modified_;
  std::unique_ptr<Replacement> png_, sidecar_;
  std::vector<std::string> notes_;  // files found there at the last moment
  bool staged_ = false;
  bool written_ = false;
};

// What is made of a texture ahead of its turn, on a worker: the texture
// read and its PNG and sidecar encoded (the slow part, the PNG's
// compression), unless both files were there already.
struct ExportPrepared {
  bool exists = false;    // the .wal was there
  bool prepared = false;  // read (and encoded when read) below
  Status read;
  WalHeader header;
  std::vector<uint8_t> png;
  std::string sidecar;
};

// Reads the texture of walPath and encodes what its export writes.  Throws
// std::bad_alloc when memory runs short.
void PrepareExport(const Job& job, const std::string& walPath, bool withAlpha, ExportPrepared& out) {
  out = ExportPrepared{};
  out.exists = FileOrStoredExists(walPath);
  if (!out.exists) return;
  out.prepared = true;
  WalTexture texture;
  out.read = ReadTexture(walPath, texture);
  if (!out.read.ok()) return;
  out.header = texture.header;
  if (!EncodePng(int32_t(texture.header.width), int32_t(texture.header.height),
                 ColorsOf(texture, job.palette, withAlpha), withAlpha, out.png)) {
    // The library could not make the image: only memory can run short there.
    throw std::bad_alloc();
  }
  out.sidecar = EncodeSidecar(texture.header);
}

// A texture goes out as one unit: its PNG and the complete sidecar that
// gives its surface properties back (to the way back and to a map
// compiler), written by ExportWrite, so that a run cut short (a full disk,
// a signal) leaves the PNG with its sidecar, or the sidecar alone, which the
// next export keeps and completes with the PNG.  A PNG that is there without
// its sidecar (left by an older version) gets its sidecar.  An existing file
// is the user's and is never replaced.  What was prepared ahead is used when
// it was; what the turn finds there decides.
void ExportOne(const Job& job, const Entry& entry, bool withAlpha, ExportPrepared& prepared,
               OrderedOutput& output, Reporter& reporter) {
  const std::string& walPath = entry.source;
  const std::string& pngPath = entry.target;
  const std::string sidecarPath = ReplaceExtension(pngPath, SIDECAR_EXTENSION);
  const auto fail = [&](const Status& status) {
    output.Show(status);
    reporter.Count(Step::Image, status.reason);
  };
  const bool pngThere = InspectEntry(pngPath).kind != EntryKind::Missing;
  const bool sidecarThere = InspectEntry(sidecarPath).kind != EntryKind::Missing;
  if (pngThere && sidecarThere) {
    output.Problem(pngPath + ": already exists, not exported!");
    return;
  }
  // A PNG must not become the image of a texture in place of the one it was
  // made from: beside the .wal, or wherever -Output sends it when an image
  // of that name is there too.
  const std::string hidden = pngThere ? "" : ImageHiddenBy(pngPath, job.listings);
  if (!hidden.empty()) {
    output.Problem(pngPath + ": would hide " + hidden + ", not exported!");
    return;
  }
  // Passed over ahead (both files were there then, or the texture was not):
  // now.
  if (!prepared.prepared || !prepared.exists) PrepareExport(job, walPath, withAlpha, prepared);
  if (!prepared.exists) {
    fail(Refusal(walPath, Reason::NotFound));
    return;
  }
  if (!prepared.read.ok()) {
    fail(prepared.read);
    return;
  }
  output.Line("Writing " + (pngThere ? sidecarPath : pngPath) + "...");
  const Status made = MakeTargetFolder(job.options, pngPath);
  if (!made.ok()) {
    fail(made);
    return;
  }
  const WalHeader& header = prepared.header;
  if (!sidecarThere && !header.nextName.empty() && !NameIsText(header.nextName)) {
    output.Problem(sidecarPath + ": next frame name not exported (not text)!");
  }
  // A texture stored in an archive takes the archive's time.
  const int64_t modified = StampOfFileOrArchive(walPath).modified;
  output.Submit(std::unique_ptr<OrderedWrite>(
      new ExportWrite(job, walPath, pngPath, sidecarPath, std::move(prepared.png), !pngThere,
                      std::move(prepared.sidecar), !sidecarThere, modified)));
}

// Textures read and encoded ahead, per worker, and the bytes their PNGs
// may hold ahead in all; writers storing the exports' files at once.
constexpr size_t kExportAheadPerWorker = 4;
constexpr uint64_t kExportAheadBytes = 48ull << 20;
constexpr unsigned kExportWriters = 8;

}  // namespace

void Export(const Job& job, Reporter& reporter) {
  const bool withAlpha = job.options.alphaThreshold > 0;
  const size_t count = job.entries.size();
  // The textures are read and their PNGs compressed on every core, ahead of
  // their turns; each turn, in list order on this thread, decides as one
  // texture after another would, and the writers store the files, several
  // at once, each turn's lines shown once the earlier turns' files are.
  const unsigned threads =
      static_cast<unsigned>(std::min<size_t>(ConversionThreads(job.options), count));
  const unsigned workers = threads > 1 ? threads : 0;
  using ExportPipeline = OrderedPipeline<ExportPrepared>;
  ExportPipeline::Stages stages;
  stages.work = [&](unsigned, size_t index, ExportPrepared& item) {
    const Entry& entry = job.entries[index];
    item = ExportPrepared{};
    // Both files there: the turn says so, nothing to make.
    if (InspectEntry(entry.target).kind != EntryKind::Missing &&
        InspectEntry(ReplaceExtension(entry.target, SIDECAR_EXTENSION)).kind != EntryKind::Missing) {
      return;
    }
    PrepareExport(job, entry.source, withAlpha, item);
  };
  stages.held = [](const ExportPrepared& item) -> uint64_t { return item.png.capacity(); };
  ExportPipeline pipeline(count, PipelineLimits{kExportAheadPerWorker * workers + 1, kExportAheadBytes},
                          workers, std::move(stages));
  ReportedTurns turns(reporter);
  OrderedOutput output(turns, pipeline.threads() > 0 ? std::min<unsigned>(kExportWriters, threads) : 0);
  ExportPipeline::Turn turn;
  for (size_t index = 0; index < count; ++index) {
    output.Begin();
    if (!pipeline.Take(turn)) break;
    ExportPrepared& item = pipeline.item(turn);
    // Out of memory with others in flight: this one again, alone.
    if (turn.outcome == WorkOutcome::NoMemory) {
      pipeline.Narrow();
      output.Drain();
      pipeline.Redo(turn);
    }
    if (turn.outcome == WorkOutcome::NoMemory) throw std::bad_alloc();
    if (turn.outcome == WorkOutcome::Failed && turn.error) std::rethrow_exception(turn.error);
    ExportOne(job, job.entries[turn.index], withAlpha, item, output, reporter);
    output.End();
    item = ExportPrepared{};
    pipeline.Release();
  }
  output.Drain();
}

}  // namespace kaltex
