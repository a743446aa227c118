// True-colour pictures beside their textures, through the real program:
// with -TrueColor under -Output each image also goes beside its .wal under
// the name later engines look for, and the two are replaced, kept, asked
// about and brought up to date as one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

using support::ReadWal;

uint32_t PixelAt(int x, int y) {
  return support::Rgb(uint32_t(x * 5 + y) & 255, uint32_t(y * 9) & 255, uint32_t(x ^ (y * 3)) & 255);
}

support::Painter Painted(uint32_t seed) {
  return [seed](unsigned x, unsigned y) { return PixelAt(int(x + seed), int(y)) | 0xFF000000u; };
}

// The note a file keeps of what its texture was made from ("" for none).
std::string NoteOf(const std::string& path) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), "user.kaltex.origin", value, sizeof value);
  return size > 0 ? std::string(value, size_t(size)) : "";
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

RunResult Kaltex(const TempDir& dir, const std::vector<std::string>& more, const std::string& input = "") {
  return RunKaltexSplit(WithPalette(more), dir.path(), input);
}

// Each image goes beside its texture as the picture engines load: the file
// itself for TGA, PNG and JPEG under the extension they look for (lower
// case, .jpg), a PNG of the same pixels for the other formats; the picture
// keeps the texture's note.  Without -Output nothing more is written, and
// an image engines would not take in place of its texture is named.
TEST(TrueColorRun, EachImageGoesBesideItsTextureAsEnginesLoadIt) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  const struct {
    const char* image;
    FREE_IMAGE_FORMAT format;  // FIF_UNKNOWN: a TGA written by hand
    const char* picture;
    bool copied;
  } cases[] = {
      {"art/e1/wall.tga", FIF_UNKNOWN, "wall.tga", true},
      {"art/e1/floor.png", FIF_PNG, "floor.png", true},
      {"art/e1/rock.jpeg", FIF_JPEG, "rock.jpg", true},
      {"art/e1/CRATE.TGA", FIF_UNKNOWN, "CRATE.tga", true},
      {"art/e1/sky.bmp", FIF_BMP, "sky.png", false},
      {"art/e1/misnamed.tga", FIF_PNG, "misnamed.png", true},
  };
  std::vector<std::string> expected;
  uint32_t seed = 0;
  for (const auto& c : cases) {
    if (c.format == FIF_UNKNOWN) {
      dir.Write(c.image, support::Tga(256, 128, [seed](int x, int y) { return PixelAt(x + int(seed), y); }));
    } else {
      const std::string path = dir / c.image;
      dir.Write(c.image, "");
      support::SaveAndUnload(support::Paint(256, 128, 24, Painted(seed)), c.format, path);
    }
    ++seed;
    const std::string stem = std::string(c.picture).substr(0, std::string(c.picture).find('.'));
    expected.push_back("e1/" + std::string(c.picture));
    expected.push_back("e1/" + stem + ".wal");
  }
  const RunResult run = Kaltex(dir, {"-F", "art", "-SF", "-O", "game/textures", "-SH", "4", "-TC"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err,
            "game/textures/e1/CRATE.wal: name has capital letters, engines and packs may look for it in lower case!\n");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesBelow(dir / "game/textures"), expected);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const std::string picture = dir / ("game/textures/e1/" + std::string(c.picture));
    const std::string stem = picture.substr(0, picture.rfind('.'));
    const support::WalFile wal = ReadWal(stem + ".wal");
    ASSERT_TRUE(wal.valid);
    EXPECT_EQ(wal.width, 64u);
    EXPECT_EQ(wal.height, 32u);
    EXPECT_NE(run.out.find("Writing game/textures/e1/" + std::string(c.picture) + "..."), std::string::npos);
    if (c.copied) {
      EXPECT_EQ(ReadFileBytes(picture), ReadFileBytes(dir / c.image));
    } else {
      // The same pixels, as a PNG.
      EXPECT_EQ(ReadFileBytes(picture).substr(1, 3), "PNG");
      kaltex::SourceImage fromCopy, fromImage;
      ASSERT_TRUE(support::Load(fromCopy, picture).ok());
      ASSERT_TRUE(support::Load(fromImage, dir / c.image).ok());
      EXPECT_EQ(fromCopy.width, fromImage.width);
      EXPECT_TRUE(fromCopy.pixels == fromImage.pixels);
    }
    struct stat copy {}, original {};
    ASSERT_EQ(stat(picture.c_str(), &copy), 0);
    ASSERT_EQ(stat((dir / c.image).c_str(), &original), 0);
    EXPECT_EQ(copy.st_mtim.tv_sec, original.st_mtim.tv_sec);
    EXPECT_EQ(copy.st_mtim.tv_nsec, original.st_mtim.tv_nsec);
    if (support::FileNotesWork(dir.path())) {
      EXPECT_NE(NoteOf(stem + ".wal"), "");
      EXPECT_EQ(NoteOf(picture), NoteOf(stem + ".wal"));
    }
  }

  // In place: the images are beside their textures already.
  TempDir here;
  here.Write("pal.act", support::DistinctAct());
  here.Write("art/wall.tga", support::Tga(64, 64, PixelAt));
  here.Write("art/rock.jpeg", "");
  support::SaveAndUnload(support::Paint(64, 64, 24, Painted(1)), FIF_JPEG, here / "art/rock.jpeg");
  here.Write("art/sky.bmp", "");
  support::SaveAndUnload(support::Paint(64, 64, 24, Painted(2)), FIF_BMP, here / "art/sky.bmp");
  const RunResult inPlace = Kaltex(here, {"-F", "art", "-TC"});
  ASSERT_EQ(inPlace.exitCode, 0) << inPlace.out << inPlace.err;
  EXPECT_EQ(inPlace.err,
            "art/rock.jpeg: engines look for art/rock.jpg in place of the texture, use -Output!\n"
            "art/sky.bmp: engines load no BMP, PCX or GIF in place of a texture, use -Output!\n");
  EXPECT_EQ(FilesBelow(here / "art"), (std::vector<std::string>{"rock.jpeg", "rock.wal", "sky.bmp",
                                                                 "sky.wal", "wall.tga", "wall.wal"}));
}

