// The image formats read, one row each, and their readers: pure functions over
// a file's bytes in memory.  TGA, PCX and BMP are our own readers; JPEG and
// plain PNG are decoded by libjpeg and libpng directly, and what those leave
// (GIF, palette or 16-bit PNG, CMYK JPEG, a file either library warns about)
// goes through the image library.  Every read is bounds-checked, the
// picture size is checked against the ceiling (PictureFits) before
// anything is allocated, and a decoded picture has every pixel written
// exactly once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "intake/intake.h"
#include "platform/platform.h"

namespace kaltex {

// A reader's refusal (Fault, without a path): Damaged (header invalid, or
// the data does not cover what it claims), TooLarge (beyond the ceiling
// above; the detail is the size the header claims, "20000x20000") or
// NoMemory (the picture buffer could not be allocated).

// A decoded picture: 32-bit pixels (alpha 24-31, red 16-23, green 8-15,
// blue 0-7), rows packed, the TOP row of the picture first.
struct DecodedPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelBuffer pixels;  // width * height
};

// Pictures up to 4096 x 4096 pixels are taken from a file of any size.  A
// larger one must come from a file that can plausibly hold it: no format read
// here packs more than a few thousand pixels into one byte of a real picture
// (deflate tops out near 1032:1 on 8 pixels a byte), so a 4 KiB file that
// claims 67 million pixels is a damaged header, not a picture.
constexpr uint64_t kPixelsAlwaysTaken = uint64_t{4096} * 4096;
constexpr uint64_t kMaxPixelsPerFileByte = 8 * 1032;

// Empties out, keeping its buffer's room for the next picture.
inline void ClearDecoded(DecodedPixels& out) {
  out.width = out.height = 0;
  out.pixels.clear();
}

// Ok when width x height is a picture within the ceiling (both > 0) that a
// file of fileBytes can hold; TooLarge when beyond the ceiling; Damaged for a
// zero side or a size the file cannot plausibly hold.
Status CheckDecodedSize(uint64_t width, uint64_t height, uint64_t fileBytes);
// Sizes the buffer for a checked size, keeping (and reusing) the room it has
// (its contents are not cleared: every decoder writes each pixel once); out
// is left empty unless the result is Ok.
Status AllocateDecoded(DecodedPixels& out, uint64_t width, uint64_t height);
// Both steps for a reader that leaves a file it cannot take to another: the
// size checked against the ceiling, then the room made; false when either
// fails (the other reader then gives the verdict).
inline bool RoomForPicture(DecodedPixels& out, uint64_t width, uint64_t height, uint64_t fileBytes) {
  return CheckDecodedSize(width, height, fileBytes).ok() && AllocateDecoded(out, width, height).ok();
}

// Each format's test of a file's first bytes (true: the bytes are worth
// decoding in this format) and its reader.  On any result but Ok, out
// is left empty.
bool SniffTga(const uint8_t* data, size_t size);
Status DecodeTga(const uint8_t* data, size_t size, DecodedPixels& out);
bool SniffPcx(const uint8_t* data, size_t size);
Status DecodePcx(const uint8_t* data, size_t size, DecodedPixels& out);
bool SniffBmp(const uint8_t* data, size_t size);
Status DecodeBmp(const uint8_t* data, size_t size, DecodedPixels& out);
bool SniffPng(const uint8_t* data, size_t size);
Status DecodePng(const uint8_t* data, size_t size, DecodedPixels& out);
bool SniffJpeg(const uint8_t* data, size_t size);
Status DecodeJpeg(const uint8_t* data, size_t size, DecodedPixels& out);
bool SniffGif(const uint8_t* data, size_t size);
Status DecodeGif(const uint8_t* data, size_t size, DecodedPixels& out);

// True when the bytes begin with signature (length bytes).
inline bool StartsWith(const uint8_t* data, size_t size, const char* signature, size_t length) {
  return size >= length && std::memcmp(data, signature, length) == 0;
}

// One image format: everything the program knows of it.  The folder scan
// takes a file whose extension is one of some row's; a map texture's image is
// looked for with every row's extensions, row by row; a file's format is told
// from its content alone by the rows' sniff tests; the row found decodes it.
// A JPEG decoded by libjpeg directly, with the very pixels the image library
// gives for it; false, out left empty, for a file it leaves to the library
// (damaged data, another colour space, beyond the size ceiling, no memory).
bool DecodeJpegDirectly(const uint8_t* data, size_t size, DecodedPixels& out);
// The same for a PNG of the plain kinds (8-bit RGB, RGBA or grey, without the
// chunks that let the library change pixels) by libpng directly.
bool DecodePngDirectly(const uint8_t* data, size_t size, DecodedPixels& out);

struct ImageFormatRow {
  const char* name;                     // "PNG"
  std::vector<std::string> extensions;  // lower case, without the dot
  bool (*sniff)(const uint8_t* data, size_t size);
  // True when sniff checks a signature; false when it only finds header
  // values the format can have (a TGA has no signature): such a guess is
  // tried after every format with a signature has said no.
  bool signature;
  Status (*decode)(const uint8_t* data, size_t size, DecodedPixels& out);
  // The extension later engines load a file of the format under, as it
  // is, in place of a texture; "" when they load none.
  const char* replacementExtension;
};
// The rows, in the order a map texture's extensions are tried.
const std::vector<ImageFormatRow>& ImageFormats();
// The format by content (never by name); nullptr for anything else.
const ImageFormatRow* SniffImageFormat(const uint8_t* data, size_t size);

}  // namespace kaltex
