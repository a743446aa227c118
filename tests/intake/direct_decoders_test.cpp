// JPEG and plain PNG decoded by libjpeg and libpng directly give the very
// pixels the image library gives for the same bytes, for every kind a texture
// comes as; a damaged file, or a kind the library may change, is left to it.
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
      // Unsigned sums wrap to a byte: x = 40, y = 3 gives 280 + 39 + 10 = 329, stored as 73.
      for (unsigned x = 0; x < width; ++x) row[x] = BYTE((x * 7 + y * 13 + (x * y) % 11) & 255);
    }
    return grey;
  }
  return support::Paint(width, height, 24, [](unsigned x, unsigned y) {
    // The products wrap at 32 bits, and the shift keeps the top four bits of their XOR, so grain
    // runs from 0 to 15. It is added alike to all three channels.
    const unsigned grain = (x * 2654435761u ^ y * 40503u) >> 28;
    // The waves stay in range for the conversion to unsigned: red spans 38 to 218, green 40 to 180
    // and blue 30 to 150. Even with 15 of grain no channel passes 255, so the masks below cut
    // nothing off.
    const unsigned r = unsigned(128 + 90 * std::sin(x / 9.0)) + grain;
    const unsigned g = unsigned(110 + 70 * std::cos(y / 7.0)) + grain;
    const unsigned b = unsigned(90 + 60 * std::sin((x + y) / 5.0)) + grain;
    return 0xFF000000u | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
  });
}

// Encodes a bitmap in memory and takes ownership of it: the bitmap is unloaded here, so a caller
// must not use or free it afterwards.
std::vector<uint8_t> Saved(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags) {
  FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
  EXPECT_TRUE(FreeImage_SaveToMemory(format, bitmap, memory, flags));
  BYTE* data = nullptr;
  DWORD size = 0;
  FreeImage_AcquireMemory(memory, &data, &size);
  // FreeImage_AcquireMemory only lends a pointer into the stream's buffer, so the bytes are copied
  // before the stream is closed.
  std::vector<uint8_t> bytes(data, data + size);
  FreeImage_CloseMemory(memory);
  FreeImage_Unload(bitmap);
  return bytes;
}

std::vector<uint8_t> Encoded(const JpegCase& c) {
  return Saved(Picture(c.width, c.height, c.bpp), FIF_JPEG, c.flags);
}

// The library's own pixels for the bytes, top row first, as colour words.
std::vector<uint32_t> LibraryPixels(std::vector<uint8_t>& bytes,
                                    FREE_IMAGE_FORMAT format = FIF_JPEG) {
  // The stream wraps the caller's buffer instead of copying it, so bytes must stay alive and
  // unresized until FreeImage_CloseMemory. The library wants a non-const pointer, which is why the
  // vector is not taken as const.
  FIMEMORY* memory = FreeImage_OpenMemory(bytes.data(), DWORD(bytes.size()));
  FIBITMAP* loaded = FreeImage_LoadFromMemory(format, memory, 0);
  // The conversion returns a bitmap of its own, so loaded and full are each unloaded below.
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

// decode takes the bytes and gives width x height pixels, the library's own.
void ExpectLibraryPixels(std::vector<uint8_t>& bytes, FREE_IMAGE_FORMAT format,
                         bool (*decode)(const uint8_t*, size_t, DecodedPixels&), unsigned width,
                         unsigned height) {
  DecodedPixels direct;
  ASSERT_TRUE(decode(bytes.data(), bytes.size(), direct));
  ASSERT_EQ(direct.width, width);
  ASSERT_EQ(direct.height, height);
  const std::vector<uint32_t> library = LibraryPixels(bytes, format);
  // std::equal below takes its length from library, so the count is settled first.
  ASSERT_EQ(library.size(), size_t(width) * height);
  EXPECT_TRUE(std::equal(library.begin(), library.end(), direct.pixels.begin()))
      << "the first pixels: " << std::hex << library[0] << " against " << direct.pixels[0];
}

class JpegDirect : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegDirect, SamePixelsAsTheImageLibrary) {
  const JpegCase& c = GetParam();
  std::vector<uint8_t> bytes = Encoded(c);
  ExpectLibraryPixels(bytes, FIF_JPEG, kaltex::DecodeJpegDirectly, c.width, c.height);
}

// The kinds vary chroma subsampling, scan layout and size. OddSides matters because 4:2:0 codes
// blocks of 16 x 16 pixels: 37 x 21 is stored as 48 x 32, and the padding must not reach the
// result. OnePixel is the extreme of the same case.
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
  // The cuts leave half of the file, all but the two-byte end-of-image marker, and three bytes
  // that stop inside the headers. Even a file lacking nothing but its end marker must be refused.
  for (size_t cut : {bytes.size() / 2, bytes.size() - 2, size_t{3}}) {
    EXPECT_FALSE(kaltex::DecodeJpegDirectly(bytes.data(), cut, direct)) << "cut at " << cut;
    EXPECT_TRUE(direct.pixels.empty());
  }
  std::vector<uint8_t> scrambled = bytes;
  // XOR with a nonzero value changes each of these 40 bytes, while the length and both ends of the
  // file stay as they were.
  for (size_t i = scrambled.size() / 3; i < scrambled.size() / 3 + 40; ++i) scrambled[i] ^= 0x5A;
  DecodedPixels viaLibrary;
  const bool taken = kaltex::DecodeJpegDirectly(scrambled.data(), scrambled.size(), direct);
  // Refusing the scrambled bytes is as acceptable as taking them, so taken itself is not checked;
  // only pixels that were actually given must agree with the library's.
  if (taken) {
    // Damage that libjpeg does not notice decodes as the library decodes it.
    EXPECT_TRUE(std::equal(direct.pixels.begin(), direct.pixels.end(),
                           LibraryPixels(scrambled).begin()));
  }
}

