// The way back: a PNG of level 0 beside every listed .wal texture (or under
// the output folder).
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "job.h"
#include "archives/archives.h"
#include "intake/intake.h"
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

// A file of the export, written whole to a temporary file that takes the
// .wal's modification time: after some PNGs are edited, the edited ones are
// newer than their textures and the others are not.
struct ExportedFile {
  ExportedFile(const std::string& path, const std::string& bytes, int64_t modified)
      : file(path) {
    file.Write(bytes.data(), bytes.size());
    file.SetModified(modified);
    file.Flush();
  }
  Replacement file;
};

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

// A texture goes out as one unit: its PNG and the complete sidecar that
// gives its surface properties back (to the way back and to a map
// compiler).  Both are written whole before either is put in place, the
// sidecar first, so that a run cut short (a full disk, a signal) leaves the
// PNG with its sidecar, or the sidecar alone, which the next export keeps
// and completes with the PNG.  A PNG that is there without its sidecar (left
// by an older version) gets its sidecar.  An existing file is the user's and
// is never replaced.
void ExportOne(const Job& job, const Entry& entry, bool withAlpha, Reporter& reporter) {
  const std::string& walPath = entry.source;
  const std::string& pngPath = entry.target;
  const std::string sidecarPath = ReplaceExtension(pngPath, SIDECAR_EXTENSION);
  const bool pngThere = InspectEntry(pngPath).kind != EntryKind::Missing;
  const bool sidecarThere = InspectEntry(sidecarPath).kind != EntryKind::Missing;
  if (pngThere && sidecarThere) {
    reporter.Problem(pngPath + ": already exists, not exported!");
    return;
  }
  // A PNG must not become the image of a texture in place of the one it was
  // made from: beside the .wal, or wherever -Output sends it when an image
  // of that name is there too.
  const std::string hidden = pngThere ? "" : ImageHiddenBy(pngPath, job.listings);
  if (!hidden.empty()) {
    reporter.Problem(pngPath + ": would hide " + hidden + ", not exported!");
    return;
  }
  if (!FileOrStoredExists(walPath)) {
    reporter.Fail(Step::Image, Refusal(walPath, Reason::NotFound));
    return;
  }
  WalTexture texture;
  Status read = ReadTexture(walPath, texture);
  if (!read.ok()) {
    reporter.Fail(Step::Image, read);
    return;
  }
  reporter.Line("Writing " + (pngThere ? sidecarPath : pngPath) + "...");
  const Status made = MakeTargetFolder(job.options, pngPath);
  if (!made.ok()) {
    reporter.Fail(Step::Image, made);
    return;
  }
  const WalHeader& header = texture.header;
  if (!sidecarThere && !header.nextName.empty() && !NameIsText(header.nextName)) {
    reporter.Problem(sidecarPath + ": next frame name not exported (not text)!");
  }
  // A texture stored in an archive takes the archive's time.
  const int64_t modified = StampOfFileOrArchive(walPath).modified;
  std::unique_ptr<ExportedFile> png;
  if (!pngThere) {
    std::vector<uint8_t> bytes;
    if (!EncodePng(int32_t(header.width), int32_t(header.height),
                   ColorsOf(texture, job.palette, withAlpha), withAlpha, bytes)) {
      // The library could not make the image: only memory can run short there.
      throw std::bad_alloc();
    }
    png.reset(new ExportedFile(pngPath, std::string(bytes.begin(), bytes.end()), modified));
  }
  std::unique_ptr<ExportedFile> sidecar;
  if (!sidecarThere) sidecar.reset(new ExportedFile(sidecarPath, EncodeSidecar(header), modified));
  // A file that could not be written whole puts nothing in place.
  for (const auto* file : {png.get(), sidecar.get()}) {
    if (file != nullptr && !file->file.status().ok()) {
      reporter.Fail(Step::Image, file->file.status());
      return;
    }
  }
  const std::string sidecarKept = sidecarPath + ": already exists, not exported!";
  if (sidecar) {
    switch (sidecar->file.CommitAsNew()) {
      case Replacement::NewFile::Created: break;
      case Replacement::NewFile::Exists: reporter.Problem(sidecarKept); break;
      // No PNG goes without its sidecar.
      case Replacement::NewFile::Failed: reporter.Fail(Step::Image, sidecar->file.status()); return;
    }
  } else if (png) {
    reporter.Problem(sidecarKept);
  }
  if (!png) return;
  switch (png->file.CommitAsNew()) {
    case Replacement::NewFile::Created:
      reporter.TextureWritten();
      RememberAsImage(job, pngPath, walPath);
      break;
    case Replacement::NewFile::Exists: reporter.Problem(pngPath + ": already exists, not exported!"); break;
    case Replacement::NewFile::Failed: reporter.Fail(Step::Image, png->file.status()); break;
  }
}

}  // namespace

void Export(const Job& job, Reporter& reporter) {
  const bool withAlpha = job.options.alphaThreshold > 0;
  for (const Entry& entry : job.entries) ExportOne(job, entry, withAlpha, reporter);
}

}  // namespace kaltex
