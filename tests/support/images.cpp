/*
 * Builds FreeImage bitmaps in memory, writes them to disk as real image files and checks how
 * kaltex loads such files. A bitmap from Paint or Blank goes to SaveAndUnload, which frees it, so
 * callers must not touch it afterwards. A failed allocation travels there as a null pointer and
 * fails the test.
 */
#include "support/images.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace support {

FIBITMAP* Paint(unsigned width, unsigned height, unsigned bpp, const Painter& painter) {
  FIBITMAP* bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                        static_cast<int>(bpp));
  if (!bitmap) return nullptr;
  const unsigned step = bpp / 8;
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - y));
    for (unsigned x = 0; x < width; ++x) {
      const uint32_t color = painter(x, y);
      // The casts keep the low eight bits: 0xFF8040 gives red 0xFF, green 0x80, blue 0x40.
      row[x * step + FI_RGBA_RED] = static_cast<BYTE>(color >> 16);
      row[x * step + FI_RGBA_GREEN] = static_cast<BYTE>(color >> 8);
      row[x * step + FI_RGBA_BLUE] = static_cast<BYTE>(color);
      // At three bytes a pixel this offset would fall into the next pixel, or past the last one.
      if (step == 4) row[x * step + FI_RGBA_ALPHA] = static_cast<BYTE>(color >> 24);
    }
  }
  return bitmap;
}

FIBITMAP* Blank(unsigned width, unsigned height, unsigned bpp) {
  FIBITMAP* bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height),
                                        static_cast<int>(bpp));
  if (bitmap && bpp == 8) {
    RGBQUAD* palette = FreeImage_GetPalette(bitmap);
    for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  }
  return bitmap;
}

void SaveAndUnload(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const std::string& path) {
  ASSERT_NE(bitmap, nullptr) << path;
  // The result is kept so that the bitmap is freed before a failed assertion returns.
  const bool saved = FreeImage_Save(format, bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  ASSERT_TRUE(saved) << path;
}

std::string SavedBytes(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, const std::string& path) {
  // A fatal assertion in there returns only from that function, so the read below still runs.
  SaveAndUnload(bitmap, format, path);
  return ReadFileBytes(path);
}

std::string SavedBlank(FREE_IMAGE_FORMAT format, unsigned bpp, const std::string& path) {
  return SavedBytes(Blank(16, 16, bpp), format, path);
}

void SaveSolid(FREE_IMAGE_FORMAT format, uint32_t color, const std::string& path, unsigned width,
               unsigned height) {
  SaveAndUnload(Paint(width, height, 24, [color](unsigned, unsigned) { return color; }), format, path);
}

kaltex::Status Load(kaltex::SourceImage& image, const std::string& path) {
  kaltex::ByteBuffer bytes;
  return kaltex::LoadSourceImage(image, path, bytes);
}

void ExpectNotLoaded(kaltex::SourceImage& image, const std::string& path) {
  // Non-fatal checks, so one run reports every field left filled.
  EXPECT_FALSE(Load(image, path).ok()) << path;
  EXPECT_EQ(image.width, 0) << path;
  EXPECT_EQ(image.height, 0) << path;
  EXPECT_TRUE(image.pixels.empty()) << path;
}

void WritePng(const std::string& path, unsigned width, unsigned height) {
  SaveAndUnload(Blank(width, height, 24), FIF_PNG, path);
}

}  // namespace support
