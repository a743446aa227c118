// Decoding of one source image through FreeImage into the program's own
// 32-bit pixel buffer.  Every library bitmap is released before the load
// returns.
#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "gif_header.h"
#include "intake/intake.h"

namespace kaltex {
namespace {

// The library reports its own problems through this hook; the program
// reports ": unable to read!" itself, so the library's chatter is dropped.
void SwallowLibraryMessage(FREE_IMAGE_FORMAT, const char*) {}

void PrepareLibrary() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  FreeImage_SetOutputMessage(SwallowLibraryMessage);
}

// The largest picture taken: 16384 x 16384 pixels, a buffer of 1 GiB.  A
// damaged or hostile header can claim billions of pixels, and the library
// would clear gigabytes for it before it finds the data missing.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Number of pixels of a width x height image, or 0 when the size is out of
// range (the buffer of 4 bytes per pixel is then never attempted).
size_t PixelCount(unsigned width, unsigned height) {
  constexpr unsigned kMaxSide = static_cast<unsigned>(std::numeric_limits<int32_t>::max());
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return 0;
  uint64_t count = static_cast<uint64_t>(width) * height;  // < 2^62: no overflow
  if (count > kMaxPixels || count > std::numeric_limits<size_t>::max() / 4) return 0;
  return static_cast<size_t>(count);
}

// Pictures up to 4096 x 4096 pixels are taken from a file of any size.  A
// larger one must come from a file that can plausibly hold it: no format read
// here packs more than a few thousand pixels into one byte of a real picture
// (deflate tops out near 1032:1 on 8 pixels a byte), so a 4 KiB file that
// claims 67 million pixels is a damaged header, not a picture.
constexpr uint64_t kPixelsAlwaysTaken = uint64_t{4096} * 4096;
constexpr uint64_t kMaxPixelsPerFileByte = 8 * 1032;

int64_t SizeOfFile(const std::string& path) {
  InputFile file;
  return file.Open(path) == OpenResult::Opened ? file.Length() : -1;
}

bool SizePlausible(uint64_t pixels, const std::string& libraryPath) {
  if (pixels <= kPixelsAlwaysTaken) return true;
  int64_t length = SizeOfFile(libraryPath);
  return length > 0 && pixels / kMaxPixelsPerFileByte <= static_cast<uint64_t>(length);
}

// Reads only the header and refuses a size out of range before the library
// allocates the picture.  A header the probe cannot read is left to the full
// load to judge.  A format whose size cannot be read ahead (none of TGA, BMP,
// GIF, PCX, PNG and JPEG) is refused: its header could claim any size.
bool HeaderSizeAcceptable(FREE_IMAGE_FORMAT format, const std::string& libraryPath) {
  if (format == FIF_GIF) {  // the library cannot read a GIF header alone
    GifFrameSize size;
    std::vector<uint8_t> bytes;
    if (ReadWholeFile(libraryPath, bytes, UINT64_MAX) != ReadResult::Read ||
        !ReadGifFrameSize(bytes.data(), bytes.size(), size)) {
      return true;
    }
    size_t pixels = PixelCount(size.width, size.height);
    return pixels != 0 && SizePlausible(pixels, libraryPath);
  }
  if (!FreeImage_FIFSupportsNoPixels(format)) return false;
  FIBITMAP* header = FreeImage_Load(format, libraryPath.c_str(), FIF_LOAD_NOPIXELS);
  if (header == nullptr) return true;
  size_t pixels = PixelCount(FreeImage_GetWidth(header), FreeImage_GetHeight(header));
  bool acceptable = pixels != 0 && SizePlausible(pixels, libraryPath);
  FreeImage_Unload(header);
  return acceptable;
}

// Sizes the record's buffer (all zero); false when it cannot be allocated.
bool AllocatePixels(SourceImage& image, size_t count) {
  try {
    if (count > image.pixels.max_size()) return false;
    image.pixels.assign(count, 0u);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// Converts bitmap (released here) to 32 bits and copies it into image, top
// row of the picture first (the library keeps its rows bottom up).  False when the conversion fails or the library's row length is
// not the 4 x width bytes the buffer is laid out with.
bool CopyAs32Bits(FIBITMAP* bitmap, SourceImage& image) {
  FIBITMAP* converted = FreeImage_ConvertTo32Bits(bitmap);
  FreeImage_Unload(bitmap);
  if (converted == nullptr) return false;
  unsigned pitch = FreeImage_GetPitch(converted);
  bool sound = FreeImage_GetBPP(converted) == 32 &&
               FreeImage_GetWidth(converted) == static_cast<unsigned>(image.width) &&
               FreeImage_GetHeight(converted) == static_cast<unsigned>(image.height) &&
               static_cast<uint64_t>(pitch) == 4ull * static_cast<uint64_t>(image.width) &&
               pitch <= static_cast<unsigned>(std::numeric_limits<int>::max());
  if (sound) {
    FreeImage_ConvertToRawBits(reinterpret_cast<BYTE*>(image.pixels.data()), converted,
                               static_cast<int>(pitch), 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                               TRUE);
  }
  FreeImage_Unload(converted);
  return sound;
}

}  // namespace

bool LoadSourceImage(SourceImage& image, const std::string& path) {
  image = SourceImage{};
  if (!IsFile(path)) return false;
  PrepareLibrary();
  const std::string& libraryPath = path;
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(libraryPath.c_str(), 0);
  if (format == FIF_UNKNOWN) return false;
  if (!HeaderSizeAcceptable(format, libraryPath)) return false;
  FIBITMAP* bitmap = FreeImage_Load(format, libraryPath.c_str(), 0);
  if (bitmap == nullptr) return false;
  if (!FreeImage_HasPixels(bitmap)) {
    FreeImage_Unload(bitmap);
    return false;
  }
  unsigned width = FreeImage_GetWidth(bitmap);
  unsigned height = FreeImage_GetHeight(bitmap);
  size_t count = PixelCount(width, height);
  if (count == 0 || !AllocatePixels(image, count)) {
    FreeImage_Unload(bitmap);
    image = SourceImage{};
    return false;
  }
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  if (!CopyAs32Bits(bitmap, image)) {
    image = SourceImage{};
    return false;
  }
  return true;
}

}  // namespace kaltex
