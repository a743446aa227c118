// Our TGA, PCX and BMP decoders against the image library, pixel for pixel,
// on every valid file of the seed corpus (fuzz/corpus/image, written by
// fuzz/make_image_corpus.cpp); and the whole intake on the same files.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "intake/decoders.h"
#include "intake/intake.h"
#include "support/images.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

std::string CorpusFolder() { return SourceDir() + "/fuzz/corpus/image"; }

std::string Extension(const std::string& name) { return name.substr(name.rfind('.') + 1); }

// The library's decoding as 32-bit words, bottom row first (its own order).
bool LibraryPixels(const std::string& path, unsigned& width, unsigned& height,
                   std::vector<uint32_t>& pixels) {
  FIBITMAP* loaded = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
  if (loaded == nullptr) return false;
  FIBITMAP* bitmap = FreeImage_ConvertTo32Bits(loaded);
  FreeImage_Unload(loaded);
  if (bitmap == nullptr) return false;
  width = FreeImage_GetWidth(bitmap);
  height = FreeImage_GetHeight(bitmap);
  pixels.assign(size_t{width} * height, 0);
  FreeImage_ConvertToRawBits(reinterpret_cast<BYTE*>(pixels.data()), bitmap,
                             static_cast<int>(width * 4), 32, 0x00FF0000, 0x0000FF00,
                             0x000000FF, FALSE);
  FreeImage_Unload(bitmap);
  return true;
}

Status DecodeOwn(const std::string& extension, const std::string& bytes, DecodedPixels& out) {
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (extension == "tga") return DecodeTga(data, bytes.size(), out);
  if (extension == "pcx") return DecodePcx(data, bytes.size(), out);
  return DecodeBmp(data, bytes.size(), out);
}

// Files the library reads wrongly or not at all: each is checked against a
// sibling of the corpus that holds the same picture in another layout.
struct LibraryGap {
  const char* file;
  const char* why;
};
const LibraryGap kLibraryGaps[] = {
    {"tga-15.tga", "the library does not read 15-bit TGA"},
    {"pcx-4.pcx", "the library does not read 4-bit PCX"},
    {"pcx-1-4planes.pcx", "the library drops the last partial byte of each plane"},
    {"bmp-v5-32-masks.bmp", "the library does not read 32-bit masks of another order"},
};

// The same picture in two layouts: own decodings equal under mask.
struct Sibling {
  const char* file;
  const char* sameAs;
  uint32_t mask;
};
const Sibling kSiblings[] = {
    {"tga-15.tga", "tga-16-attribute-alpha.tga", 0x00FFFFFF},
    {"tga-24-top-left.tga", "tga-24.tga", ~0u},
    {"tga-24-bottom-right.tga", "tga-24.tga", ~0u},
    {"tga-32-top-right.tga", "tga-32.tga", ~0u},
    {"pcx-4.pcx", "pcx-8.pcx", ~0u},
    {"pcx-1-4planes.pcx", "pcx-8.pcx", ~0u},
    {"pcx-24-raw.pcx", "pcx-24.pcx", ~0u},
    {"bmp-24-top-down.bmp", "bmp-24.bmp", ~0u},
    {"bmp-core-8.bmp", "bmp-8.bmp", ~0u},
    {"bmp-v5-32-masks.bmp", "bmp-32.bmp", ~0u},
    {"bmp-16-565-masks.bmp", "bmp-16-565.bmp", ~0u},
};

const LibraryGap* GapOf(const std::string& name) {
  for (const LibraryGap& gap : kLibraryGaps) {
    if (name == gap.file) return &gap;
  }
  return nullptr;
}

// Colour bits the library gets right: it ignores the alpha bit of 16-bit TGA.
uint32_t LibraryMask(const std::string& name) {
  return name == "tga-16-attribute-alpha.tga" ? 0x00FFFFFFu : ~0u;
}

DecodedPixels DecodeCorpusFile(const std::string& name) {
  DecodedPixels own;
  std::string bytes = ReadFileBytes(CorpusFolder() + "/" + name);
  EXPECT_TRUE(DecodeOwn(Extension(name), bytes, own).ok()) << name;
  return own;
}

class CorpusFile : public ::testing::TestWithParam<std::string> {};
class OwnFormatFile : public ::testing::TestWithParam<std::string> {};

