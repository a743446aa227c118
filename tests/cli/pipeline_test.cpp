// A batch converted with images prepared ahead on several threads and
// textures flushed several at once gives exactly what converting one image
// after another gives: the same bytes in every file and the same lines in
// the same order, failures included.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "palette/palette.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

using support::Rgb;

// Colours with grain, so that neighbouring cells map to different entries.
uint32_t Grain(unsigned x, unsigned y, unsigned seed) {
  const unsigned h = (x * 73856093u) ^ (y * 19349663u) ^ (seed * 83492791u);
  return Rgb((x * 7 + seed) & 255, (y * 5 + (h & 31)) & 255, ((x + y) * 3 + (h >> 8 & 63)) & 255,
             (x * 9 + y * 3) & 255);
}

void SaveLibraryImage(FREE_IMAGE_FORMAT format, unsigned bpp, unsigned width, unsigned height,
                      unsigned seed, const std::string& path) {
  FIBITMAP* picture = support::Paint(width, height, bpp, [=](unsigned x, unsigned y) {
    return Grain(x, y, seed);
  });
  if (format == FIF_GIF) {
    FIBITMAP* quantized = FreeImage_ColorQuantize(picture, FIQ_WUQUANT);
    FreeImage_Unload(picture);
    picture = quantized;
  }
  support::SaveAndUnload(picture, format, path);
}

// Every format, odd and even sizes, alpha, animation frames, and images that
// fail in each way the run reports: unreadable, too small, the same texture
// as an earlier one, and a target that cannot be written.
void MakeTree(const TempDir& dir) {
  dir.Write("pal.act", support::RandomAct(7));
  const std::string t = dir / "textures";
  for (const char* folder : {"textures/a", "textures/b", "textures/c", "textures/d"}) dir.MakeDir(folder);
  SaveLibraryImage(FIF_PNG, 32, 37, 53, 1, t + "/a/brick.png");
  dir.Write("textures/a/brick.tga", support::SolidTga(1, 2, 3));
  SaveLibraryImage(FIF_BMP, 24, 64, 64, 2, t + "/a/+0lava.bmp");
  SaveLibraryImage(FIF_JPEG, 24, 64, 64, 3, t + "/a/+1lava.jpg");
  SaveLibraryImage(FIF_TARGA, 32, 64, 64, 4, t + "/a/+2lava.tga");
  SaveLibraryImage(FIF_GIF, 24, 33, 17, 5, t + "/b/crate.gif");
  dir.Write("textures/b/damaged.png", ReadFileBytes(t + "/a/brick.png").substr(0, 200));
  dir.Write("textures/b/floor.pcx",
            support::Pcx(41, 29, [](int x, int y) { return static_cast<uint8_t>(x * 5 + y * 11); }));
  dir.Write("textures/b/tiny.tga", support::SolidTga(9, 9, 9, 8, 8));
  dir.Write("textures/b/wide.tga", support::Tga(301, 19, [](int x, int y) {
              return Grain(unsigned(x), unsigned(y), 6);
            }));
  SaveLibraryImage(FIF_PNG, 24, 16, 16, 8, t + "/c/blocked.png");
  dir.MakeDir("textures/c/blocked.wal");
  // An older texture whose surface flags the new one keeps.
  dir.Write("textures/c/water.wal", ReadFileBytes(SourceDir() + "/tests/fixtures/wal/water.wal"));
  SaveLibraryImage(FIF_TARGA, 24, 32, 32, 9, t + "/c/water.tga");
  // Enough images of many sizes to keep every thread busy.
  for (int i = 0; i < 40; ++i) {
    const unsigned width = 16 + unsigned(i * 37) % 180, height = 16 + unsigned(i * 53) % 150;
    const std::string name = t + "/d/t" + std::to_string(100 + i);
    if (i % 3 == 0) {
      SaveLibraryImage(FIF_PNG, i % 2 ? 24 : 32, width, height, 20u + unsigned(i), name + ".png");
    } else if (i % 3 == 1) {
      SaveLibraryImage(FIF_JPEG, 24, width, height, 20u + unsigned(i), name + ".jpg");
    } else {
      SaveLibraryImage(FIF_BMP, 24, width, height, 20u + unsigned(i), name + ".bmp");
    }
  }
}

