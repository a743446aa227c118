// Headers that claim pictures of billions of pixels: refused as unreadable
// before the library clears gigabytes for them, the record left empty.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "intake/gif_header.h"
#include "intake/intake.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

using namespace kaltex;

namespace {

using support::PutLe16;
using support::SavedBlank;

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
  std::string tga = SavedBlank(FIF_TARGA, 32, dir / "v.tga");
  PutLe16(tga, 12, 0xFFFF);
  PutLe16(tga, 14, 0xFFFF);
  ExpectRefused(dir, "huge.tga", tga);
  std::string bmp = SavedBlank(FIF_BMP, 24, dir / "v.bmp");
  PutLe16(bmp, 18, 0xFFFF);
  PutLe16(bmp, 20, 0x0001);  // width 131071
  PutLe16(bmp, 22, 0xFFFF);
  ExpectRefused(dir, "huge.bmp", bmp);
}

// Sizes within the hard limit but far beyond what the file could hold: a
// damaged header, not a picture worth a 100 MB texture.
TEST(IntakeHostile, SizeBeyondWhatTheFileCanHold) {
  TempDir dir;
  std::string bmp = SavedBlank(FIF_BMP, 24, dir / "v.bmp");
  PutLe16(bmp, 18, 32);
  PutLe16(bmp, 22, 0x4020);
  PutLe16(bmp, 24, 0x0020);  // 32 x 2,113,568 pixels in under 1 KiB
  ExpectRefused(dir, "tall.bmp", bmp);
  std::string tga = SavedBlank(FIF_TARGA, 32, dir / "v.tga");
  PutLe16(tga, 12, 8192);
  PutLe16(tga, 14, 8192);
  ExpectRefused(dir, "wide.tga", tga);
}

// A large picture from a file big enough to hold it still loads.
TEST(IntakeHostile, LargePictureFromAPlausibleFileLoads) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(support::SaveAndUnload(support::Blank(4096, 4112, 8), FIF_BMP, dir / "big.bmp"));
  SourceImage image;
  EXPECT_TRUE(support::Load(image, dir / "big.bmp").ok());
  EXPECT_EQ(image.width, 4096);
  EXPECT_EQ(image.height, 4112);
}