// Our decoder stores the top row first: its row y is the library's row
// height - 1 - y.
TEST_P(OwnFormatFile, OwnDecoderMatchesTheLibrary) {
  const std::string name = GetParam();
  if (const LibraryGap* gap = GapOf(name)) GTEST_SKIP() << gap->why;
  unsigned width = 0, height = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(LibraryPixels(CorpusFolder() + "/" + name, width, height, expected)) << name;
  DecodedPixels own = DecodeCorpusFile(name);
  ASSERT_FALSE(own.pixels.empty());
  ASSERT_EQ(own.width, width);
  ASSERT_EQ(own.height, height);
  uint32_t mask = LibraryMask(name);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint32_t mine = own.pixels[size_t{y} * width + x] & mask;
      uint32_t library = expected[size_t{height - 1 - y} * width + x] & mask;
      ASSERT_EQ(support::Hex(mine), support::Hex(library)) << name << " at " << x << "," << y << " from the top";
    }
  }
}

// The whole intake gives every format's picture top row first (the library
// keeps its rows bottom up).
TEST_P(CorpusFile, IntakeGivesTheLibrarysPictureTopRowFirst) {
  if (const LibraryGap* gap = GapOf(GetParam())) GTEST_SKIP() << gap->why;
  const std::string path = CorpusFolder() + "/" + GetParam();
  unsigned width = 0, height = 0;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(LibraryPixels(path, width, height, expected));
  SourceImage image;
  ASSERT_TRUE(support::Load(image, path).ok());
  ASSERT_EQ(image.width, static_cast<int32_t>(width));
  ASSERT_EQ(image.height, static_cast<int32_t>(height));
  uint32_t mask = LibraryMask(GetParam());
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      uint32_t loaded = image.pixels[size_t{y} * width + x] & mask;
      uint32_t library = expected[size_t{height - 1 - y} * width + x] & mask;
      ASSERT_EQ(support::Hex(loaded), support::Hex(library)) << "at " << x << "," << y << " from the top";
    }
  }
}

std::vector<std::string> CorpusNames() { return ListNames(CorpusFolder()); }

// The corpus files of the formats our own decoders read.
std::vector<std::string> OwnFormatNames() {
  std::vector<std::string> names;
  for (const std::string& name : CorpusNames()) {
    std::string extension = Extension(name);
    if (extension == "tga" || extension == "pcx" || extension == "bmp") names.push_back(name);
  }
  return names;
}

// "tga-24-top-left.tga" -> "tga_24_top_left_tga"
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(SeedCorpus, CorpusFile, ::testing::ValuesIn(CorpusNames()), TestName);
INSTANTIATE_TEST_SUITE_P(SeedCorpus, OwnFormatFile, ::testing::ValuesIn(OwnFormatNames()),
                         TestName);

TEST(IntakeDecoders, SeedCorpusHoldsEveryFormat) {
  std::vector<std::string> names = CorpusNames();
  for (const char* extension : {"tga", "pcx", "bmp", "png", "jpg", "gif"}) {
    size_t count = 0;
    for (const std::string& name : names) count += Extension(name) == extension;
    EXPECT_GE(count, 1u) << extension;
  }
}

class SamePicture : public ::testing::TestWithParam<Sibling> {};

TEST_P(SamePicture, DecodesAlikeInBothLayouts) {
  const Sibling& pair = GetParam();
  DecodedPixels a = DecodeCorpusFile(pair.file);
  DecodedPixels b = DecodeCorpusFile(pair.sameAs);
  ASSERT_FALSE(a.pixels.empty() || b.pixels.empty());
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  for (size_t i = 0; i < size_t{a.width} * a.height; ++i) {
    ASSERT_EQ(support::Hex(a.pixels[i] & pair.mask), support::Hex(b.pixels[i] & pair.mask))
        << pair.file << " pixel " << i % a.width << "," << i / a.width << " from the top";
  }
}

