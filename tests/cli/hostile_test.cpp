// Damaged images through the real program: the decoders' complaints never
// reach the console.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

using support::SavedBlank;

// Damaged files make the decoders complain; none of that reaches the
// console: the only lines are the program's own.
TEST(IntakeHostile, NoLibraryChatterOnTheConsole) {
  TempDir scratch, work;
  work.Write("pal.act", support::GreyAct());
  std::string jpeg = SavedBlank(FIF_JPEG, 24, scratch / "v.jpg");
  std::string png = SavedBlank(FIF_PNG, 24, scratch / "v.png");
  std::string badCrc = png;
  badCrc[png.size() - 20] ^= 0x55;  // inside the image data
  work.Write("img/cut.jpg", jpeg.substr(0, jpeg.size() * 2 / 3));
  work.Write("img/cut.png", png.substr(0, png.size() * 2 / 3));
  work.Write("img/crc.png", badCrc);
  RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "img", "-Replace"}, work.path());
  EXPECT_EQ(run.exitCode, 7) << run.out;  // the damaged images are not converted
  std::istringstream lines(run.out.substr(run.out.find(":: ")));
  std::string line;
  while (std::getline(lines, line)) {
    bool own = line.rfind(":: ", 0) == 0 || line.rfind("   ", 0) == 0 ||
               line.rfind("Writing img/", 0) == 0 || line.rfind("Converted ", 0) == 0 ||
               (line.rfind("img/", 0) == 0 && line.find(": unable to read!") != std::string::npos);
    EXPECT_TRUE(own) << "stray line: " << line << "\n" << run.out;
  }
}

}  // namespace