TEST(IntakeHostile, HugeGifFrame) {
  TempDir dir;
  std::string gif = SavedBlank(FIF_GIF, 8, dir / "v.gif");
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

// Damaged files kept as fixtures: data short of what the header claims, or
// data that leads outside the picture.  The library's own readers turned
// several of these into textures of uninitialised memory.
struct DamagedFixture {
  const char* file;
  const char* fault;
};
const DamagedFixture kDamagedFixtures[] = {
    {"pcx-short-lines.pcx", "24-bit PCX, 4 bytes per line for 13 pixels"},
    {"pcx-8-short-lines.pcx", "8-bit PCX, 6 bytes per line for 13 pixels"},
    {"pcx-8-cut.pcx", "8-bit PCX cut inside its data: no end palette"},
    {"tga-rle-truncated.tga", "RLE TGA whose packets end two rows early"},
    {"tga-rle-no-footer-cut.tga", "RLE TGA cut after a few packets"},
    {"tga-rle-past-end.tga", "RLE TGA run of 128 pixels in a picture of 91"},
    {"tga-raw-truncated.tga", "raw TGA without its last two rows"},
    {"tga-index-beyond-map.tga", "colour-mapped TGA with indices past its 16-entry map"},
    {"bmp-rows-missing.bmp", "BMP missing its last rows"},
    {"bmp-rle8-cut.bmp", "RLE8 BMP ending before its end-of-bitmap mark"},
    {"bmp-rle4-run-past-row.bmp", "RLE4 BMP run of 200 pixels in a row of 13"},
    {"bmp-palette-cut.bmp", "8-bit BMP cut inside its colour table"},
};

std::string DamagedFolder() { return SourceDir() + "/tests/fixtures/images/damaged"; }

class DamagedFixtureFile : public ::testing::TestWithParam<DamagedFixture> {};

TEST_P(DamagedFixtureFile, IsRefused) {
  TempDir dir;
  ExpectRefused(dir, GetParam().file, ReadFileBytes(DamagedFolder() + "/" + GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedFixtureFile, ::testing::ValuesIn(kDamagedFixtures),
                         [](const ::testing::TestParamInfo<DamagedFixture>& info) {
                           std::string name = info.param.file;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Every file of the folder is in the table above, with what is wrong with it.
TEST(IntakeHostile, EveryDamagedFixtureIsListed) {
  for (const std::string& name : ListNames(DamagedFolder())) {
    bool listed = false;
    for (const DamagedFixture& fixture : kDamagedFixtures) listed |= name == fixture.file;
    EXPECT_TRUE(listed) << name;
  }
}

uint32_t Crc(const std::string& bytes) {
  return FreeImage_ZLibCRC32(0, reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                             static_cast<DWORD>(bytes.size()));
}

std::string BigEndian32(uint32_t value) {
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string PngChunk(const std::string& type, const std::string& data) {
  return BigEndian32(static_cast<uint32_t>(data.size())) + type + data + BigEndian32(Crc(type + data));
}

// A 1-bit grey PNG of side x side pixels, all black: a few dozen kilobytes
// that the library would inflate to side * side / 8 bytes, then convert to
// 4 bytes a pixel.
std::string BombPng(unsigned side) {
  std::vector<BYTE> rows(size_t{side} * (side / 8 + 1), 0);  // filter byte + pixels
  std::vector<BYTE> packed(rows.size() + rows.size() / 500 + 64);
  DWORD length = FreeImage_ZLibCompress(packed.data(), static_cast<DWORD>(packed.size()),
                                        rows.data(), static_cast<DWORD>(rows.size()));
  std::string header = BigEndian32(side) + BigEndian32(side) + std::string{1, 0, 0, 0, 0};
  return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) +
         PngChunk("IDAT", std::string(reinterpret_cast<char*>(packed.data()), length)) +
         PngChunk("IEND", "");
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The 32 KB PNG of 16384 x 16384 took 2.9 GB: now refused from its
// header, before anything of its size is allocated.
TEST(IntakeHostile, DecompressionBombIsRefusedQuickly) {
  TempDir dir;
  std::string bomb = BombPng(16384);
  ASSERT_LT(bomb.size(), 64u * 1024u);
  dir.Write("bomb.png", bomb);
  FIBITMAP* header = FreeImage_Load(FIF_PNG, (dir / "bomb.png").c_str(), FIF_LOAD_NOPIXELS);
  ASSERT_NE(header, nullptr) << "a well-formed PNG";
  EXPECT_EQ(FreeImage_GetWidth(header), 16384u);
  FreeImage_Unload(header);
  long peakBefore = PeakKilobytes();
  auto start = std::chrono::steady_clock::now();
  ExpectRefused(dir, "bomb.png", bomb);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_LT(PeakKilobytes() - peakBefore, 64 * 1024) << "kilobytes more at the peak";
}

size_t VirtualBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Loads path in a child process whose address space may grow by at most
// headroom bytes; true when the child refused the picture cleanly (no crash,
// record empty).
bool RefusedWithinHeadroom(const std::string& path, size_t headroom) {
  pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = VirtualBytes() + headroom;
    setrlimit(RLIMIT_AS, &limit);
    SourceImage image;
    bool refused = !support::Load(image, path).ok() && image.pixels.empty();
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A picture whose buffer cannot be had is refused, not a crash: a 4096 x 4096
// bitmap of 16 MiB read into memory fine, but 64 MiB of pixels are not there.
TEST(IntakeHostile, FailedAllocationRefusesThePicture) {
  if (support::kSanitized) {
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
  }
  TempDir dir;
  FIBITMAP* bitmap = FreeImage_Allocate(4096, 4096, 8);
  RGBQUAD* palette = FreeImage_GetPalette(bitmap);
  for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
  ASSERT_TRUE(FreeImage_Save(FIF_BMP, bitmap, (dir / "big.bmp").c_str(), 0));
  FreeImage_Unload(bitmap);
  EXPECT_TRUE(RefusedWithinHeadroom(dir / "big.bmp", 40u << 20));
  EXPECT_FALSE(RefusedWithinHeadroom(dir / "big.bmp", 1024u << 20)) << "loads with room";
}

}  // namespace