std::string SiblingName(const ::testing::TestParamInfo<Sibling>& info) {
  std::string name = std::string(info.param.file) + "_as_" + info.param.sameAs;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(SeedCorpus, SamePicture, ::testing::ValuesIn(kSiblings), SiblingName);

// Every file the library cannot check has a sibling that it can.
TEST(IntakeDecoders, EveryLibraryGapHasACheckedSibling) {
  for (const LibraryGap& gap : kLibraryGaps) {
    const char* sibling = nullptr;
    for (const Sibling& pair : kSiblings) {
      if (std::string(pair.file) == gap.file) sibling = pair.sameAs;
    }
    ASSERT_NE(sibling, nullptr) << gap.file;
    EXPECT_EQ(GapOf(sibling), nullptr) << gap.file << " -> " << sibling;
    EXPECT_TRUE(PathExists(CorpusFolder() + "/" + gap.file)) << gap.file;
  }
}

// The committed corpus is exactly what fuzz/make_image_corpus.cpp writes.
TEST(IntakeDecoders, SeedCorpusIsWhatItsWriterWrites) {
  TempDir fresh;
  std::string command = std::string(KALTEX_CORPUS_MAKER) + " '" + fresh.path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_EQ(ListNames(fresh.path()), CorpusNames());
  for (const std::string& name : CorpusNames()) {
    EXPECT_TRUE(ReadFileBytes(fresh / name) == ReadFileBytes(CorpusFolder() + "/" + name)) << name;
  }
}

// The ceiling: 16384 a side and 2^26 pixels; beyond 4096 x 4096 the file
// must also be large enough to hold the picture plausibly.
TEST(IntakeDecoders, DecodedSizeCeiling) {
  struct Case {
    uint64_t width, height, fileBytes;
    Reason expected;
  };
  const uint64_t kBig = 1u << 30;
  const Case cases[] = {
      {16, 16, 10, Reason::Ok},
      {4096, 4096, 10, Reason::Ok},
      {16384, 4096, kBig, Reason::Ok},
      {8192, 8192, kBig, Reason::Ok},
      {16385, 1, kBig, Reason::TooLarge},
      {1, 16385, kBig, Reason::TooLarge},
      {8192, 8193, kBig, Reason::TooLarge},
      {16384, 16384, kBig, Reason::TooLarge},
      {uint64_t{1} << 40, uint64_t{1} << 40, kBig, Reason::TooLarge},
      {8192, 8192, 4096, Reason::Damaged},
      {0, 16, kBig, Reason::Damaged},
      {16, 0, kBig, Reason::Damaged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckDecodedSize(c.width, c.height, c.fileBytes).reason, c.expected)
        << c.width << " x " << c.height << " from " << c.fileBytes << " bytes";
  }
  EXPECT_EQ(PICTURE_MAX_PIXELS, uint64_t{8192} * 8192);
  // A size beyond the ceiling is named as the header claims it.
  EXPECT_EQ(CheckDecodedSize(20000, 20000, kBig).message, "too large: 20000x20000");
}

// The format comes from the content: every corpus file is told by its bytes
// as what its name says, and bytes of no such format are no format.
TEST(IntakeDecoders, FormatIsToldFromTheBytes) {
  const std::pair<const char*, const char*> byExtension[] = {
      {"tga", "TGA"}, {"pcx", "PCX"}, {"bmp", "BMP"}, {"png", "PNG"}, {"jpg", "JPEG"}, {"gif", "GIF"}};
  // The name of the format found, "" for none.
  auto sniffed = [](const std::string& bytes) -> std::string {
    const ImageFormatRow* format =
        SniffImageFormat(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return format ? format->name : "";
  };
  for (const std::string& name : CorpusNames()) {
    std::string bytes = ReadFileBytes(CorpusFolder() + "/" + name);
    std::string expected;
    for (const auto& [extension, format] : byExtension) {
      if (Extension(name) == extension) expected = format;
    }
    EXPECT_EQ(sniffed(bytes), expected) << name;
  }
  const std::string noImages[] = {"", "B", "GIF8", "This is not an image, only some words.\n",
                                  std::string("\x01\xDA\x00\x01\x00\x03", 6) + std::string(40, '\0')};
  for (const std::string& bytes : noImages) {
    EXPECT_EQ(sniffed(bytes), "") << bytes;
  }
}

// A file that both a signature and the TGA guess would take is the format
// of the signature; the map-texture look-up tries .tga first.
TEST(IntakeDecoders, SignaturesBeforeTheTargaGuess) {
  // Byte 0 is PCX's manufacturer and a TGA's ID length, byte 1 PCX version 0
  // and no TGA colour map, byte 2 PCX run-length coding and TGA type 1.
  std::string bytes(128, '\0');
  bytes[0] = 10;
  bytes[2] = 1;
  bytes[16] = 8;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  ASSERT_TRUE(SniffTga(data, bytes.size()));
  const ImageFormatRow* format = SniffImageFormat(data, bytes.size());
  ASSERT_NE(format, nullptr);
  EXPECT_STREQ(format->name, "PCX");
  EXPECT_EQ(ImageExtensions(),
            (std::vector<std::string>{"tga", "png", "jpg", "jpeg", "bmp", "pcx", "gif"}));
}

// The library ignores it; we take the attribute bit as alpha when the
// header gives the picture one alpha bit.  The corpus file is transparent
// where x + y is a multiple of 3.
TEST(IntakeDecoders, TargaAttributeBitIsAlpha) {
  DecodedPixels own = DecodeCorpusFile("tga-16-attribute-alpha.tga");
  ASSERT_FALSE(own.pixels.empty());
  for (uint32_t y = 0; y < own.height; ++y) {
    for (uint32_t x = 0; x < own.width; ++x) {
      uint32_t alpha = own.pixels[size_t{y} * own.width + x] >> 24;
      EXPECT_EQ(alpha, (x + y) % 3 == 0 ? 0u : 255u) << x << "," << y;
    }
  }
}

}  // namespace