// The texture and its picture are one: -Update writes both when either is
// missing or not the one made with the texture, -SKip keeps both when
// either is there, the question is asked once about the first that is,
// and -Replace replaces both.
TEST(TrueColorRun, TheTextureAndItsPictureAreReplacedKeptAndUpdatedTogether) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("art/wall.tga", support::Tga(128, 128, PixelAt));
  const std::string wal = dir / "game/wall.wal";
  const std::string picture = dir / "game/wall.tga";
  const auto convert = [&](std::vector<std::string> more, const std::string& input = "") {
    std::vector<std::string> args = {"-F", "art", "-O", "game", "-SH", "2", "-TC"};
    args.insert(args.end(), more.begin(), more.end());
    return Kaltex(dir, args, input);
  };
  const auto settled = [&] {
    const RunResult again = convert({"-U"});
    EXPECT_EQ(ReportLine(again.out), "Converted 0 file(s) in T, 1 up to date") << again.out;
  };
  ASSERT_EQ(convert({}).exitCode, 0);
  settled();
  const bool notes = support::FileNotesWork(dir.path());
  const struct {
    const char* name;
    std::function<void()> change;
    bool needsNotes;
  } stale[] = {
      {"picture removed", [&] { std::remove(picture.c_str()); }, false},
      {"picture written over in place", [&] {
         dir.Write("game/wall.tga", support::Tga(128, 128, [](int x, int y) { return PixelAt(y, x); }));
       }, true},
      {"picture replaced by another file", [&] {
         dir.Write("other.tga", support::Tga(128, 128, [](int x, int y) { return PixelAt(y, x); }));
         std::rename((dir / "other.tga").c_str(), picture.c_str());
       }, true},
  };
  for (const auto& c : stale) {
    SCOPED_TRACE(c.name);
    if (c.needsNotes && !notes) continue;
    const ino_t before = InodeOf(wal);
    c.change();
    const RunResult update = convert({"-U"});
    EXPECT_EQ(ReportLine(update.out), "Converted 1 file(s) in T") << update.out;
    EXPECT_NE(InodeOf(wal), before);
    EXPECT_EQ(ReadFileBytes(picture), ReadFileBytes(dir / "art/wall.tga"));
    settled();
  }

  // Only the picture is there: it counts as the pair's.
  std::remove(wal.c_str());
  const ino_t pictureInode = InodeOf(picture);
  const RunResult skip = convert({"-SK"});
  EXPECT_EQ(skip.exitCode, 0);
  EXPECT_FALSE(PathExists(wal));
  const RunResult no = convert({}, "n");
  EXPECT_NE(no.out.find("\"game/wall.tga\" already exists, replace? [Yes/No/Always/Skip all]"),
            std::string::npos) << no.out;
  EXPECT_FALSE(PathExists(wal));
  EXPECT_EQ(InodeOf(picture), pictureInode);
  const RunResult yes = convert({}, "y");
  EXPECT_EQ(ReportLine(yes.out), "Converted 1 file(s) in T") << yes.out;
  EXPECT_TRUE(PathExists(wal));
  EXPECT_NE(InodeOf(picture), pictureInode);
  // Both there: one question, about the texture; -Replace replaces both.
  const RunResult asked = convert({}, "n");
  EXPECT_EQ(support::Count(asked.out, "already exists"), 1u) << asked.out;
  EXPECT_NE(asked.out.find("\"game/wall.wal\" already exists"), std::string::npos);
  const ino_t inodes[2] = {InodeOf(wal), InodeOf(picture)};
  ASSERT_EQ(convert({"-R"}).exitCode, 0);
  EXPECT_NE(InodeOf(wal), inodes[0]);
  EXPECT_NE(InodeOf(picture), inodes[1]);

  // A picture that may not be replaced: neither is written.
  std::remove(picture.c_str());
  dir.Write("game/wall.tga/inside", "keep");
  const ino_t kept = InodeOf(wal);
  const RunResult refused = convert({"-R"});
  EXPECT_EQ(refused.exitCode, 6) << refused.out << refused.err;
  EXPECT_EQ(refused.err, "game/wall.tga: unable to write! (a folder)\n");
  EXPECT_EQ(InodeOf(wal), kept);
  EXPECT_EQ(ListNames(dir / "game"), (std::vector<std::string>{"wall.tga", "wall.wal"}));
}

