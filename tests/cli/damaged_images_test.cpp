// Damaged and hostile images of every format, run through the real program:
// each must end in a clean rejection or a clean conversion, never a crash, a
// hang or a sanitizer report.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

using support::PutBe32;
using support::PutLe16;
using support::PutLe32;

// A 32 x 32 picture with a gradient and an alpha ramp (g grows upwards).
FIBITMAP* MakePicture() {
  return support::Paint(32, 32, 32, [](unsigned x, unsigned y) {
    const unsigned up = 31 - y;
    return support::Rgb(x * 8, up * 8, (x + up) * 4, 255 - x * 4);
  });
}

std::string SaveWithFreeImage(FREE_IMAGE_FORMAT format, const std::string& path) {
  FIBITMAP* picture = MakePicture();
  FIBITMAP* toSave = picture;
  if (format == FIF_JPEG || format == FIF_GIF) toSave = FreeImage_ConvertTo24Bits(picture);
  if (format == FIF_GIF) {
    FIBITMAP* quantized = FreeImage_ColorQuantize(toSave, FIQ_WUQUANT);
    FreeImage_Unload(toSave);
    toSave = quantized;
  }
  if (toSave != picture) FreeImage_Unload(picture);
  return support::SavedBytes(toSave, format, path);
}

// A 256-colour run-length encoded PCX of 32 x 32 (FreeImage cannot save PCX).
std::string MakePcx() {
  return support::Pcx(32, 32, [](int x, int y) { return static_cast<uint8_t>((x * 8 + y) & 0xFF); });
}

// Header fields that claim a huge picture, per format.
std::string ClaimHugeSize(const std::string& extension, std::string bytes) {
  if (extension == "bmp") { PutLe32(bytes, 18, 0x7FFFFFFF); PutLe32(bytes, 22, 0x7FFFFFFF); }
  if (extension == "tga") { PutLe16(bytes, 12, 0xFFFF); PutLe16(bytes, 14, 0xFFFF); }
  if (extension == "pcx") { PutLe16(bytes, 8, 0xFFFE); PutLe16(bytes, 10, 0xFFFE); PutLe16(bytes, 66, 0xFFFF); }
  if (extension == "gif") { PutLe16(bytes, 6, 0xFFFF); PutLe16(bytes, 8, 0xFFFF); }
  if (extension == "png") { PutBe32(bytes, 16, 0x7FFFFFFF); PutBe32(bytes, 20, 0x7FFFFFFF); }
  if (extension == "jpg") {
    size_t sof = bytes.find("\xFF\xC0", 2);
    if (sof != std::string::npos) {
      bytes[sof + 5] = bytes[sof + 6] = bytes[sof + 7] = bytes[sof + 8] = char(0xFF);
    }
  }
  return bytes;
}

struct Sample {
  std::string extension;
  std::string bytes;
};

std::vector<Sample> ValidSamples(const TempDir& scratch) {
  return {
      {"png", SaveWithFreeImage(FIF_PNG, scratch / "v.png")},
      {"bmp", SaveWithFreeImage(FIF_BMP, scratch / "v.bmp")},
      {"tga", SaveWithFreeImage(FIF_TARGA, scratch / "v.tga")},
      {"jpg", SaveWithFreeImage(FIF_JPEG, scratch / "v.jpg")},
      {"gif", SaveWithFreeImage(FIF_GIF, scratch / "v.gif")},
      {"pcx", MakePcx()},
  };
}

// Every variant of one valid file: cut short, bytes flipped, a huge size.
std::vector<std::pair<std::string, std::string>> Variants(const Sample& sample) {
  std::vector<std::pair<std::string, std::string>> variants;
  const std::string& bytes = sample.bytes;
  for (size_t cut : {size_t(1), size_t(8), size_t(20), bytes.size() / 4, bytes.size() / 2,
                     bytes.size() - 1}) {
    variants.push_back({"cut" + std::to_string(cut), bytes.substr(0, cut)});
  }
  std::mt19937 random(static_cast<unsigned>(bytes.size()));
  for (int round = 0; round < 6; ++round) {
    std::string flipped = bytes;
    size_t limit = round < 3 ? std::min<size_t>(bytes.size(), 64) : bytes.size();
    for (int k = 0; k < 4; ++k) flipped[random() % limit] ^= char(1u << (random() % 8));
    variants.push_back({"flip" + std::to_string(round), flipped});
  }
  variants.push_back({"huge", ClaimHugeSize(sample.extension, bytes)});
  variants.push_back({"huge-cut", ClaimHugeSize(sample.extension, bytes).substr(0, 64)});
  return variants;
}

