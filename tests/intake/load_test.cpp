// Loading real image files of every format through the intake module.
#include <FreeImage.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "intake/intake.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

using namespace kaltex;

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

using support::Paint;
using support::Painter;
using support::PutLe16;
using support::SaveAndUnload;

// Top half red, bottom half blue.
uint32_t RedOverBlue(unsigned, unsigned y, unsigned height) { return y < height / 2 ? kRed : kBlue; }

// A palettised GIF: index 0 red, 1 blue, 2 green (transparent when asked).
void SaveGif(const std::string& path, unsigned width, unsigned height, bool transparentGreen,
             const std::function<BYTE(unsigned x, unsigned y)>& indexAt) {
  FIBITMAP* bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 8);
  RGBQUAD* palette = FreeImage_GetPalette(bitmap);
  palette[0] = RGBQUAD{0, 0, 255, 0};
  palette[1] = RGBQUAD{255, 0, 0, 0};
  palette[2] = RGBQUAD{0, 255, 0, 0};
  for (unsigned y = 0; y < height; ++y) {
    BYTE* row = FreeImage_GetScanLine(bitmap, static_cast<int>(height - 1 - y));
    for (unsigned x = 0; x < width; ++x) row[x] = indexAt(x, y);
  }
  if (transparentGreen) FreeImage_SetTransparentIndex(bitmap, 2);
  SaveAndUnload(bitmap, FIF_GIF, path);
}

// One run-length encoded PCX scan line piece.
void PcxRun(std::string& body, unsigned char value, unsigned count) {
  while (count > 0) {
    unsigned run = count > 63 ? 63 : count;
    body += static_cast<char>(0xC0 | run);
    body += static_cast<char>(value);
    count -= run;
  }
}

// A 24-bit (3 planes of 8 bits) run-length encoded PCX, top row first.
std::string MakePcx24(unsigned width, unsigned height, const Painter& painter) {
  unsigned bytesPerLine = width + (width & 1);
  std::string bytes(128, '\0');
  bytes[0] = 10;  // manufacturer
  bytes[1] = 5;   // version
  bytes[2] = 1;   // run-length encoding
  bytes[3] = 8;   // bits per plane
  PutLe16(bytes, 8, width - 1);
  PutLe16(bytes, 10, height - 1);
  PutLe16(bytes, 12, 72);
  PutLe16(bytes, 14, 72);
  bytes[65] = 3;  // planes
  PutLe16(bytes, 66, bytesPerLine);
  PutLe16(bytes, 68, 1);
  for (unsigned y = 0; y < height; ++y) {
    for (int shift : {16, 8, 0}) {
      for (unsigned x = 0; x < bytesPerLine; ++x) {
        unsigned char value = x < width ? static_cast<unsigned char>(painter(x, y) >> shift) : 0;
        PcxRun(bytes, value, 1);
      }
    }
  }
  return bytes;
}

// The pixel at column x of buffer row y: the record keeps the top row of the
// picture first, so y counts from the top.
uint32_t PixelAt(const SourceImage& image, int x, int rowFromTop) {
  return image.pixels[static_cast<size_t>(rowFromTop) * image.width + x];
}