// A signal at any moment of a run that replaces pairs: every texture is
// left with its own picture (both old or both new), and no temporary file.
TEST(TrueColorRun, ASignalLeavesEachTextureWithItsOwnPicture) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  const int count = 24;
  const auto paint = [&](int version) {
    for (int i = 0; i < count; ++i) {
      dir.Write("art/" + support::Numbered("w", i) + ".tga",
                support::Tga(64, 64, [=](int x, int y) { return PixelAt(x + version * 31 + i, y); }));
    }
  };
  // The textures of both versions, for comparison.
  std::string wals[2][count], pictures[2][count];
  for (int version : {0, 1}) {
    paint(version);
    const std::string out = "v" + std::to_string(version);
    ASSERT_EQ(Kaltex(dir, {"-F", "art", "-O", out, "-TC"}).exitCode, 0);
    for (int i = 0; i < count; ++i) {
      wals[version][i] = ReadFileBytes(dir / (out + "/" + support::Numbered("w", i) + ".wal"));
      pictures[version][i] = ReadFileBytes(dir / (out + "/" + support::Numbered("w", i) + ".tga"));
    }
  }
  int cut = 0;
  for (int run = 0; run < 30 && !HasFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    paint(0);
    ASSERT_EQ(Kaltex(dir, {"-F", "art", "-O", "game", "-TC", "-R"}).exitCode, 0);
    paint(1);
    RunRequest request;
    request.args = WithPalette({"-F", "art", "-O", "game", "-TC", "-R", "-J", "4"});
    request.cwd = dir.path();
    request.signal = SIGTERM;
    request.signalWhen = "Writing ";
    request.signalCount = 1 + (run * 7) % (2 * count);
    request.signalDelay = std::chrono::microseconds((run * 211) % 900);
    const RunResult interrupted = RunProcess(request);
    EXPECT_TRUE(interrupted.exitCode == 143 || interrupted.exitCode == 0) << interrupted.out;
    if (interrupted.exitCode == 143) ++cut;
    for (const std::string& name : ListNames(dir / "game")) {
      EXPECT_NE(name[0], '.') << "temporary file left behind: " << name;
    }
    for (int i = 0; i < count; ++i) {
      const std::string stem = dir / ("game/" + support::Numbered("w", i));
      const std::string wal = ReadFileBytes(stem + ".wal");
      const std::string picture = ReadFileBytes(stem + ".tga");
      const int version = wal == wals[1][i] ? 1 : 0;
      EXPECT_EQ(wal, wals[version][i]) << i;
      EXPECT_EQ(picture, pictures[version][i]) << i << " has the texture of version " << version;
    }
  }
  EXPECT_GT(cut, 15);
}

