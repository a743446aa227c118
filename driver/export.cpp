// The way back: a PNG of level 0 beside every listed .wal texture (or under
// the output folder).
#include <new>
#include <string>
#include <vector>

#include "job.h"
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
  Status read = ReadWholeFile(path, bytes, WAL_MAX_FILE_BYTES);
  if (read.reason == Reason::TooLarge) return Refusal(path, Reason::NotWal, read.detail);
  if (!read.ok()) return read;
  Status parsed = ParseWalTexture(bytes.data(), bytes.size(), texture);
  if (!parsed.ok()) return Refusal(path, parsed.reason, parsed.detail);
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

// The texture's surface properties in a complete sidecar beside its PNG, so
// that converting the PNG back (and a map compiler reading the sidecar)
// gives the .wal's own values.  An existing sidecar is the user's and is
// never replaced.
void ExportSidecar(const std::string& path, const WalHeader& header, Reporter& reporter) {
  const std::string exists = path + ": already exists, not exported!";
  if (InspectEntry(path).kind != EntryKind::Missing) {
    reporter.Problem(exists);
    return;
  }
  const std::string text = EncodeSidecar(header);
  Replacement file(path);
  file.Write(text.data(), text.size());
  switch (file.CommitAsNew()) {
    case Replacement::NewFile::Created: break;
    case Replacement::NewFile::Exists: reporter.Problem(exists); break;
    case Replacement::NewFile::Failed: reporter.Fail(Step::Image, file.status()); break;
  }
}

void ExportOne(const Job& job, const Entry& entry, bool withAlpha, Reporter& reporter) {
  const std::string& walPath = entry.source;
  const std::string& pngPath = entry.target;
  const std::string exists = pngPath + ": already exists, not exported!";
  if (InspectEntry(pngPath).kind != EntryKind::Missing) {
    reporter.Problem(exists);
    return;
  }
  // A PNG must not become the image of a texture in place of the one it was
  // made from: beside the .wal, or wherever -Output sends it when an image
  // of that name is there too.
  const std::string hidden = ImageHiddenBy(pngPath, job.listings);
  if (!hidden.empty()) {
    reporter.Problem(pngPath + ": would hide " + hidden + ", not exported!");
    return;
  }
  if (!IsFile(walPath)) {
    reporter.Fail(Step::Image, Refusal(walPath, Reason::NotFound));
    return;
  }
  WalTexture texture;
  Status read = ReadTexture(walPath, texture);
  if (!read.ok()) {
    reporter.Fail(Step::Image, read);
    return;
  }
  reporter.Line("Writing " + pngPath + "...");
  const Status made = MakeTargetFolder(job.options, pngPath);
  if (!made.ok()) {
    reporter.Fail(Step::Image, made);
    return;
  }
  std::vector<uint8_t> png;
  Replacement file(pngPath);
  if (!EncodePng(int32_t(texture.header.width), int32_t(texture.header.height),
                 ColorsOf(texture, job.palette, withAlpha), withAlpha, png)) {
    // The library could not make the image: only memory can run short there.
    throw std::bad_alloc();
  }
  file.Write(png.data(), png.size());
  switch (file.CommitAsNew()) {
    case Replacement::NewFile::Created: reporter.TextureWritten(); break;
    case Replacement::NewFile::Exists: reporter.Problem(exists); return;
    case Replacement::NewFile::Failed: reporter.Fail(Step::Image, file.status()); return;
  }
  ExportSidecar(ReplaceExtension(pngPath, SIDECAR_EXTENSION), texture.header, reporter);
}

}  // namespace

void Export(const Job& job, Reporter& reporter) {
  const bool withAlpha = job.options.alphaThreshold > 0;
  for (const Entry& entry : job.entries) ExportOne(job, entry, withAlpha, reporter);
}

}  // namespace kaltex
