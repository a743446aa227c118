// Loading one source image into the program's own 32-bit pixel buffer.  The
// file is read into memory once, its format told from its content by the
// table of formats (image_formats.cpp), and that format's reader fills the
// record's buffer.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "decoders.h"
#include "archives/archives.h"
#include "intake/intake.h"

namespace kaltex {
namespace {

// Empties the record, keeping its buffer's room for the next image.
void ClearImage(SourceImage& image) {
  image.width = image.height = 0;
  image.pixels.clear();
  image.replacementExtension = "";
}

// No picture within the size ceiling needs a file larger than this: twice
// its 32-bit pixels leaves room for any format's worst-case encoding.
constexpr uint64_t kMaxFileBytes = 2 * 4 * PICTURE_MAX_PIXELS;

// The readers allocate their picture without throwing (NoMemory); a failed
// allocation of their small tables (palettes, a scan line, RLE indices)
// throws std::bad_alloc on to the caller's per-image boundary.
Status Decode(const ImageFormatRow& format, const uint8_t* data, size_t size,
              DecodedPixels& decoded) {
  return format.decode(data, size, decoded);
}

}  // namespace

Status LoadSourceImageFromBytes(SourceImage& image, const uint8_t* data, size_t size) {
  ClearImage(image);
  if (data == nullptr || size == 0) return Fault(Reason::Damaged);
  const ImageFormatRow* format = SniffImageFormat(data, size);
  if (format == nullptr) return Fault(Reason::NotImage);
  // The reader fills the record's own buffer, so its room is reused.  Its
  // pictures are top row first, as the record.
  DecodedPixels decoded;
  decoded.pixels = std::move(image.pixels);
  Status status = Decode(*format, data, size, decoded);
  if (!status.ok()) {
    image.pixels = std::move(decoded.pixels);
    ClearImage(image);
    return status;
  }
  image.pixels = std::move(decoded.pixels);
  image.width = static_cast<int32_t>(decoded.width);
  image.height = static_cast<int32_t>(decoded.height);
  image.replacementExtension = format->replacementExtension;
  return Status::Ok();
}

Status LoadSourceImage(SourceImage& image, const std::string& path, ByteBuffer& bytes,
                       FileIdentity* read, bool keepBytes) {
  ClearImage(image);
  Status status = ReadFileOrStored(path, bytes, kMaxFileBytes, read);
  if (status.reason == Reason::TooLarge) {
    // A file larger than any picture within the ceiling could need.
    status = ReadFailure(path, Reason::TooLarge, status.detail);
  } else if (status.ok()) {
    status = LoadSourceImageFromBytes(image, bytes.data(), bytes.size());
    if (!status.ok()) status = ReadFailure(path, status.reason, status.detail);
  }
  if (!keepBytes || !status.ok()) bytes.clear();
  return status;
}

}  // namespace kaltex
