// Every shell and Makefile example of README.md, run as a user pastes it: in
// a fresh folder laid out as the README says (images in art/ and art4x/, the
// editor's map in maps/, the game's baseq2/ with its pak0.pak holding
// pics/colormap.pcx, a stock texture, a map), with the built kaltex on PATH.
// Each example must end with exit code 0 and leave the files its row of the
// table names; a Makefile is made twice, and the second time converts
// nothing.  A README block the table does not know fails, and so does a row
// that names no block.
//
// Tools a test cannot run are stand-ins on PATH that note each call in
// .called/<tool> and do nothing else: apt-get and sudo (sudo then runs the
// rest of its line), cmake and cpack (they would build this very program),
// and qbsp (the map compiler is not installed here).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

#include "support/bsp_test_maps.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

// One fenced block of README.md.
struct Block {
  std::string language;  // the word after ```
  std::string text;      // its lines, indentation of the fence taken off
  int line = 0;          // where its fence opens
};

std::vector<Block> ReadmeBlocks() {
  std::istringstream readme(ReadFileBytes(SourceDir() + "/README.md"));
  const std::regex open(R"(^( *)```([A-Za-z]*).*$)");
  const std::regex close(R"(^ *``` *$)");
  std::vector<Block> blocks;
  std::string line;
  size_t indent = 0;
  bool inside = false;
  for (int number = 1; std::getline(readme, line); ++number) {
    std::smatch match;
    if (!inside && std::regex_match(line, match, open)) {
      blocks.push_back({match[2], "", number});
      indent = match[1].length();
      inside = true;
    } else if (inside && std::regex_match(line, close)) {
      inside = false;
    } else if (inside) {
      const size_t spaces = std::min(indent, line.find_first_not_of(' '));
      blocks.back().text += line.substr(std::min(spaces, line.size())) + "\n";
    }
  }
  return blocks;
}

bool IsMake(const Block& block) { return block.language == "make" || block.language == "makefile"; }
bool IsShell(const Block& block) {
  return block.language == "sh" || block.language == "shell" || block.language == "bash";
}

struct Example {
  const char* line;                // a whole line of the block (spaces around it dropped)
  std::vector<std::string> files;  // there afterwards, below the example's folder
  const char* says = "";           // in its output (times as "T"); a Makefile's second run
  const char* target = "";         // a Makefile's target
  bool run = true;
};

