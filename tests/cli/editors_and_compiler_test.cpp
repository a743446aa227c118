// What the map compiler, the editors and the engines will make of what
// kaltex writes, through the real program: sidecars the compiler reads
// otherwise, flags that must survive the way out and back, names under an
// output folder that is not called "textures", and the warnings a texture
// gets after its "Writing" line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bsp_test_maps.h"
#include "support/compiler_sidecar.h"
#include "support/fixtures.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::ReadWal;
using support::SolidTga;

std::vector<std::string> Args(const std::vector<std::string>& more) { return WithPalette(more); }

// A sidecar the compiler would read otherwise: the texture is written as
// kaltex reads it, and each disagreement is named after its "Writing" line
// with what to write instead; the exit code stays 0.
TEST(CompilerDialect, ASidecarTheCompilerReadsOtherwiseIsWrittenWithAWarning) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("textures/e1/water.tga", SolidTga(20, 40, 200));
  dir.Write("textures/e1/water.wal_json", R"({
    // a clip brush's skip face, and the top bit as an unsigned number
    "flags": ["SKIP", 2147483649],
    "contents": "WATER",
  })");
  dir.Write("textures/e1/lava.tga", SolidTga(200, 40, 20));
  dir.Write("textures/e1/lava.wal_json", R"({"flags": ["LIGHT", "WARP"], "contents": "LAVA", "value": 300.0})");
  const RunResult run = RunKaltex(Args({"-F", "textures/e1"}), dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const std::string writing = "Writing textures/e1/water.wal...\n";
  const std::string warnings =
      "textures/e1/water.wal_json: \"flags\": the map compiler knows no \"SKIP\", write \"512\"!\n"
      "textures/e1/water.wal_json: \"flags\": the map compiler drops 2147483649, write -2147483647!\n";
  EXPECT_NE(run.out.find(writing + warnings), std::string::npos) << run.out;
  EXPECT_EQ(support::Count(run.out, "map compiler"), 2u) << run.out;  // none for the lava
  const support::WalFile water = ReadWal(dir / "textures/e1/water.wal");
  EXPECT_EQ(support::Hex(water.flags), support::Hex(0x80000201u));
  EXPECT_EQ(water.contents, 0x20u);
  const support::WalFile lava = ReadWal(dir / "textures/e1/lava.wal");
  EXPECT_EQ(lava.flags, 0x9u);
  EXPECT_EQ(lava.contents, 0x8u);
  EXPECT_EQ(lava.value, 300u);
}

// A .wal header with the alpha-test bit and the later release's bits 28-31,
// out as a PNG and a sidecar and back in: the bits stay in the .wal, and the
// compiler reads them from the exported sidecar too, which names what it
// can and gives the texture's size.
TEST(CompilerDialect, BitsTwentyFiveAndTwentyEightToThirtyOneGoOutAndBackIn) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("art/e1/fence.tga", SolidTga(90, 90, 90, 32, 16));
  dir.Write("art/e1/fence.wal_json", R"({"flags": ["TRANS33", "ALPHATEST", 268435456, 1073741824, -1610612736], "contents": ["WINDOW", -2147483648], "value": -5})");
  ASSERT_EQ(RunKaltexSplit(Args({"-F", "art", "-SF", "-O", "game/textures"}), dir.path()).exitCode, 0);
  const uint32_t flags = 0x10 | 0x02000000 | 0xF0000000;
  const uint32_t contents = 0x2 | 0x80000000;
  ASSERT_EQ(support::Hex(ReadWal(dir / "game/textures/e1/fence.wal").flags), support::Hex(flags));
  const RunResult out = RunKaltexSplit(Args({"-F", "game/textures", "-SF", "-EX", "-O", "edit"}), dir.path());
  ASSERT_EQ(out.exitCode, 0) << out.out << out.err;
  const std::string sidecar = ReadFileBytes(dir / "edit/e1/fence.wal_json");
  EXPECT_EQ(sidecar,
            "{\n"
            "  \"flags\": [\"TRANS33\", \"ALPHATEST\", 268435456, 536870912, 1073741824, -2147483648],\n"
            "  \"contents\": [\"WINDOW\", -2147483648],\n"
            "  \"value\": -5,\n"
            "  \"width\": 32,\n"
            "  \"height\": 16\n"
            "}\n");
  const support::CompilerSurface compiled = support::CompilerReads(sidecar, support::CompilerSurface{});
  EXPECT_EQ(support::Hex(compiled.flags), support::Hex(flags));
  EXPECT_EQ(support::Hex(compiled.contents), support::Hex(contents));
  EXPECT_EQ(compiled.value, uint32_t(-5));
  EXPECT_EQ(compiled.width, 32);
  EXPECT_EQ(compiled.height, 16);
  // Back in, into a fresh tree: the same header fields, and no warning.
  const RunResult back = RunKaltexSplit(Args({"-F", "edit", "-SF", "-O", "again/textures"}), dir.path());
  ASSERT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_EQ(back.err, "");
  const support::WalFile again = ReadWal(dir / "again/textures/e1/fence.wal");
  EXPECT_EQ(support::Hex(again.flags), support::Hex(flags));
  EXPECT_EQ(support::Hex(again.contents), support::Hex(contents));
  EXPECT_EQ(again.value, uint32_t(-5));
}