// Every .wal under folder (its path from there) with its bytes.
std::map<std::string, std::string> Textures(const std::string& folder) {
  std::map<std::string, std::string> textures;
  const std::string list = RunCommand("cd '" + folder + "' && find . -name '*.wal' -type f | sort");
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string path = list.substr(start, end - start);
    if (!path.empty()) textures[path] = ReadFileBytes(folder + "/" + path);
    start = end + 1;
  }
  return textures;
}

// The output without the time the run took.
std::string WithoutTime(const std::string& out) {
  const size_t at = out.rfind(" file(s) in ");
  return at == std::string::npos ? out : out.substr(0, at);
}

struct Batch {
  const char* name;
  std::vector<std::string> extra;
};

class PipelineBatch : public ::testing::TestWithParam<Batch> {};

TEST_P(PipelineBatch, SameBytesAndLinesAsOneImageAfterAnother) {
  TempDir one, many;
  MakeTree(one);
  MakeTree(many);
  std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "textures", "-SubFolders",
                                   "-Replace"};
  args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
  std::vector<std::string> sequential = args, pipelined = args;
  sequential.insert(sequential.end(), {"-Jobs", "1"});
  pipelined.insert(pipelined.end(), {"-Jobs", "4"});
  const RunResult reference = RunKaltex(sequential, one.path());
  const RunResult run = RunKaltex(pipelined, many.path());

  // The failures are there, each at its own image.
  EXPECT_EQ(reference.exitCode, 6) << reference.out;
  for (const char* line : {"textures/b/damaged.png: unable to read! (damaged or cut short)\n",
                           "textures/b/tiny.tga: image too small! (8x8)\n",
                           "textures/a/brick.tga: same texture as an earlier image!\n",
                           "Writing textures/c/blocked.wal...\ntextures/c/blocked.wal: unable to write! (a folder)\n",
                           "Writing textures/a/+0lava.wal...\nNext frame: a/+1lava\n"}) {
    EXPECT_NE(reference.out.find(line), std::string::npos) << line << reference.out;
  }
  EXPECT_EQ(run.exitCode, reference.exitCode);
  EXPECT_EQ(WithoutTime(run.out), WithoutTime(reference.out));

  const auto expected = Textures(one / "textures");
  const auto textures = Textures(many / "textures");
  EXPECT_EQ(expected.size(), 48u);  // every image but the four that fail
  ASSERT_EQ(textures.size(), expected.size());
  for (const auto& texture : expected) {
    auto found = textures.find(texture.first);
    ASSERT_NE(found, textures.end()) << texture.first;
    EXPECT_TRUE(found->second == texture.second) << texture.first << " differs";
  }
  // The carried surface flags (0x29) show that the older water.wal was read.
  EXPECT_EQ(support::ReadLe32(expected.at("./c/water.wal"), 88), 0x29u);
}

// A full disk (a file-size limit) in the middle of a batch: every texture that
// does not fit fails at its own image, in the same order as one image after
// another, its older file kept and no temporary file left.
TEST(PipelineFullDisk, FailedWritesReportedAtTheirImages) {
  TempDir one, many;
  for (TempDir* dir : {&one, &many}) {
    dir->Write("pal.act", support::RandomAct(3));
    for (int i = 0; i < 16; ++i) {
      const int side = i % 3 == 1 ? 256 : 16;  // 87,140 bytes do not fit in 32 KiB
      const std::string name = "imgs/t" + std::to_string(10 + i);
      dir->Write(name + ".tga", support::Tga(side, side, [i](int x, int y) {
                   return Grain(unsigned(x), unsigned(y), unsigned(i));
                 }));
      dir->Write(name + ".wal", "an older texture");
    }
  }
  RunRequest request;
  request.fileSizeLimit = 32 * 1024;
  request.cwd = one.path();
  request.args = {"-PALette", "pal.act", "-Folder", "imgs", "-Replace", "-Jobs", "1"};
  const RunResult reference = RunProcess(request);
  request.cwd = many.path();
  request.args.back() = "4";
  const RunResult run = RunProcess(request);

  EXPECT_EQ(reference.exitCode, 6) << reference.out;
  EXPECT_EQ(run.exitCode, 6) << run.out;
  EXPECT_EQ(support::Count(reference.out, "unable to write!"), 5u) << reference.out;
  EXPECT_NE(reference.out.find("Writing imgs/t11.wal...\nimgs/t11.wal: unable to write! (File too large)\nWriting imgs/t12.wal"),
            std::string::npos)
      << reference.out;
  EXPECT_EQ(WithoutTime(run.out), WithoutTime(reference.out));
  EXPECT_TRUE(Textures(many / "imgs") == Textures(one / "imgs"));
  EXPECT_EQ(ReadFileBytes(many / "imgs/t11.wal"), "an older texture");
  for (const std::string& entry : ListNames(many / "imgs")) EXPECT_NE(entry[0], '.') << entry;
}