const std::string kTextures = "baseq2/textures/e1u1/";
const std::vector<std::string> kArtTextures = {kTextures + "wall.wal", kTextures + "+0lamp.wal",
                                               kTextures + "+1lamp.wal", kTextures + "grate.wal"};

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      // scripts/test.sh runs this very test: not run here; its scripts must be
      // there (below the source tree) and parse.
      {"bash scripts/example.sh    # installs what is missing, builds, converts the shipped example",
       {"scripts/example.sh", "scripts/test.sh"}, "", "", false},
      {"sudo apt-get install cmake g++ make libfreeimage-dev libjpeg-dev libpng-dev nlohmann-json3-dev libzip-dev",
       {".called/sudo", ".called/apt-get", ".called/cmake"}},
      {"kaltex -PALette baseq2/pak0.pak -Folder art -SubFolders -Output baseq2/textures -Update",
       kArtTextures},
      {"kaltex -Quiet -PALette baseq2/pak0.pak -Folder art -SubFolders \\", kArtTextures,
       "Converted 0 file(s) in T, ", "textures"},
      {"kaltex -Q -PAL baseq2/pak0.pak -F art -SF -O baseq2/textures -U || exit", kArtTextures},
      {"kaltex -Q -PAL baseq2/pak0.pak -F art -S maps/mymap.map -O baseq2/textures -U && qbsp -q2bsp "
       "maps/mymap.map",
       {kTextures + "wall.wal", ".called/qbsp"}, "Converted 1 file(s) in T, 1 up to date"},
      {"kaltex -Quiet -SKip -PALette baseq2/pak0.pak -Folder art -SubFolders -Output baseq2/textures "
       "2>problems.log",
       kArtTextures},
      {"kaltex -Q -SK -PAL baseq2/pak0.pak -F art -SF -O baseq2/textures", kArtTextures,
       "Converted 0 file(s)", "textures"},
      {"kaltex -Q -PAL baseq2/pak0.pak -F art4x -SF -SHrink 4 -TrueColor -Output baseq2/textures -U",
       {kTextures + "wall.wal", kTextures + "wall.tga", kTextures + "floor.wal", kTextures + "floor.png"}},
      {"kaltex -Q -PAL baseq2/pak0.pak -F art -SF -O baseq2/textures -U",
       {"art/e1u1/water1.wal_json", kTextures + "water1.wal", kTextures + "lava1.wal",
        kTextures + "sky1.wal"}},
      {"kaltex -Q -PAL baseq2/pak0.pak -F art -SF -O baseq2/textures -SetAlpha 128 -U",
       {kTextures + "grate.wal"}},
      {"kaltex -PALette baseq2/pak0.pak -Folder baseq2/textures -SubFolders -EXport -Output edit   # "
       "edit/e1u1/floor1_3.png",
       {"edit/e1u1/floor1_3.png", "edit/e1u1/floor1_3.wal_json", kTextures + "floor1_3.wal"},
       "Converted 0 file(s) in T, 1 up to date"},
      {"kaltex -PAL baseq2/pak0.pak -F baseq2/pak0.pak/textures -SF -EXport -Output stock",
       {"stock/e1u1/floor1_3.png", "stock/e1u1/floor1_3.wal_json", "base1/e1u1/floor1_3.png"}},
      {"kaltex -PALette baseq2/pak0.pak/pics/colormap.pcx -Folder art -SubFolders -Output "
       "baseq2/textures -Update",
       kArtTextures, "Converted 0 file(s) in T, "},
      {"cd build && cpack -G DEB                       # writes kaltex_<version>_<architecture>.deb",
       {".called/cmake", ".called/cpack", ".called/sudo", ".called/apt-get"}},
  };
  return examples;
}