// The damaged corpus: the variants of every valid sample, and the damaged
// files kept as fixtures (faults found by hand and by the image fuzzer).
std::vector<std::string> WriteDamagedCorpus(const TempDir& scratch, const TempDir& work) {
  std::vector<std::string> names;
  for (const Sample& sample : ValidSamples(scratch)) {
    EXPECT_GT(sample.bytes.size(), 64u) << sample.extension;
    for (const auto& [variant, bytes] : Variants(sample)) {
      std::string name = sample.extension + "-" + variant + "." + sample.extension;
      work.Write("images/" + name, bytes);
      names.push_back(name);
    }
  }
  const std::string fixtures = SourceDir() + "/tests/fixtures/images/damaged";
  for (const std::string& name : ListNames(fixtures)) {
    work.Write("images/fixture-" + name, ReadFileBytes(fixtures + "/" + name));
    names.push_back("fixture-" + name);
  }
  return names;
}

std::string WalOf(const std::string& name) { return name.substr(0, name.rfind('.')) + ".wal"; }

}  // namespace

TEST(DamagedImages, EveryFileIsRejectedOrConvertedCleanly) {
  TempDir scratch, work;
  work.Write("pal.act", support::DistinctAct());
  std::vector<std::string> names = WriteDamagedCorpus(scratch, work);
  ASSERT_GT(names.size(), 90u);

  RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "images", "-Replace"},
                            work.path(), "", std::chrono::seconds(120));

  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("runtime error"), std::string::npos) << run.out;
  size_t writtenCount = 0;
  size_t rejectedCount = 0;
  for (const std::string& name : names) {
    std::string entry = "images/" + name;
    std::string wal = entry.substr(0, entry.rfind('.')) + ".wal";
    bool rejected = run.out.find(entry + ": unable to read!") != std::string::npos ||
                    run.out.find(entry + ": image too small!") != std::string::npos;
    bool written = run.out.find("Writing " + wal + "...") != std::string::npos;
    EXPECT_TRUE(rejected != written) << name << "\n" << run.out;
    writtenCount += written ? 1 : 0;
    rejectedCount += rejected ? 1 : 0;
    if (written) {
      EXPECT_TRUE(PathExists(work / wal)) << wal;
    }
  }
  // The report counts the textures written; a rejected image fails the run.
  EXPECT_NE(run.out.find("Converted " + std::to_string(writtenCount) + " file(s)"),
            std::string::npos) << run.out;
  EXPECT_GT(rejectedCount, 0u);
  EXPECT_EQ(run.exitCode, 7) << run.out;
}

// Damaged data must never reach a texture as memory left unwritten: a second
// conversion of every file writes the same bytes, or refuses it again.
TEST(DamagedImages, RepeatedConversionGivesIdenticalBytes) {
  TempDir scratch, work;
  work.Write("pal.act", support::DistinctAct());
  std::vector<std::string> names = WriteDamagedCorpus(scratch, work);
  std::vector<std::string> outputs[2];
  for (std::vector<std::string>& output : outputs) {
    RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "images", "-Replace"},
                              work.path(), "", std::chrono::seconds(120));
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 6 || run.exitCode == 7)
        << run.exitCode << "\n" << run.out;
    for (const std::string& name : names) {
      std::string wal = work / ("images/" + WalOf(name));
      output.push_back(PathExists(wal) ? ReadFileBytes(wal) : std::string("(refused)"));
      std::remove(wal.c_str());
    }
  }
  size_t written = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(outputs[0][i] == outputs[1][i]) << names[i] << " differs between runs";
    written += outputs[0][i] != "(refused)";
  }
  EXPECT_GT(written, 0u) << "no file of the corpus was converted: nothing was compared";
}
