// PNG images made from the program's own pixels, through FreeImage.
#include <cstdint>
#include <vector>

#include "image_library.h"
#include "intake/intake.h"

namespace kaltex {
namespace {

// Fills the library bitmap, whose scan line 0 is the bottom row.
void FillRows(const ImageLibrary& fi, FIBITMAP* bitmap, int32_t width, int32_t height, const uint32_t* pixels,
              bool withAlpha) {
  // A 24-bit pixel has no alpha byte, so writing offset 3 there would overwrite the next pixel's
  // first byte or run past the row.
  const unsigned step = withAlpha ? 4 : 3;
  for (int32_t y = 0; y < height; ++y) {
    BYTE* row = fi.GetScanLine(bitmap, height - 1 - y);
    const uint32_t* source = pixels + size_t(y) * size_t(width);
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t color = source[x];
      BYTE* out = row + size_t(x) * step;
      // 0x80FF4000 gives red 0xFF, green 0x40, blue 0 and alpha 0x80; the FI_RGBA offsets follow
      // the library's byte order.
      out[FI_RGBA_RED] = BYTE(color >> 16);
      out[FI_RGBA_GREEN] = BYTE(color >> 8);
      out[FI_RGBA_BLUE] = BYTE(color);
      if (withAlpha) out[FI_RGBA_ALPHA] = BYTE(color >> 24);
    }
  }
}

bool SaveToBytes(const ImageLibrary& fi, FIBITMAP* bitmap, std::vector<uint8_t>& png) {
  FIMEMORY* memory = fi.OpenMemory(nullptr, 0);
  if (memory == nullptr) return false;
  bool saved = fi.SaveToMemory(FIF_PNG, bitmap, memory, PNG_Z_BEST_SPEED);
  BYTE* data = nullptr;
  DWORD size = 0;
  if (saved) saved = fi.AcquireMemory(memory, &data, &size) && data != nullptr;
  // The data belongs to the memory stream, so it is copied before the stream closes. On failure
  // png is left untouched.
  if (saved) png.assign(data, data + size);
  fi.CloseMemory(memory);
  return saved;
}

}  // namespace

bool EncodePng(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, bool withAlpha,
               std::vector<uint8_t>& png) {
  png.clear();
  // Two negative sizes can pass this test (-1 by -1 wraps to 1), but the pointer overload then
  // rejects them.
  if (pixels.size() != size_t(width) * size_t(height)) return false;
  return EncodePng(width, height, pixels.data(), withAlpha, png);
}

bool EncodePng(int32_t width, int32_t height, const uint32_t* pixels, bool withAlpha,
               std::vector<uint8_t>& png) {
  png.clear();
  if (width < 1 || height < 1 || pixels == nullptr) return false;
  std::string why;
  const ImageLibrary* library = LoadImageLibrary(why);
  if (library == nullptr) return false;
  const ImageLibrary& fi = *library;
  FIBITMAP* bitmap = fi.Allocate(width, height, withAlpha ? 32 : 24,
                                        FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
  if (bitmap == nullptr) return false;
  // The library writes a picture whose pixels are all opaque as RGB.
  FillRows(fi, bitmap, width, height, pixels, withAlpha);
  bool saved = SaveToBytes(fi, bitmap, png);
  // Runs whether or not the save succeeded, since this function owns the bitmap.
  fi.Unload(bitmap);
  return saved;
}

}  // namespace kaltex