bool Near(uint32_t actual, uint32_t expected, int tolerance) {
  for (int shift : {0, 8, 16, 24}) {
    int a = static_cast<int>((actual >> shift) & 0xFF);
    int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

struct FormatCase {
  const char* name;
  const char* file;
  int tolerance;  // JPEG is lossy
};

// Writes a 16 x 32 red-over-blue picture in the given format.
void WriteRedOverBlue(const TempDir& dir, const FormatCase& format) {
  const unsigned width = 16, height = 32;
  Painter painter = [&](unsigned x, unsigned y) { return RedOverBlue(x, y, height); };
  std::string path = dir / format.file;
  std::string name = format.name;
  if (name == "PNG") SaveAndUnload(Paint(width, height, 24, painter), FIF_PNG, path);
  if (name == "BMP") SaveAndUnload(Paint(width, height, 24, painter), FIF_BMP, path);
  if (name == "TGA") SaveAndUnload(Paint(width, height, 24, painter), FIF_TARGA, path);
  if (name == "JPEG") SaveAndUnload(Paint(width, height, 24, painter), FIF_JPEG, path);
  if (name == "GIF") SaveGif(path, width, height, false, [&](unsigned, unsigned y) {
    return static_cast<BYTE>(y < height / 2 ? 0 : 1);
  });
  if (name == "PCX") dir.Write(format.file, MakePcx24(width, height, painter));
}

class IntakeFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(IntakeFormats, LoadsSizeRowOrderAndOpaqueAlpha) {
  const FormatCase& format = GetParam();
  TempDir dir;
  WriteRedOverBlue(dir, format);
  SourceImage image;
  ASSERT_TRUE(support::Load(image, dir / format.file).ok()) << format.name;
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 32);
  ASSERT_EQ(image.pixels.size(), 16u * 32u);
  // First row of the buffer is the top (red) row; the last is the bottom (blue).
  for (int x = 0; x < 16; ++x) {
    EXPECT_TRUE(Near(PixelAt(image, x, 0), kRed, format.tolerance)) << support::Hex(PixelAt(image, x, 0));
    EXPECT_TRUE(Near(PixelAt(image, x, 31), kBlue, format.tolerance)) << support::Hex(PixelAt(image, x, 31));
  }
  for (uint32_t pixel : image.pixels) ASSERT_EQ(pixel >> 24, 255u) << format.name;
}

INSTANTIATE_TEST_SUITE_P(AllSix, IntakeFormats,
                         ::testing::Values(FormatCase{"PNG", "a.png", 0},
                                           FormatCase{"BMP", "a.bmp", 0},
                                           FormatCase{"TGA", "a.tga", 0},
                                           FormatCase{"JPEG", "a.jpg", 24},
                                           FormatCase{"GIF", "a.gif", 0},
                                           FormatCase{"PCX", "a.pcx", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The format comes from the content: a PNG named .tga still loads.
TEST(IntakeLoad, FormatFromContentNotExtension) {
  TempDir dir;
  support::SaveSolid(FIF_PNG, kRed, dir / "really_png.tga");
  SourceImage image;
  ASSERT_TRUE(support::Load(image, dir / "really_png.tga").ok());
  EXPECT_EQ(image.pixels[0], kRed);
}

// Distinct colours in every corner pin down column order as well.
TEST(IntakeLoad, PixelWordLayoutAndColumnOrder) {
  TempDir dir;
  Painter painter = [](unsigned x, unsigned y) -> uint32_t {
    return 0xFF000000u | (x << 16) | (y << 8) | ((x * 3 + y) & 0xFF);
  };
  SaveAndUnload(Paint(16, 20, 24, painter), FIF_PNG, dir / "grid.png");
  SourceImage image;
  ASSERT_TRUE(support::Load(image, dir / "grid.png").ok());
  ASSERT_EQ(image.width, 16);
  ASSERT_EQ(image.height, 20);
  for (unsigned y = 0; y < 20; ++y) {
    for (unsigned x = 0; x < 16; ++x) {
      ASSERT_EQ(PixelAt(image, static_cast<int>(x), static_cast<int>(y)), painter(x, y))
          << x << "," << y;
    }
  }
}

TEST(IntakeLoad, AlphaChannelIsKept) {
  TempDir dir;
  Painter painter = [](unsigned x, unsigned y) -> uint32_t {
    uint32_t alpha = (x * 16 + y) & 0xFF;
    return (alpha << 24) | 0x00336699u;
  };
  for (auto [format, name] : {std::pair{FIF_PNG, "alpha.png"}, std::pair{FIF_TARGA, "alpha.tga"}}) {
    SaveAndUnload(Paint(16, 16, 32, painter), format, dir / name);
    SourceImage image;
    ASSERT_TRUE(support::Load(image, dir / name).ok()) << name;
    for (unsigned y = 0; y < 16; ++y) {
      for (unsigned x = 0; x < 16; ++x) {
        ASSERT_EQ(PixelAt(image, static_cast<int>(x), static_cast<int>(y)), painter(x, y))
            << name << " " << x << "," << y;
      }
    }
  }
}

TEST(IntakeLoad, GifTransparentIndexGivesAlphaZero) {
  TempDir dir;
  SaveGif(dir / "t.gif", 16, 16, true,
          [](unsigned x, unsigned) { return static_cast<BYTE>(x < 8 ? 2 : 0); });
  SourceImage image;
  ASSERT_TRUE(support::Load(image, dir / "t.gif").ok());
  EXPECT_EQ(PixelAt(image, 0, 0) >> 24, 0u);
  EXPECT_EQ(PixelAt(image, 15, 0), kRed);
}

// A file's name is taken letter for letter: a hidden name, a backslash
// (part of the name, never a folder separator) and wildcard characters.
TEST(IntakeLoad, NamesAreTakenLetterForLetter) {
  TempDir dir;
  dir.MakeDir("sub");
  const struct {
    const char* name;
    FREE_IMAGE_FORMAT format;
  } files[] = {{".hidden.bmp", FIF_BMP}, {"sub\\b.png", FIF_PNG}, {"odd?name*.png", FIF_PNG}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    support::SaveSolid(file.format, kBlue, dir / file.name);
    SourceImage image;
    EXPECT_TRUE(support::Load(image, dir / file.name).ok());
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.pixels.size(), 256u);
  }
  SourceImage image;
  EXPECT_FALSE(support::Load(image, dir / "sub/b.png").ok());
}

// Every failure leaves the record empty, also when it held an image before.
TEST(IntakeLoad, FailuresLeaveTheRecordEmpty) {
  TempDir dir;
  support::SaveSolid(FIF_PNG, kBlue, dir / "good.png");
  dir.Write("text.png", "This is not an image, only some words.\n");
  dir.Write("empty.tga", "");
  dir.MakeDir("folder.png");
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0666), 0);
  // Only "ab.png" exists: the "?" must not stand for the "b".
  support::SaveSolid(FIF_PNG, kBlue, dir / "ab.png");
  for (const char* name : {"missing.png", "text.png", "empty.tga", "folder.png", "pipe.png",
                           "a?.png", "*.png", ""}) {
    SourceImage image;
    ASSERT_TRUE(support::Load(image, dir / "good.png").ok());
    ASSERT_FALSE(image.pixels.empty());
    support::ExpectNotLoaded(image, dir / name);
  }
}

}  // namespace