// The map compiler takes a texture's size from the sidecar beside it, and
// when that gives none, from the first picture of its name: a sidecar
// without a size beside a shrunk texture and its picture, or one whose
// size is not the texture's, is named after the "Writing" lines.
TEST(TrueColorRun, SidecarsTheCompilerWouldTakeTheWrongSizeFromAreNamed) {
  const struct {
    const char* name;
    const char* sidecar;
    std::vector<std::string> options;
    const char* warning;
  } cases[] = {
      {"no size, shrunk with its picture", R"({"value": 5})", {"-O", "game", "-SH", "4", "-TC"},
       "game/wall.wal_json: no \"width\" and \"height\", the map compiler would take 256x128 from "
       "game/wall.tga for the texture's 64x32!\n"},
      {"only a width", R"({"width": 64})", {"-O", "game", "-SH", "4", "-TC"},
       "game/wall.wal_json: no \"width\" and \"height\", the map compiler would take 256x128 from "
       "game/wall.tga for the texture's 64x32!\n"},
      {"no size, shrunk in place", R"({"value": 5})", {"-SH", "2"},
       "art/wall.wal_json: no \"width\" and \"height\", the map compiler would take 256x128 from "
       "art/wall.tga for the texture's 128x64!\n"},
      {"the size of the image", R"({"width": 256, "height": 128})", {"-O", "game", "-SH", "4", "-TC"},
       "game/wall.wal_json: \"width\" and \"height\" give 256x128, the map compiler takes them for "
       "the texture's 64x32!\n"},
      {"the texture's size", R"({"width": 64, "height": 32.0})", {"-O", "game", "-SH", "4", "-TC"}, ""},
      {"no size, full size with its picture", R"({"value": 5})", {"-O", "game", "-TC"}, ""},
      {"no size, no picture", R"({"value": 5})", {"-O", "game", "-SH", "4"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    dir.Write("art/wall.tga", support::Tga(256, 128, PixelAt));
    const bool inPlace = c.options.front() != "-O";
    dir.Write(inPlace ? "art/wall.wal_json" : "game/wall.wal_json", c.sidecar);
    std::vector<std::string> args = {"-F", "art"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = Kaltex(dir, args);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, c.warning);
  }
  // Another picture beside the texture that engines may take instead.
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("art/wall.png", "");
  support::SaveAndUnload(support::Paint(64, 64, 24, Painted(0)), FIF_PNG, dir / "art/wall.png");
  dir.Write("game/wall.tga", support::Tga(64, 64, PixelAt));
  const RunResult run = Kaltex(dir, {"-F", "art", "-O", "game", "-TC"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "game/wall.tga: engines may load it in place of game/wall.png!\n");
}

}  // namespace