std::string Trim(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

bool HasLine(const Block& block, const std::string& wanted) {
  std::istringstream lines(block.text);
  for (std::string line; std::getline(lines, line);) {
    if (Trim(line) == wanted) return true;
  }
  return false;
}

// The folder the README's examples run in.
void MakeUsersFolder(const TempDir& dir) {
  using support::Rgb;
  dir.Write("art/e1u1/wall.tga", support::Tga(64, 64, [](int x, int y) {
    return Rgb(uint32_t(x * 4), uint32_t(y * 4), 90);
  }));
  support::SaveSolid(FIF_PNG, 0xFFCC00, dir.MakeDir("art/e1u1") + "/+0lamp.png", 32, 32);
  support::SaveSolid(FIF_PNG, 0x886600, dir / "art/e1u1/+1lamp.png", 32, 32);
  for (const char* name : {"water1", "lava1", "sky1"}) {
    dir.Write(std::string("art/e1u1/") + name + ".tga", support::SolidTga(40, 90, 160, 32, 32));
  }
  // A grate: clear holes between its bars.
  dir.Write("art/e1u1/grate.tga", support::Tga(32, 32, [](int x, int y) {
    return (x % 8 < 2 || y % 8 < 2) ? Rgb(120, 110, 100) : Rgb(0, 0, 0, 0);
  }));
  dir.Write("art4x/e1u1/wall.tga", support::Tga(256, 256, [](int x, int y) {
    return Rgb(uint32_t(x), uint32_t(y), uint32_t(x ^ y) & 255);
  }));
  support::SaveSolid(FIF_BMP, 0x705030, dir.MakeDir("art4x/e1u1") + "/floor.bmp", 128, 128);

  // The game's own texture, at its place in the game's tree and in its pak.
  std::string stock = ReadFileBytes(SourceDir() + "/tests/fixtures/wal/water.wal");
  const std::string name = "e1u1/floor1_3";
  stock.replace(0, 32, name + std::string(32 - name.size(), '\0'));
  dir.Write(kTextures + "floor1_3.wal", stock);
  dir.Write("baseq2/pak0.pak",
            support::Pak({{"pics/colormap.pcx", support::Pcx(16, 16, [](int x, int y) {
                             return uint8_t(x * 16 + y);
                           })},
                          {"textures/e1u1/floor1_3.wal", stock},
                          {"maps/base1.bsp", bsp_test::MapOf({name})}}));
  dir.Write("maps/mymap.map", ReadFileBytes(SourceDir() + "/tests/fixtures/maps/mymap.map"));
  // A folder called as the Makefiles' target, which make must not take for it.
  dir.MakeDir("textures");
  dir.MakeDir("build");  // the build folder of the install examples

  dir.MakeDir(".called");
  dir.MakeDir("bin");
  const std::string kaltexLink = dir / "bin/kaltex";
  ASSERT_EQ(symlink(KaltexBinary().c_str(), kaltexLink.c_str()), 0);
  for (const char* tool : {"sudo", "apt-get", "cmake", "cpack", "qbsp"}) {
    const std::string path = dir.Write(std::string("bin/") + tool,
                                       "#!/bin/sh\necho \"$*\" >> '" + (dir / ".called/") + tool +
                                           "'\n" + (std::string(tool) == "sudo" ? "exec \"$@\"\n" : ""));
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
}

RunResult RunIn(const TempDir& dir, const std::vector<std::string>& command) {
  RunRequest request;
  request.program = "/usr/bin/env";
  request.args = command;
  request.cwd = dir.path();
  const char* path = std::getenv("PATH");
  request.environment = {{"PATH", (dir / "bin") + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
  request.timeout = std::chrono::seconds(120);
  return RunProcess(request);
}

std::string TimesAsT(const std::string& out) {
  return std::regex_replace(out, std::regex(R"(file\(s\) in [^,\n]*)"), "file(s) in T");
}

void RunExample(const Example& example, const Block& block) {
  if (!example.run) {
    for (const std::string& script : example.files) {
      EXPECT_EQ(std::system(("bash -n '" + SourceDir() + "/" + script + "'").c_str()), 0) << script;
    }
    return;
  }
  TempDir dir;
  MakeUsersFolder(dir);
  std::vector<std::vector<std::string>> runs;
  if (IsMake(block)) {
    dir.Write("Makefile.example", block.text);
    runs.assign(2, {"make", "-f", "Makefile.example", example.target});
  } else if (block.text.compare(0, 2, "#!") == 0) {
    ASSERT_EQ(chmod(dir.Write("example.sh", block.text).c_str(), 0755), 0);
    runs = {{"./example.sh"}};
  } else {
    dir.Write("example.sh", block.text);
    runs = {{"bash", "-e", "example.sh"}};
  }
  std::string said;
  for (const std::vector<std::string>& run : runs) {
    const RunResult result = RunIn(dir, run);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    said = TimesAsT(result.out);
  }
  for (const std::string& file : example.files) {
    EXPECT_TRUE(PathExists(dir / file)) << file << " not made; the run said:\n" << said;
  }
  EXPECT_NE(said.find(example.says), std::string::npos) << "not said: " << example.says << "\n" << said;
}

TEST(ReadmeExamples, EachRunsAsWritten) {
  const std::vector<Block> blocks = ReadmeBlocks();
  ASSERT_FALSE(blocks.empty());
  for (const Block& block : blocks) {
    SCOPED_TRACE("README.md line " + std::to_string(block.line));
    if (!IsShell(block) && !IsMake(block)) {
      // Shown, never run: output, trees, the usage synopsis, JSON.
      EXPECT_TRUE(block.language.empty() || block.language == "text" || block.language == "json")
          << "```" << block.language << " is neither run by this test nor shown text";
      continue;
    }
    const Example* known = nullptr;
    for (const Example& example : Examples()) {
      if (HasLine(block, example.line)) known = &example;
    }
    if (known == nullptr) {
      ADD_FAILURE() << "an example this test does not know: give it a row in Examples()\n" << block.text;
      continue;
    }
    RunExample(*known, block);
  }
}

TEST(ReadmeExamples, EachRowNamesOneExample) {
  const std::vector<Block> blocks = ReadmeBlocks();
  for (const Example& example : Examples()) {
    const auto count = std::count_if(blocks.begin(), blocks.end(), [&](const Block& block) {
      return (IsShell(block) || IsMake(block)) && HasLine(block, example.line);
    });
    EXPECT_EQ(count, 1) << example.line;
  }
}

}  // namespace