struct PngCase {
  const char* name;
  unsigned width;
  unsigned height;
  unsigned bpp;  // 24 RGB, 32 RGBA, 8 grey
  int flags;     // the library's saving flags
};

FIBITMAP* PngPicture(const PngCase& c) {
  if (c.bpp != 32) return Picture(c.width, c.height, c.bpp);
  // Alpha varies independently of the colours, so a decoder that dropped it or multiplied it into
  // them would differ. At x = 3, y = 2 the word is 0x850F1201: alpha 133, red 15, green 18, blue
  // 1.
  return support::Paint(c.width, c.height, 32, [](unsigned x, unsigned y) {
    return uint32_t((x * 37 + y * 11) & 255) << 24 | uint32_t(x * 5 & 255) << 16 |
           uint32_t(y * 9 & 255) << 8 | uint32_t((x ^ y) & 255);
  });
}

class PngDirect : public testing::TestWithParam<PngCase> {};

TEST_P(PngDirect, SamePixelsAsTheImageLibrary) {
  const PngCase& c = GetParam();
  std::vector<uint8_t> bytes = Saved(PngPicture(c), FIF_PNG, c.flags);
  ExpectLibraryPixels(bytes, FIF_PNG, kaltex::DecodePngDirectly, c.width, c.height);
}

// The interlaced sizes are not multiples of eight, so the passes of PNG's 8 x 8 interlacing
// pattern end in partly filled blocks at the right and bottom edges.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PngDirect,
    testing::Values(PngCase{"Rgb", 64, 48, 24, PNG_DEFAULT},
                    PngCase{"RgbWithAlpha", 40, 40, 32, PNG_DEFAULT},
                    PngCase{"Grey", 33, 17, 8, PNG_DEFAULT},
                    PngCase{"Interlaced", 45, 29, 24, PNG_INTERLACED},
                    PngCase{"InterlacedWithAlpha", 19, 23, 32, PNG_INTERLACED},
                    PngCase{"Uncompressed", 16, 16, 24, PNG_Z_NO_COMPRESSION},
                    PngCase{"OnePixel", 1, 1, 24, PNG_Z_BEST_SPEED}),
    [](const testing::TestParamInfo<PngCase>& info) { return std::string(info.param.name); });

// A chunk of type and data put into a PNG right after its header chunk.
std::vector<uint8_t> WithChunk(std::vector<uint8_t> png, const char* type,
                               const std::vector<uint8_t>& data) {
  // The length field is big-endian and counts only the data, not the type or the checksum.
  std::vector<uint8_t> chunk = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16),
                                uint8_t(data.size() >> 8), uint8_t(data.size())};
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  // The checksum covers type and data, so the loop starts after the four length bytes.
  for (size_t i = 4; i < chunk.size(); ++i) {
    crc ^= chunk[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  crc ^= 0xFFFFFFFFu;
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(uint8_t(crc >> shift));
  // The offset is 8 signature bytes plus the 25 of IHDR: 4 length, 4 type, 13 data and 4 checksum.
  // The chunks used here must come before the image data, and this place satisfies that.
  png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end());  // signature, IHDR
  return png;
}

TEST(PngDirectOthers, AreLeftToTheImageLibrary) {
  const std::vector<uint8_t> plain = Saved(Picture(32, 32, 24), FIF_PNG, PNG_DEFAULT);
  DecodedPixels direct;
  // The unchanged file must be accepted first; otherwise the refusals below would not show that
  // the added chunk or the damage caused them.
  ASSERT_TRUE(kaltex::DecodePngDirectly(plain.data(), plain.size(), direct));
  FIBITMAP* indexed = support::Blank(16, 16, 8);
  // A coloured entry keeps the palette from being a plain grey ramp, which the library would save
  // as a greyscale PNG, a kind that is decoded directly.
  FreeImage_GetPalette(indexed)[7] = RGBQUAD{10, 200, 30, 0};
  FIBITMAP* deep = FreeImage_AllocateT(FIT_RGB16, 8, 8);
  // The gamma bytes hold 40000, meaning 0.4, and tRNS names one RGB colour as three 16-bit
  // samples. Cutting 20 bytes removes the 12-byte IEND and the last 8 bytes of the chunk before
  // it. Saved frees indexed and deep.
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> others = {
      {"gamma", WithChunk(plain, "gAMA", {0, 0, 0x9C, 0x40})},
      {"sRGB", WithChunk(plain, "sRGB", {0})},
      {"transparent colour", WithChunk(plain, "tRNS", {0, 1, 0, 2, 0, 3})},
      {"palette", Saved(indexed, FIF_PNG, PNG_DEFAULT)},
      {"16 bits", Saved(deep, FIF_PNG, PNG_DEFAULT)},
      {"cut short", std::vector<uint8_t>(plain.begin(), plain.end() - 20)},
      {"damaged", [&] {
         std::vector<uint8_t> bytes = plain;
         // CRC-32 detects any single flipped bit in a chunk's type or data.
         bytes[bytes.size() / 2] ^= 0x40;
         return bytes;
       }()},
  };
  for (const auto& other : others) {
    EXPECT_FALSE(kaltex::DecodePngDirectly(other.second.data(), other.second.size(), direct))
        << other.first;
    // direct still holds the accepted picture when the loop starts, so the first refusal also
    // shows that old pixels are cleared.
    EXPECT_TRUE(direct.pixels.empty()) << other.first;
  }
}

}  // namespace