// How colours are mapped depends on how much work a run has (little is
// searched cell by cell, much goes through a whole table built on the way,
// an image that pays for a table alone waits for it), never what they are
// mapped to: each texture of a batch is byte for byte the one that
// converting its image alone makes.  Here the small images before the large
// one are searched, the large one and those after it go through the table.
TEST(WorkSize, EachTextureOfABatchAsWhenItsImageIsConvertedAlone) {
  const std::vector<std::string> names = {"a.png", "b.jpg", "c.bmp", "d.tga", "e.png", "f.jpg",
                                          "g.bmp", "h.tga", "i.png", "j.jpg", "k.bmp", "l.tga"};
  const size_t large = 6;
  auto side = [&](size_t i, bool across) -> unsigned {
    if (i == large) return 2048;
    return across ? 16 + unsigned(i * 41) % 200 : 16 + unsigned(i * 29) % 120;
  };
  auto make = [&](const TempDir& dir, size_t i) {
    const std::string path = dir / ("imgs/" + names[i]);
    const FREE_IMAGE_FORMAT formats[] = {FIF_PNG, FIF_JPEG, FIF_BMP, FIF_TARGA};
    SaveLibraryImage(formats[i % 4], i % 4 == 0 ? 32 : 24, side(i, true), side(i, false),
                     60u + unsigned(i), path);
  };
  uint64_t before = 0;
  for (size_t i = 0; i < large; ++i) before += uint64_t(side(i, true)) * side(i, false) * 2;
  ASSERT_LT(before, kaltex::WHOLE_TABLE_TEXELS);  // searched
  ASSERT_GE(uint64_t(side(large, true)) * side(large, false), kaltex::WHOLE_TABLE_TEXELS);
  for (const std::vector<std::string>& extra : {std::vector<std::string>{},
                                                std::vector<std::string>{"-SetAlpha", "100"}}) {
    TempDir batch;
    batch.Write("pal.act", support::RandomAct(11));
    batch.MakeDir("imgs");
    for (size_t i = 0; i < names.size(); ++i) make(batch, i);
    std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "imgs", "-Replace"};
    args.insert(args.end(), extra.begin(), extra.end());
    const RunResult run = RunKaltex(args, batch.path());
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const auto textures = Textures(batch / "imgs");
    ASSERT_EQ(textures.size(), names.size()) << run.out;
    for (size_t i = 0; i < names.size(); ++i) {
      TempDir alone;
      alone.Write("pal.act", support::RandomAct(11));
      alone.MakeDir("imgs");
      make(alone, i);
      const RunResult single = RunKaltex(args, alone.path());
      ASSERT_EQ(single.exitCode, 0) << single.out;
      const std::string wal = "./" + names[i].substr(0, 1) + ".wal";
      EXPECT_TRUE(ReadFileBytes(alone / ("imgs/" + wal)) == textures.at(wal))
          << wal << " differs" << (extra.empty() ? "" : " with -SetAlpha");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Options, PipelineBatch,
                         ::testing::Values(Batch{"Plain", {}}, Batch{"AlphaThreshold", {"-SetAlpha", "100"}},
                                           Batch{"ReducedTable", {"-Set16", "-LookUp", "colours"}}),
                         [](const ::testing::TestParamInfo<Batch>& info) { return info.param.name; });

}  // namespace
