// Headers that claim pictures of billions of pixels: refused as unreadable
// before the library clears gigabytes for them, the record left empty.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "intake/gif_header.h"
#include "intake/intake.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

using namespace kaltex;

namespace {

using support::PutLe16;

// A 16 x 16 picture of bpp bits saved in format: the file's bytes.
std::string Saved(FREE_IMAGE_FORMAT format, unsigned bpp, const std::string& path) {
  return support::SavedBytes(support::Blank(16, 16, bpp), format, path);
}

// Offset of the first image descriptor of a GIF written by the library.
size_t GifDescriptor(const std::string& bytes) {
  size_t at = 13 + ((bytes[10] & 0x80) ? 3 * (2u << (bytes[10] & 7)) : 0);
  while (at < bytes.size() && bytes[at] == 0x21) {  // extensions
    at += 2;
    while (at < bytes.size() && bytes[at] != 0) at += 1 + static_cast<unsigned char>(bytes[at]);
    ++at;
  }
  return at;
}

void ExpectRefused(const TempDir& dir, const std::string& name, const std::string& bytes) {
  dir.Write(name, bytes);
  SourceImage image;
  image.width = 2;
  image.height = 2;
  image.pixels.assign(4, 7u);
  support::ExpectNotLoaded(image, dir / name);
}

TEST(IntakeHostile, HugeTargaAndBitmapHeaders) {
  TempDir dir;
  std::string tga = Saved(FIF_TARGA, 32, dir / "v.tga");
  PutLe16(tga, 12, 0xFFFF);
  PutLe16(tga, 14, 0xFFFF);
  ExpectRefused(dir, "huge.tga", tga);
  std::string bmp = Saved(FIF_BMP, 24, dir / "v.bmp");
  PutLe16(bmp, 18, 0xFFFF);
  PutLe16(bmp, 20, 0x0001);  // width 131071
  PutLe16(bmp, 22, 0xFFFF);
  ExpectRefused(dir, "huge.bmp", bmp);
}

// Sizes within the hard limit but far beyond what the file could hold: a
// damaged header, not a picture worth a 100 MB texture.
TEST(IntakeHostile, SizeBeyondWhatTheFileCanHold) {
  TempDir dir;
  std::string bmp = Saved(FIF_BMP, 24, dir / "v.bmp");
  PutLe16(bmp, 18, 32);
  PutLe16(bmp, 22, 0x4020);
  PutLe16(bmp, 24, 0x0020);  // 32 x 2,113,568 pixels in under 1 KiB
  ExpectRefused(dir, "tall.bmp", bmp);
  std::string tga = Saved(FIF_TARGA, 32, dir / "v.tga");
  PutLe16(tga, 12, 8192);
  PutLe16(tga, 14, 8192);
  ExpectRefused(dir, "wide.tga", tga);
}

// A large picture from a file big enough to hold it still loads.
TEST(IntakeHostile, LargePictureFromAPlausibleFileLoads) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(support::SaveAndUnload(support::Blank(4096, 4112, 8), FIF_BMP, dir / "big.bmp"));
  SourceImage image;
  EXPECT_TRUE(LoadSourceImage(image, dir / "big.bmp"));
  EXPECT_EQ(image.width, 4096);
  EXPECT_EQ(image.height, 4112);
}

TEST(IntakeHostile, HugeGifFrame) {
  TempDir dir;
  std::string gif = Saved(FIF_GIF, 8, dir / "v.gif");
  size_t at = GifDescriptor(gif);
  ASSERT_LT(at + 9, gif.size());
  ASSERT_EQ(gif[at], 0x2C);
  GifFrameSize size;
  auto bytes = [](const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); };
  ASSERT_TRUE(ReadGifFrameSize(bytes(gif), gif.size(), size));
  EXPECT_EQ(size.width, 16u);
  EXPECT_EQ(size.height, 16u);
  PutLe16(gif, at + 5, 0xFFFF);
  PutLe16(gif, at + 7, 0xFFFF);
  ExpectRefused(dir, "huge.gif", gif);
  // The same file cut inside its blocks is no frame at all.
  EXPECT_FALSE(ReadGifFrameSize(bytes(gif), at, size));
}

TEST(IntakeHostile, HugePcxHeader) {
  TempDir dir;
  std::string pcx(128, '\0');
  pcx[0] = 10;
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 8;
  PutLe16(pcx, 8, 0xFFFE);
  PutLe16(pcx, 10, 0xFFFE);
  pcx[65] = 3;
  PutLe16(pcx, 66, 0xFFFF);
  PutLe16(pcx, 68, 1);
  ExpectRefused(dir, "huge.pcx", pcx + std::string(64, '\xC1'));
}

// A format whose size cannot be read ahead (SGI here) is refused even when
// it is small; the six formats the program is for all can be.
TEST(IntakeHostile, FormatWithoutAHeaderProbeIsRefused) {
  TempDir dir;
  std::string sgi(512, '\0');
  const unsigned char header[] = {0x01, 0xDA, 0, 1, 0, 3, 0, 16, 0, 16, 0, 3};
  for (size_t i = 0; i < sizeof header; ++i) sgi[i] = static_cast<char>(header[i]);
  sgi += std::string(16 * 16 * 3, '\x40');
  dir.Write("v.sgi", sgi);
  ASSERT_EQ(FreeImage_GetFileType((dir / "v.sgi").c_str(), 0), FIF_SGI);
  FIBITMAP* direct = FreeImage_Load(FIF_SGI, (dir / "v.sgi").c_str(), 0);
  ASSERT_NE(direct, nullptr) << "the library itself decodes it";
  FreeImage_Unload(direct);
  ExpectRefused(dir, "disguised.png", sgi);
}

// Damaged files make the decoders complain; none of that reaches the
// console: the only lines are the program's own.
TEST(IntakeHostile, NoLibraryChatterOnTheConsole) {
  TempDir scratch, work;
  std::string palette;
  for (int i = 0; i < 256; ++i) palette += std::string{char(i), char(i), char(i)};
  work.Write("pal.act", palette);
  std::string jpeg = Saved(FIF_JPEG, 24, scratch / "v.jpg");
  std::string png = Saved(FIF_PNG, 24, scratch / "v.png");
  std::string badCrc = png;
  badCrc[png.size() - 20] ^= 0x55;  // inside the image data
  work.Write("img/cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
  work.Write("img/cut.png", png.substr(0, png.size() * 2 / 3));
  work.Write("img/crc.png", badCrc);
  RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "img", "-Replace"}, work.path());
  EXPECT_EQ(run.exitCode, 0) << run.out;
  std::istringstream lines(run.out.substr(run.out.find(":: ")));
  std::string line;
  while (std::getline(lines, line)) {
    bool own = line.rfind(":: ", 0) == 0 || line.rfind("   ", 0) == 0 ||
               line.rfind("Writing img/", 0) == 0 || line.rfind("Converted 3 file(s)", 0) == 0 ||
               (line.rfind("img/", 0) == 0 && line.find(": unable to read!") != std::string::npos);
    EXPECT_TRUE(own) << "stray line: " << line << "\n" << run.out;
  }
}

}  // namespace
