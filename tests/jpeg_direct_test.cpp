// JPEG decoded by libjpeg directly gives the very pixels the image library
// gives for the same bytes, for every kind of JPEG a texture comes as; a
// damaged one is left to the library.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "intake/decoders.h"
#include "support/images.h"

namespace {

using kaltex::DecodedPixels;

struct JpegCase {
  const char* name;
  unsigned width;
  unsigned height;
  unsigned bpp;  // 24, or 8 for a greyscale JPEG
  int flags;     // the library's saving flags
};

// Broad waves and grain, as textures have, so that every transform step
// and every upsampled chroma sample matters.
FIBITMAP* Picture(unsigned width, unsigned height, unsigned bpp) {
  if (bpp == 8) {
    FIBITMAP* grey = support::Blank(width, height, 8);
    for (unsigned y = 0; y < height; ++y) {
      BYTE* row = FreeImage_GetScanLine(grey, int(y));
      for (unsigned x = 0; x < width; ++x) row[x] = BYTE((x * 7 + y * 13 + (x * y) % 11) & 255);
    }
    return grey;
  }
  return support::Paint(width, height, 24, [](unsigned x, unsigned y) {
    const unsigned grain = (x * 2654435761u ^ y * 40503u) >> 28;
    const unsigned r = unsigned(128 + 90 * std::sin(x / 9.0)) + grain;
    const unsigned g = unsigned(110 + 70 * std::cos(y / 7.0)) + grain;
    const unsigned b = unsigned(90 + 60 * std::sin((x + y) / 5.0)) + grain;
    return 0xFF000000u | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
  });
}

std::vector<uint8_t> Encoded(const JpegCase& c) {
  FIBITMAP* bitmap = Picture(c.width, c.height, c.bpp);
  FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
  EXPECT_TRUE(FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, c.flags));
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  std::vector<uint8_t> bytes(data, data + size);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(bitmap);
  return bytes;
}

// The library's own pixels for the bytes, top row first, as colour words.
std::vector<uint32_t> LibraryPixels(std::vector<uint8_t>& bytes) {
  FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), DWORD(bytes.size()));
  FIBITMAP* loaded = FreeImage_LoadFromMemory(FIF_JPEG, memory, 0);
  FIBITMAP* full = FreeImage_ConvertTo32Bits(loaded);
  const unsigned width = FreeImage_GetWidth(full), height = FreeImage_GetHeight(full);
  std::vector<uint32_t> pixels(size_t(width) * height);
  for (unsigned y = 0; y < height; ++y) {
    std::memcpy(pixels.data() + size_t(y) * width, FreeImage_GetScanLine(full, int(height - 1 - y)),
                4 * size_t(width));
  }
  FreeImage_Unload(full);
  FreeImage_Unload(loaded);
  FreeImage_CloseMemory(memory);
  return pixels;
}

class JpegDirect : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegDirect, SamePixelsAsTheImageLibrary) {
  const JpegCase& c = GetParam();
  std::vector<uint8_t> bytes = Encoded(c);
  DecodedPixels direct;
  ASSERT_TRUE(kaltex::DecodeJpegDirectly(bytes.data(), bytes.size(), direct));
  ASSERT_EQ(direct.width, c.width);
  ASSERT_EQ(direct.height, c.height);
  const std::vector<uint32_t> library = LibraryPixels(bytes);
  ASSERT_EQ(library.size(), size_t(c.width) * c.height);
  EXPECT_TRUE(std::equal(library.begin(), library.end(), direct.pixels.begin()))
      << "the first pixels: " << std::hex << library[0] << " against " << direct.pixels[0];
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, JpegDirect,
    testing::Values(JpegCase{"Default420", 256, 256, 24, JPEG_DEFAULT},
                    JpegCase{"Subsampled444", 64, 48, 24, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_444},
                    JpegCase{"Subsampled422", 96, 64, 24, JPEG_SUBSAMPLING_422},
                    JpegCase{"Subsampled411", 128, 40, 24, JPEG_SUBSAMPLING_411},
                    JpegCase{"Progressive", 200, 120, 24, JPEG_PROGRESSIVE | JPEG_QUALITYNORMAL},
                    JpegCase{"Optimised", 64, 64, 24, JPEG_OPTIMIZE | JPEG_QUALITYBAD},
                    JpegCase{"OddSides", 37, 21, 24, JPEG_DEFAULT},
                    JpegCase{"OnePixel", 1, 1, 24, JPEG_DEFAULT},
                    JpegCase{"Greyscale", 72, 40, 8, JPEG_DEFAULT}),
    [](const testing::TestParamInfo<JpegCase>& info) { return std::string(info.param.name); });

TEST(JpegDirectDamaged, IsLeftToTheImageLibrary) {
  std::vector<uint8_t> bytes = Encoded(JpegCase{"", 64, 64, 24, JPEG_DEFAULT});
  DecodedPixels direct;
  for (size_t cut : {bytes.size() / 2, bytes.size() - 2, size_t{3}}) {
    EXPECT_FALSE(kaltex::DecodeJpegDirectly(bytes.data(), cut, direct)) << "cut at " << cut;
    EXPECT_TRUE(direct.pixels.empty());
  }
  std::vector<uint8_t> scrambled = bytes;
  for (size_t i = scrambled.size() / 3; i < scrambled.size() / 3 + 40; ++i) scrambled[i] ^= 0x5A;
  DecodedPixels viaLibrary;
  const bool taken = kaltex::DecodeJpegDirectly(scrambled.data(), scrambled.size(), direct);
  if (taken) {
    // Damage that libjpeg does not notice decodes as the library decodes it.
    EXPECT_TRUE(std::equal(direct.pixels.begin(), direct.pixels.end(),
                           LibraryPixels(scrambled).begin()));
  }
}

}  // namespace
