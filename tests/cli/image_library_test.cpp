// The image library is loaded when the first image that needs it comes, not
// at the start: the usage sheet and a run of TGA, plain PNG and JPEG images
// never load it.
// The system's loader says which libraries a run loads (LD_DEBUG=files).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

using namespace support;

RunResult RunTellingLibraries(const std::vector<std::string>& args, const std::string& cwd) {
  RunRequest request;
  request.args = args;
  request.cwd = cwd;
  request.environment = {{"LD_DEBUG", "files"}};
  return RunProcess(request);
}

bool LoadsImageLibrary(const RunResult& run) {
  return run.out.find("file=libfreeimage") != std::string::npos;
}

TEST(ImageLibrary, LoadedOnlyWhenAnImageNeedsIt) {
  TempDir dir;
  dir.Write("pal.act", DistinctAct());
  dir.Write("targa/a.tga", Tga(16, 16, [](int x, int y) { return 0xFF000000u | uint32_t(x * 16 + y); }));
  dir.MakeDir("plain");
  WritePng(dir / "plain/b.png");
  SaveSolid(FIF_JPEG, 0x336699, dir / "plain/c.jpg");
  // A PNG of palette indices is one the program leaves to the library.
  dir.MakeDir("indexed");
  FIBITMAP* picture = Blank(16, 16, 8);
  RGBQUAD* colours = FreeImage_GetPalette(picture);
  for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  SaveAndUnload(picture, FIF_PNG, dir / "indexed/d.png");

  const RunResult sheet = RunTellingLibraries({"-Help"}, dir.path());
  EXPECT_EQ(sheet.exitCode, 0) << sheet.out;
  EXPECT_FALSE(LoadsImageLibrary(sheet)) << sheet.out;

  for (const char* folder : {"targa", "plain"}) {
    const RunResult run = RunTellingLibraries({"-PALette", "pal.act", "-Folder", folder}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_FALSE(LoadsImageLibrary(run)) << folder << ": " << run.out;
  }
  EXPECT_TRUE(PathExists(dir / "targa/a.wal"));
  EXPECT_TRUE(PathExists(dir / "plain/b.wal"));
  EXPECT_TRUE(PathExists(dir / "plain/c.wal"));

  const RunResult indexed = RunTellingLibraries({"-PALette", "pal.act", "-Folder", "indexed"}, dir.path());
  EXPECT_EQ(indexed.exitCode, 0) << indexed.out;
  EXPECT_TRUE(PathExists(dir / "indexed/d.wal"));
  EXPECT_TRUE(LoadsImageLibrary(indexed)) << "the loader's report names it: " << indexed.out;
}

}  // namespace
