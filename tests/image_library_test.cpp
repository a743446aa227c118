// The image library is loaded when the first image that needs it comes, not
// at the start: a run of TGA images, and the usage sheet, never load it.
// The system's loader says which libraries a run loads (LD_DEBUG=files).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

using namespace support;

// With LD_DEBUG=files the glibc loader reports the libraries it handles, those opened at run time
// included, on standard error. The checks search that report in out, so they depend on RunProcess
// collecting standard error there.
RunResult RunTellingLibraries(const std::vector<std::string>& args, const std::string& cwd) {
  RunRequest request;
  request.args = args;
  request.cwd = cwd;
  request.environment = {{"LD_DEBUG", "files"}};
  return RunProcess(request);
}

// Only the start of the file name is matched, so any version suffix counts. A library requested by
// a full path would print a slash after "file=" and would not be found.
bool LoadsImageLibrary(const RunResult& run) {
  return run.out.find("file=libfreeimage") != std::string::npos;
}

TEST(ImageLibrary, LoadedOnlyWhenAnImageNeedsIt) {
  TempDir dir;
  dir.Write("pal.act", DistinctAct());
  dir.Write("targa/a.tga", Tga(16, 16, [](int x, int y) { return 0xFF000000u | uint32_t(x * 16 + y); }));
  dir.MakeDir("png");
  WritePng(dir / "png/b.png");

  const RunResult sheet = RunTellingLibraries({"-Help"}, dir.path());
  EXPECT_EQ(sheet.exitCode, 0) << sheet.out;
  EXPECT_FALSE(LoadsImageLibrary(sheet)) << sheet.out;

  const RunResult targa = RunTellingLibraries({"-PALette", "pal.act", "-Folder", "targa"}, dir.path());
  EXPECT_EQ(targa.exitCode, 0) << targa.out;
  // The written .wal proves that the conversion ran, so the missing library name below cannot come
  // from a run that stopped early.
  EXPECT_TRUE(PathExists(dir / "targa/a.wal"));
  EXPECT_FALSE(LoadsImageLibrary(targa)) << targa.out;

  // This run is also the control for the two above: if the loader's report were lost or worded
  // differently, their EXPECT_FALSE checks would still pass, but this one would fail.
  const RunResult png = RunTellingLibraries({"-PALette", "pal.act", "-Folder", "png"}, dir.path());
  EXPECT_EQ(png.exitCode, 0) << png.out;
  EXPECT_TRUE(PathExists(dir / "png/b.wal"));
  EXPECT_TRUE(LoadsImageLibrary(png)) << "the loader's report names it: " << png.out;
}

TEST(SharedLibrary, MissingOneSaysWhyAndPresentOneGivesItsFunctions) {
  std::string why;
  EXPECT_EQ(kaltex::OpenSharedLibrary("libkaltex-no-such-library.so.9", why), nullptr);
  EXPECT_NE(why.find("libkaltex-no-such-library.so.9"), std::string::npos) << why;
  // Cleared so that a reason printed by the next assertion belongs to the second call.
  why.clear();
  void* c = kaltex::OpenSharedLibrary("libc.so.6", why);
  ASSERT_NE(c, nullptr) << why;
  EXPECT_NE(kaltex::SharedLibrarySymbol(c, "strlen"), nullptr);
  EXPECT_EQ(kaltex::SharedLibrarySymbol(c, "kaltex_no_such_function"), nullptr);
}

}  // namespace