// An output folder not called "textures" is taken as the game's textures
// folder: the names and next frames are the paths below it, so that the
// tree moved under baseq2/textures holds exactly what a conversion there
// gives; a map's textures are named as the map spells them.
TEST(OutputNames, AnOutputFolderNotCalledTexturesIsTheTexturesFolder) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  const std::vector<std::string> images = {"e1u1/trim/deep/+0blink.tga", "e1u1/trim/deep/+1blink.tga",
                                           "e1u1/wall.tga", "top.tga"};
  uint8_t shade = 10;
  for (const std::string& image : images) {
    dir.Write("art/" + image, SolidTga(shade, 100, 200));
    shade = uint8_t(shade + 60);
  }
  ASSERT_EQ(RunKaltexSplit(Args({"-F", "art", "-SF", "-O", "outdir"}), dir.path()).exitCode, 0);
  ASSERT_EQ(RunKaltexSplit(Args({"-F", "art", "-SF", "-O", "game/baseq2/textures"}), dir.path()).exitCode, 0);
  EXPECT_EQ(ReadWal(dir / "outdir/e1u1/trim/deep/+0blink.wal").name, "e1u1/trim/deep/+0blink");
  EXPECT_EQ(ReadWal(dir / "outdir/e1u1/trim/deep/+0blink.wal").next, "e1u1/trim/deep/+1blink");
  EXPECT_EQ(ReadWal(dir / "outdir/top.wal").name, "top");
  // Moved under a textures folder, every header is what a conversion there writes.
  fs::create_directories(dir / "moved/baseq2");
  fs::rename(dir / "outdir", dir / "moved/baseq2/textures");
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    const std::string wal = fs::path(image).replace_extension(".wal").string();
    const support::WalFile moved = ReadWal(dir / ("moved/baseq2/textures/" + wal));
    const support::WalFile there = ReadWal(dir / ("game/baseq2/textures/" + wal));
    ASSERT_TRUE(moved.valid);
    EXPECT_EQ(moved.name, there.name);
    EXPECT_EQ(moved.next, there.next);
    EXPECT_EQ(moved.bytes, there.bytes);
  }
  // A map's texture, named as the map spells it.
  dir.Write("maps/m.bsp", bsp_test::MapOf({"e1u1/trim/deep/trim1"}));
  dir.Write("art/e1u1/trim/deep/trim1.tga", SolidTga(5, 6, 7));
  const RunResult map = RunKaltexSplit(Args({"-F", "art", "-S", "maps/m.bsp", "-O", "mapout"}), dir.path());
  ASSERT_EQ(map.exitCode, 0) << map.out << map.err;
  EXPECT_EQ(ReadWal(dir / "mapout/e1u1/trim/deep/trim1.wal").name, "e1u1/trim/deep/trim1");
  // Without -Output, and with a textures folder on the way, names are as they were.
  ASSERT_EQ(RunKaltexSplit(Args({"-F", "art/e1u1/trim/deep"}), dir.path()).exitCode, 0);
  EXPECT_EQ(ReadWal(dir / "art/e1u1/trim/deep/+0blink.wal").name, "deep/+0blink");
}

struct EditorWarning {
  const char* name;
  std::function<void(TempDir&)> make;  // the images and sidecars of art/ and out/
  std::string problems;                // standard error, after the Writing lines
};

// What editors and engines will do with a texture, said after its "Writing"
// line (standard error, exit code 0); nothing where nothing is wrong.
TEST(EditorWarnings, AfterTheWritingLine) {
  const EditorWarning cases[] = {
      {"nothing wrong",
       [](TempDir& d) {
         d.Write("art/e1/wall.tga", SolidTga(1, 2, 3));
         d.Write("art/e1/wall.wal_json", R"({"value": 1})");
         d.Write("out/e1/wall.wal_json", R"({"value": 1})");  // the same beside the texture
       },
       ""},
      {"larger than editors load",
       [](TempDir& d) { d.Write("art/e1/sky.tga", SolidTga(1, 2, 3, 16384, 16)); },
       "out/e1/sky.wal: larger than 8192, editors refuse it!\n"},
      {"capital letters",
       [](TempDir& d) { d.Write("art/E1/Wall.tga", SolidTga(1, 2, 3)); },
       "out/E1/Wall.wal: name has capital letters, engines and packs may look for it in lower case!\n"},
      {"a sidecar beside the image passed over",
       [](TempDir& d) {
         d.Write("art/e1/lava.tga", SolidTga(200, 2, 3));
         d.Write("art/e1/lava.wal_json", R"({"value": 400})");
         d.Write("out/e1/lava.wal_json", R"({"value": 300})");
       },
       "art/e1/lava.wal_json: not used, the one beside the texture is!\n"},
  };
  for (const EditorWarning& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    c.make(dir);
    const RunResult run = RunKaltexSplit(Args({"-F", "art", "-SF", "-O", "out"}), dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, c.problems);
    // Each after its own texture's line.
    const RunResult merged = RunKaltex(Args({"-F", "art", "-SF", "-O", "out", "-R"}), dir.path());
    if (!c.problems.empty()) {
      const std::string wal = c.problems.substr(0, c.problems.find(": "));
      const std::string texture = wal.find(".wal_json") != std::string::npos ? "out/e1/lava.wal" : wal;
      EXPECT_NE(merged.out.find("Writing " + texture + "...\n" + c.problems), std::string::npos)
          << merged.out;
    }
  }
  // The value beside the texture is the one written.
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  cases[3].make(dir);
  ASSERT_EQ(RunKaltexSplit(Args({"-F", "art", "-SF", "-O", "out"}), dir.path()).exitCode, 0);
  EXPECT_EQ(ReadWal(dir / "out/e1/lava.wal").value, 300u);
}

}  // namespace
