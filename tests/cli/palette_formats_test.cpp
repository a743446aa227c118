// The palette formats a mapper has at hand, through the real program: a
// 256-colour PCX (as the game's pics/colormap.pcx), a .lmp and a JASC .pal
// give the same textures as the same colours in an .act; files that are not
// what their name says are refused; messages about a file name it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

using support::PutLe16;

// Entry 0 is (0, 5, 255); the others differ from it and from each other.
std::string PaletteBytes() {
  return support::ActBytes(support::Colors([](uint32_t i) {
    return support::Rgb((i * 37) & 255, (i * 11 + 5) & 255, 255 - i);
  }));
}

// A 16 x 16, 8-bit, one-plane PCX: the 128-byte header, the pixels run-length
// encoded row by row, byte 12 and the 768 palette bytes.
std::string Pcx(const std::string& palette) {
  std::string pcx(128, '\0');
  pcx[0] = 10;  // manufacturer
  pcx[1] = 5;   // version with a 256-colour palette
  pcx[2] = 1;   // run-length encoding
  pcx[3] = 8;   // bits per pixel
  PutLe16(pcx, 8, 15);   // xmax
  PutLe16(pcx, 10, 15);  // ymax
  PutLe16(pcx, 12, 72);
  PutLe16(pcx, 14, 72);
  pcx[65] = 1;  // planes
  PutLe16(pcx, 66, 16);  // bytes per line
  PutLe16(pcx, 68, 1);   // colour palette
  for (int row = 0; row < 16; ++row) {
    // A run of four equal pixels, then twelve single ones; values of 192
    // and above are always written as a run.
    pcx += std::string{char(0xC4), char(row * 16)};
    for (int x = 4; x < 16; ++x) {
      uint8_t value = static_cast<uint8_t>(row * 16 + x);
      if (value >= 0xC0) pcx += char(0xC1);
      pcx += static_cast<char>(value);
    }
  }
  return pcx + char(12) + palette;
}

std::string Lines(const std::string& palette, const std::string& eol) {
  std::string text = "JASC-PAL" + eol + "0100" + eol + "256" + eol;
  for (int i = 0; i < 256; ++i) {
    text += std::to_string(static_cast<uint8_t>(palette[3 * i])) + " " +
            std::to_string(static_cast<uint8_t>(palette[3 * i + 1])) + " " +
            std::to_string(static_cast<uint8_t>(palette[3 * i + 2])) + eol;
  }
  return text;
}

// A 16 x 16 24-bit TGA with a different colour in every pixel, stored
// bottom row first; i counts the pixels in the order the file holds them.
std::string ColourfulTga() {
  return support::Tga(16, 16, [](int x, int y) {
    const uint32_t i = uint32_t((15 - y) * 16 + x);
    return support::Rgb((i * 7 + 90) & 255, (i * 29) & 255, (i * 13) & 255);
  }, false, false);
}

// Converts img/wall.tga with the named palette; the .wal, or "" when none.
std::string Convert(const TempDir& dir, const std::string& palette, RunResult& run) {
  std::remove((dir / "img/wall.wal").c_str());
  run = RunKaltex({"-PALette", palette, "-Folder", "img"}, dir.path());
  return PathExists(dir / "img/wall.wal") ? ReadFileBytes(dir / "img/wall.wal") : "";
}

TEST(PaletteFormats, SameTexturesAsTheAct) {
  TempDir dir;
  const std::string colours = PaletteBytes();
  dir.Write("img/wall.tga", ColourfulTga());
  dir.Write("q2.act", colours);
  dir.Write("pics/colormap.pcx", Pcx(colours));
  dir.Write("palette.lmp", colours);
  dir.Write("jasc.pal", Lines(colours, "\r\n"));
  dir.Write("unix.PAL", Lines(colours, "\n"));
  dir.Write("raw.pal", colours);
  RunResult run;
  const std::string reference = Convert(dir, "q2.act", run);
  ASSERT_EQ(reference.size(), 100u + 256 + 64 + 16 + 4) << run.out;
  // Not every texel the same index: the palette really decides.
  ASSERT_NE(reference.substr(100, 256), std::string(256, reference[100]));
  for (const char* name : {"pics/colormap.pcx", "palette.lmp", "jasc.pal", "unix.PAL", "raw.pal"}) {
    EXPECT_EQ(Convert(dir, name, run), reference) << name << "\n" << run.out;
    EXPECT_EQ(run.exitCode, 0) << name;
  }
  // A palette with other colours gives another texture (the comparison can fail).
  std::string other = colours;
  other[0] ^= 0x7F;
  other[3 * 100 + 1] ^= 0x7F;
  for (size_t i = 0; i < other.size(); i += 3) other[i] = static_cast<char>(255 - other[i]);
  dir.Write("other.lmp", other);
  EXPECT_NE(Convert(dir, "other.lmp", run), reference);
}

// The game's palette straight from its archive: the .pak alone gives its
// pics/colormap.pcx (any letter case), or a path names a palette inside it.
TEST(PaletteFormats, FromTheGamesPak) {
  TempDir dir;
  const std::string colours = PaletteBytes();
  dir.Write("img/wall.tga", ColourfulTga());
  dir.Write("q2.act", colours);
  dir.Write("baseq2/pak0.pak", support::Pak({{"textures/e1u1/x.wal", "not read"},
                                              {"PICS/Colormap.PCX", Pcx(colours)},
                                              {"pics/other.lmp", colours}}));
  dir.Write("baseq2/pak1.pak", support::Pak({{"maps/base1.bsp", "x"}}));
  dir.Write("baseq2/bad.pak", support::Pak({{"pics/colormap.pcx", Pcx(colours)}}).substr(0, 40));
  RunResult run;
  const std::string reference = Convert(dir, "q2.act", run);
  ASSERT_FALSE(reference.empty()) << run.out;
  for (const char* name : {"baseq2/pak0.pak", "baseq2/pak0.pak/pics/colormap.pcx", "baseq2/pak0.pak/pics/other.lmp"}) {
    EXPECT_EQ(Convert(dir, name, run), reference) << name << "\n" << run.out;
    EXPECT_EQ(run.exitCode, 0) << name;
  }
  const struct {
    const char* name;
    const char* problem;
  } refused[] = {
      {"baseq2/pak1.pak", "baseq2/pak1.pak/pics/colormap.pcx: palette file not found!"},
      {"baseq2/bad.pak", "Couldn't load baseq2/bad.pak (damaged: directory outside the file)"},
      {"baseq2/pak2.pak", "baseq2/pak2.pak: palette file not found!"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Convert(dir, c.name, run), "") << c.name;
    EXPECT_NE(run.out.find(std::string(c.problem) + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.exitCode, 0);
  }
}

TEST(PaletteFormats, FilesThatAreNotWhatTheirNameSays) {
  TempDir dir;
  const std::string colours = PaletteBytes();
  dir.Write("img/wall.tga", ColourfulTga());
  std::string notPcx = Pcx(colours);
  notPcx[0] = 11;
  std::string noMarker = Pcx(colours);
  noMarker[noMarker.size() - 769] = 13;
  std::string fourBits = Pcx(colours);
  fourBits[3] = 4;
  std::string badLine = Lines(colours, "\n");
  badLine.replace(badLine.find("\n0 5 255\n"), 9, "\n0 5 256\n");
  std::string fewLines = Lines(colours, "\n");
  fewLines.resize(fewLines.size() - 10);
  const std::string notPalette = "Specified palette is not a 256-colour palette\n";
  const struct {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"short.pcx", Pcx(colours).substr(0, 200), notPalette},
      {"notpcx.pcx", notPcx, notPalette},
      {"nomarker.pcx", noMarker, notPalette},
      {"fourbits.pcx", fourBits, notPalette},
      {"short.lmp", colours.substr(0, 767), notPalette},
      {"badline.pal", badLine, notPalette},
      {"fewlines.pal", fewLines, notPalette},
      {"other.pal", colours + "x", notPalette},
      {"short.act", colours.substr(0, 767), "Specified palette is not an .ACT file\n"},
  };
  for (const auto& c : cases) {
    dir.Write(c.name, c.bytes);
    RunResult run;
    EXPECT_EQ(Convert(dir, c.name, run), "") << c.name;
    EXPECT_EQ(run.exitCode, 4) << c.name << "\n" << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.name << "\n" << run.out;
  }
  // The 200-byte PCX is exactly 200 bytes.
  EXPECT_EQ(ReadFileBytes(dir / "short.pcx").size(), 200u);
}

// Runs kaltex in dir as the unprivileged user nobody (root reads anything).
RunResult RunAsNobody(const TempDir& dir, const std::string& args) {
  std::string command = "cd '" + dir.path() +
                        "' && " + UnprivilegedCommand() + "'" +
                        KaltexBinary() + "' " + args + " </dev/null >out.txt 2>&1";
  int status = std::system(command.c_str());
  RunResult run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFileBytes(dir / "out.txt");
  return run;
}

// Every message about a file says which file.
TEST(FileMessages, NameTheirFile) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  dir.Write("p.act", PaletteBytes());
  dir.Write("img/wall.tga", ColourfulTga());
  ASSERT_EQ(chmod((dir / "img").c_str(), 0777), 0);
  std::string locked = dir.Write("locked.act", PaletteBytes());
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  std::string table = dir.Write("t.dat", std::string(65536, '\0'));
  ASSERT_EQ(chmod(table.c_str(), 0), 0);
  dir.MakeDir("shut");
  ASSERT_EQ(chmod((dir / "shut").c_str(), 0), 0);

  RunResult io = RunAsNobody(dir, "-PALette locked.act -Folder img");
  EXPECT_NE(io.out.find("\nlocked.act: I/O error (Permission denied)\n"), std::string::npos) << io.out;
  EXPECT_EQ(io.exitCode, 3);

  RunResult dat = RunAsNobody(dir, "-PALette p.act -Folder img -LookUp t.dat");
  EXPECT_NE(dat.out.find("\nt.dat: unable to read! (Permission denied)\n"), std::string::npos)
      << dat.out;
  EXPECT_TRUE(PathExists(dir / "img/wall.wal")) << "the run goes on searching the palette";
  EXPECT_EQ(dat.exitCode, 3);

  RunResult shut = RunAsNobody(dir, "-PALette p.act -Folder shut");
  EXPECT_NE(shut.out.find("\nshut: folder unreadable!\nNo image found\n"), std::string::npos)
      << shut.out;
  EXPECT_EQ(shut.exitCode, 5);

  for (const char* missing : {"nothere", "img/wall.tga"}) {
    RunResult none = RunKaltex({"-PALette", "p.act", "-Folder", missing}, dir.path());
    EXPECT_NE(none.out.find(std::string("\n") + missing + ": folder not found!\nNo image found\n"),
              std::string::npos)
        << none.out;
    EXPECT_EQ(none.exitCode, 5);
  }
}

}  // namespace
