// Textures written under another folder (-Output) and only what changed
// (-Update), through the real program: an art tree converted into an empty
// game tree, a map's textures, the export into another tree, the refusal to
// export a PNG that would hide a source image, the warning for names a map
// cannot use, and an output folder that cannot be had.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bsp_test_maps.h"
#include "support/fixtures.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using support::ReadWal;
using support::SolidTga;
using support::WalFile;

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}



// Sets the modification time of path to now + offset.
void SetModified(const std::string& path, std::chrono::seconds offset) {
  fs::last_write_time(path, fs::file_time_type::clock::now() + offset);
}

fs::file_time_type Modified(const std::string& path) { return fs::last_write_time(path); }

size_t Lines(const std::string& text, const std::string& start) {
  return support::Count("\n" + text, "\n" + start);
}

std::string Report(const std::string& out) { return ReportLine(out); }

// An art tree apart from an empty game tree: walls, a two-frame animation
// and a texture at the top of the tree.
struct ArtTree {
  TempDir dir;
  const std::vector<std::string> images = {"e1u1/+0lamp.tga", "e1u1/+1lamp.tga", "e1u1/wall.tga",
                                           "top.tga"};
  ArtTree() {
    dir.Write("pal.act", support::DistinctAct());
    uint8_t shade = 20;
    for (const std::string& image : images) {
      dir.Write("art/" + image, SolidTga(shade, uint8_t(255 - shade), 40));
      shade = uint8_t(shade + 50);
    }
    dir.MakeDir("game/baseq2");
  }
  std::string Game(const std::string& relative) const {
    return dir / ("game/baseq2/textures/" + relative);
  }
  RunResult Run(const std::vector<std::string>& more, const std::string& input = "") const {
    return RunKaltexSplit(With({"-PAL", "pal.act", "-F", "art", "-SF", "-O", "game/baseq2/textures"}, more),
                    dir.path(), input);
  }
  // Every image and the palette an hour old, every texture now.
  void AgeSources() const {
    SetModified(dir / "pal.act", std::chrono::hours(-1));
    for (const std::string& image : images) SetModified(dir / ("art/" + image), std::chrono::hours(-1));
  }
  // Every texture as one made elsewhere: without the note of what it was
  // made from, judged by file times.
  void ForgetOrigins() const {
    for (const std::string& image : images) {
      support::RemoveTextureOrigin(Game(fs::path(image).replace_extension(".wal").string()));
    }
  }
};

TEST(OutputTree, ArtTreeIntoAnEmptyGameTree) {
  ArtTree tree;
  RunResult run = tree.Run({});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Writing game/baseq2/textures/e1u1/wall.wal...\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Converted 4 file(s) in "), std::string::npos) << run.out;
  // The source tree is only read.
  EXPECT_EQ(FilesBelow(tree.dir / "art"),
            (std::vector<std::string>{"e1u1/+0lamp.tga", "e1u1/+1lamp.tga", "e1u1/wall.tga",
                                      "top.tga"}));
  EXPECT_EQ(FilesBelow(tree.dir / "game/baseq2/textures"),
            (std::vector<std::string>{"e1u1/+0lamp.wal", "e1u1/+1lamp.wal", "e1u1/wall.wal",
                                      "top.wal"}));
  // Names from where the texture is, frames from the images beside each other.
  struct Expected {
    const char* file;
    const char* name;
    const char* next;
  };
  for (const Expected& e : {Expected{"e1u1/+0lamp.wal", "e1u1/+0lamp", "e1u1/+1lamp"},
                            Expected{"e1u1/+1lamp.wal", "e1u1/+1lamp", "e1u1/+0lamp"},
                            Expected{"e1u1/wall.wal", "e1u1/wall", ""},
                            Expected{"top.wal", "top", ""}}) {
    SCOPED_TRACE(e.file);
    WalFile wal = ReadWal(tree.Game(e.file));
    ASSERT_TRUE(wal.valid);
    EXPECT_EQ(wal.name, e.name);
    EXPECT_EQ(wal.next, e.next);
    EXPECT_EQ(wal.width, 16u);
  }
  // The same image converted in place gives the same levels.
  TempDir beside;
  beside.Write("pal.act", support::DistinctAct());
  beside.Write("textures/e1u1/wall.tga", ReadFileBytes(tree.dir / "art/e1u1/wall.tga"));
  RunResult inPlace = RunKaltexSplit({"-PAL", "pal.act", "-F", "textures/e1u1"}, beside.path());
  ASSERT_EQ(inPlace.exitCode, 0) << inPlace.out << inPlace.err;
  EXPECT_EQ(ReadWal(beside / "textures/e1u1/wall.wal").bytes, ReadWal(tree.Game("e1u1/wall.wal")).bytes);
}

// A second run with -Update writes the textures whose images changed, even
// to an older time, without a question, and leaves the rest alone without a
// word.
TEST(OutputTree, UpdateWritesOnlyWhatChanged) {
  struct Case {
    const char* touched;  // made newer than the textures
    const char* written;  // the one texture written again ("" for none)
  };
  const Case cases[] = {
      {"art/e1u1/wall.tga", "e1u1/wall.wal"},
      {"art/top.tga", "top.wal"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.touched);
    ArtTree tree;
    ASSERT_EQ(tree.Run({}).exitCode, 0);
    if (*c.touched) SetModified(tree.dir / c.touched, std::chrono::hours(-1));
    std::vector<fs::file_time_type> before;
    for (const std::string& file : FilesBelow(tree.dir / "game/baseq2/textures")) {
      before.push_back(Modified(tree.Game(file)));
    }
    // A "y" on standard input would answer a question: none is asked.
    RunResult run = tree.Run({"-Update"}, "yyyy");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const bool one = *c.written != '\0';
    EXPECT_EQ(Lines(run.out, "Writing "), one ? 1u : 0u) << run.out;
    if (one) {
      EXPECT_NE(run.out.find(std::string("Writing game/baseq2/textures/") + c.written + "..."),
                std::string::npos)
          << run.out;
    }
    EXPECT_EQ(Report(run.out), one ? "Converted 1 file(s) in T, 3 up to date"
                                   : "Converted 0 file(s) in T, 4 up to date");
    EXPECT_EQ(run.out.find("overwrite"), std::string::npos) << run.out;
    size_t i = 0;
    for (const std::string& file : FilesBelow(tree.dir / "game/baseq2/textures")) {
      SCOPED_TRACE(file);
      if (file == c.written) {
        EXPECT_NE(Modified(tree.Game(file)), before[i]);
      } else {
        EXPECT_EQ(Modified(tree.Game(file)), before[i]);
      }
      ++i;
    }
  }
}

// A mapper's build, run after run: the whole tree, then only the touched
// image, then only the texture whose sidecar was added, with its flags.
// A frame added to an animation, or the last one taken away, changes the
// next frame of a texture whose image did not change: -Update writes that
// texture again too, and nothing else.
TEST(OutputTree, UpdateFollowsFramesAddedAndTakenAway) {
  ArtTree tree;
  ASSERT_EQ(tree.Run({}).exitCode, 0);
  tree.dir.Write("art/e1u1/+2lamp.tga", SolidTga(90, 90, 90));
  RunResult added = tree.Run({"-Update"});
  EXPECT_EQ(added.exitCode, 0) << added.out << added.err;
  EXPECT_EQ(Lines(added.out, "Writing "), 2u) << added.out;
  EXPECT_EQ(Report(added.out), "Converted 2 file(s) in T, 3 up to date");
  EXPECT_EQ(ReadWal(tree.Game("e1u1/+1lamp.wal")).next, "e1u1/+2lamp");
  EXPECT_EQ(ReadWal(tree.Game("e1u1/+2lamp.wal")).next, "e1u1/+0lamp");
  // Nothing changed since: everything is up to date.
  RunResult again = tree.Run({"-Update"});
  EXPECT_EQ(Report(again.out), "Converted 0 file(s) in T, 5 up to date") << again.out;
  // The third frame taken away: the second leads back to the first again.
  ASSERT_EQ(std::remove((tree.dir / "art/e1u1/+2lamp.tga").c_str()), 0);
  RunResult taken = tree.Run({"-Update"});
  EXPECT_EQ(Lines(taken.out, "Writing "), 1u) << taken.out;
  EXPECT_EQ(ReadWal(tree.Game("e1u1/+1lamp.wal")).next, "e1u1/+0lamp");
  // A sidecar's "animation" is what the header must hold, not the chain's.
  tree.dir.Write("art/e1u1/+1lamp.wal_json", R"({"animation": "e1u1/wall"})");
  SetModified(tree.dir / "art/e1u1/+1lamp.wal_json", std::chrono::hours(-1));
  RunResult sidecar = tree.Run({"-Update"});
  EXPECT_EQ(Lines(sidecar.out, "Writing "), 1u) << sidecar.out;
  EXPECT_EQ(ReadWal(tree.Game("e1u1/+1lamp.wal")).next, "e1u1/wall");
  RunResult settled = tree.Run({"-Update"});
  EXPECT_EQ(Report(settled.out), "Converted 0 file(s) in T, 4 up to date") << settled.out;
}

// An output folder inside the source tree holds textures and exported
// pictures, not art: -SubFolders does not search it, so a run never converts
// what an earlier one wrote into a copy one folder deeper.
TEST(OutputTree, AnOutputFolderInsideTheSourceTreeIsNotSearched) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("art/e1u1/wall.tga", SolidTga(20, 200, 40));
  dir.Write("art/top.tga", SolidTga(200, 20, 40));
  const std::vector<std::string> build = {"-PAL", "pal.act", "-F", "art", "-SF", "-O", "art/game"};
  ASSERT_EQ(RunKaltexSplit(build, dir.path()).exitCode, 0);
  // The textures exported in place, beside themselves in the output tree.
  RunResult exported = RunKaltexSplit({"-PAL", "pal.act", "-F", "art/game", "-SF", "-EX"}, dir.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.out << exported.err;
  ASSERT_TRUE(PathExists(dir / "art/game/e1u1/wall.png"));
  RunResult again = RunKaltexSplit(With(build, {"-R"}), dir.path());
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(Report(again.out), "Converted 2 file(s) in T") << again.out;
  EXPECT_EQ(FilesBelow(dir / "art/game"),
            (std::vector<std::string>{"e1u1/wall.png", "e1u1/wall.wal", "e1u1/wall.wal_json",
                                      "top.png", "top.wal", "top.wal_json"}));
  // The same folder reached through another spelling and through a link.
  ASSERT_EQ(symlink("game", (dir / "art/linked").c_str()), 0);
  for (const char* output : {"./art//game/", "art/linked"}) {
    SCOPED_TRACE(output);
    RunResult run = RunKaltexSplit({"-PAL", "pal.act", "-F", "art", "-SF", "-O", output, "-R"},
                                   dir.path());
    EXPECT_EQ(Report(run.out), "Converted 2 file(s) in T") << run.out;
  }
  EXPECT_FALSE(PathExists(dir / "art/game/game"));
  EXPECT_FALSE(PathExists(dir / "art/game/linked"));
}

TEST(OutputTree, BuildRunsConvertOnlyWhatChangedSidecarsIncluded) {
  ArtTree tree;
  ASSERT_EQ(tree.Run({"-U"}).exitCode, 0);
  const std::vector<std::string> textures = FilesBelow(tree.dir / "game/baseq2/textures");
  EXPECT_EQ(textures.size(), 4u);
  // An image saved again, a sidecar added: each its own texture.
  tree.dir.Write("art/e1u1/+1lamp.tga", SolidTga(1, 2, 3));
  RunResult touched = tree.Run({"-U"});
  EXPECT_EQ(touched.exitCode, 0) << touched.out << touched.err;
  EXPECT_EQ(Lines(touched.out, "Writing "), 1u) << touched.out;
  EXPECT_NE(touched.out.find("Writing game/baseq2/textures/e1u1/+1lamp.wal...\n"
                             "Next frame: e1u1/+0lamp\n"),
            std::string::npos)
      << touched.out;
  EXPECT_EQ(Report(touched.out), "Converted 1 file(s) in T, 3 up to date");

  const std::string before = ReadFileBytes(tree.Game("top.wal"));
  tree.dir.Write("art/e1u1/wall.wal_json",
                 R"({"flags": ["warp", "trans33"], "contents": "WATER", "value": 7})");

  RunResult sidecar = tree.Run({"-U"});
  EXPECT_EQ(sidecar.exitCode, 0) << sidecar.out << sidecar.err;
  EXPECT_EQ(sidecar.err, "");
  EXPECT_EQ(Lines(sidecar.out, "Writing "), 1u) << sidecar.out;
  EXPECT_NE(sidecar.out.find("Writing game/baseq2/textures/e1u1/wall.wal...\n"), std::string::npos)
      << sidecar.out;
  EXPECT_EQ(Report(sidecar.out), "Converted 1 file(s) in T, 3 up to date");
  WalFile wall = ReadWal(tree.Game("e1u1/wall.wal"));
  EXPECT_EQ(wall.name, "e1u1/wall");
  EXPECT_EQ(wall.bytes.size(), support::WalSize(16, 16));
  EXPECT_EQ(wall.flags, 0x08u | 0x10u);  // warp, trans33
  EXPECT_EQ(wall.contents, 0x20u);       // water
  EXPECT_EQ(wall.value, 7u);
  EXPECT_EQ(ReadFileBytes(tree.Game("top.wal")), before);

  // Nothing changed since: nothing written.
  RunResult again = tree.Run({"-U"});
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_EQ(Report(again.out), "Converted 0 file(s) in T, 4 up to date");
}

// An up-to-date texture's image is not even read: a damaged one says
// nothing.  Without the note of what a texture was made from, times decide.
TEST(OutputTree, UpdateReadsNoImageAndWithoutANoteLooksAtTimes) {
  ArtTree tree;
  ASSERT_EQ(tree.Run({}).exitCode, 0);
  tree.dir.Write("art/e1u1/wall.tga", "not an image at all");
  tree.AgeSources();
  tree.ForgetOrigins();
  RunResult run = tree.Run({"-U"});
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Report(run.out), "Converted 0 file(s) in T, 4 up to date");
  // Once newer than its texture, it is read, and refused.
  SetModified(tree.dir / "art/e1u1/wall.tga", std::chrono::seconds(0));
  run = tree.Run({"-U"});
  EXPECT_EQ(run.exitCode, 7);
  EXPECT_NE(run.err.find("art/e1u1/wall.tga: unable to read! (not an image)"), std::string::npos)
      << run.err;
  EXPECT_EQ(Report(run.out), "Converted 0 file(s) in T, 3 up to date");
}

// Textures without the note of what they were made from (made elsewhere):
// the palette counts as a source of every texture, a sidecar as one of its
// texture, by their times; a missing texture is made; -SKip wins over
// -Update; a folder at the target is still refused.
TEST(OutputTree, UpdateAgainstPaletteMissingTargetsSkipAndFolders) {
  struct Case {
    const char* name;
    std::vector<std::string> more;
    std::function<void(const ArtTree&)> change;
    int exitCode;
    size_t written;
    const char* report;
    const char* problem;
  };
  const Case cases[] = {
      {"palette newer", {"-U"},
       [](const ArtTree& t) { SetModified(t.dir / "pal.act", std::chrono::seconds(0)); }, 0, 4,
       "Converted 4 file(s) in T", ""},
      {"texture removed", {"-U"}, [](const ArtTree& t) { fs::remove(t.Game("top.wal")); }, 0, 1,
       "Converted 1 file(s) in T, 3 up to date", ""},
      {"sidecar beside the image newer", {"-U"},
       [](const ArtTree& t) {
         t.dir.Write("art/top.wal_json", "{}");
         SetModified(t.dir / "art/top.wal_json", std::chrono::seconds(0));
       },
       0, 1, "Converted 1 file(s) in T, 3 up to date", ""},
      {"sidecar beside the texture newer", {"-U"},
       [](const ArtTree& t) {
         t.dir.Write("game/baseq2/textures/e1u1/wall.wal_json", "{}");
         SetModified(t.Game("e1u1/wall.wal_json"), std::chrono::seconds(0));
       },
       0, 1, "Converted 1 file(s) in T, 3 up to date", ""},
      {"sidecar older", {"-U"},
       [](const ArtTree& t) {
         t.dir.Write("art/top.wal_json", "{}");
         SetModified(t.dir / "art/top.wal_json", std::chrono::hours(-1));
       },
       0, 0, "Converted 0 file(s) in T, 4 up to date", ""},
      {"texture older, -SKip", {"-U", "-SK"},
       [](const ArtTree& t) { SetModified(t.dir / "art/top.tga", std::chrono::seconds(0)); }, 0, 0,
       "Converted 0 file(s) in T", ""},
      {"folder at the target", {"-U"},
       [](const ArtTree& t) {
         fs::remove(t.Game("top.wal"));
         fs::create_directory(t.Game("top.wal"));
       },
       6, 0, "Converted 0 file(s) in T, 3 up to date",
       "game/baseq2/textures/top.wal: unable to write! (a folder)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArtTree tree;
    ASSERT_EQ(tree.Run({}).exitCode, 0);
    tree.AgeSources();
    tree.ForgetOrigins();
    c.change(tree);
    RunResult run = tree.Run(c.more);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(support::Count(run.out, "Writing "), c.written + (c.exitCode == 6 ? 1 : 0)) << run.out;
    EXPECT_EQ(Report(run.out), c.report);
    EXPECT_EQ(run.err, c.problem);
  }
}

// With -Update a table file that is no table, is made for another palette
// or cannot be read is built again and stored without a question; without
// it, an unreadable one is only reported.
TEST(OutputTree, UpdateRebuildsATableFileWithoutAsking) {
  constexpr size_t kSmallTable = 32u * 64u * 32u;
  struct Case {
    const char* name;
    std::string bytes;
    bool unreadable;  // mode 0200, run as nobody
    bool update;
    int exitCode;
    const char* problem;
    bool rebuilt;
  };
  const Case cases[] = {
      {"no table", "short", false, true, 0, "", true},
      {"another palette", std::string(kSmallTable, '\0'), false, true, 0,
       "colors.dat: built for another palette!\n", true},
      {"unreadable", std::string(kSmallTable, '\0'), true, true, 0,
       "colors.dat: unable to read! (Permission denied)\n", true},
      {"unreadable without -Update", std::string(kSmallTable, '\0'), true, false, 3,
       "colors.dat: unable to read! (Permission denied)\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    dir.Write("a.tga", SolidTga(1, 2, 3));
    const std::string table = dir.Write("colors.dat", c.bytes);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    if (c.unreadable) {
      ASSERT_EQ(chown(table.c_str(), UnprivilegedUid(), UnprivilegedGid()), 0);
      ASSERT_EQ(chmod(table.c_str(), 0200), 0);
    }
    RunRequest request;
    request.args = {"-PAL", "pal.act", "-S16", "-LU", "colors.dat"};
    if (c.update) request.args.push_back("-U");
    request.cwd = dir.path();
    request.unprivileged = c.unreadable;
    request.separateErrors = true;
    RunResult run = RunProcess(request);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(run.err, c.problem);
    EXPECT_EQ(run.out.find("replace?"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Writing conversion table...\n") != std::string::npos, c.rebuilt)
        << run.out;
    if (c.unreadable) {
      ASSERT_EQ(chmod(table.c_str(), 0600), 0);  // for the tests' own user
    }
    if (c.rebuilt) {
      const std::string stored = ReadFileBytes(table);
      EXPECT_EQ(stored.size(), kSmallTable);
      EXPECT_NE(stored, c.bytes);
    } else {
      EXPECT_EQ(ReadFileBytes(table), c.bytes);
    }
    EXPECT_EQ(ReadWal(dir / "a.wal").valid, true);
  }
}

// A map's textures go under the output folder at their names.
TEST(OutputTree, MapTexturesUnderTheOutputFolder) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("art/e1u1/floor.tga", SolidTga(200, 10, 10));
  dir.Write("art/+0sky.tga", SolidTga(10, 200, 10));
  dir.Write("art/+1sky.tga", SolidTga(10, 10, 200));
  dir.Write("maps/m.bsp", bsp_test::MapOf({"e1u1/floor", "+0sky", "gone"}));
  RunResult run = RunKaltexSplit({"-PAL", "pal.act", "-F", "art", "-S", "maps/m", "-O", "q2/textures"},
                           dir.path());
  EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
  EXPECT_EQ(run.err, "art/gone: image not found!\n");
  EXPECT_EQ(FilesBelow(dir / "q2/textures"),
            (std::vector<std::string>{"+0sky.wal", "e1u1/floor.wal"}));
  EXPECT_EQ(ReadWal(dir / "q2/textures/e1u1/floor.wal").name, "e1u1/floor");
  WalFile sky = ReadWal(dir / "q2/textures/+0sky.wal");
  EXPECT_EQ(sky.name, "+0sky");
  EXPECT_EQ(sky.next, "+1sky");
  EXPECT_EQ(FilesBelow(dir / "art").size(), 3u);
}

// -EXport with -Output: the PNGs go under the folder, the textures stay as
// they are, and a source image beside a texture is no reason not to export.
TEST(OutputTree, ExportUnderTheOutputFolder) {
  ArtTree tree;
  ASSERT_EQ(RunKaltexSplit({"-PAL", "pal.act", "-F", "art", "-SF"}, tree.dir.path()).exitCode, 0);
  const std::vector<std::string> before = FilesBelow(tree.dir / "art");
  RunResult run = RunKaltexSplit({"-PAL", "pal.act", "-F", "art", "-SF", "-EX", "-O", "edit", "-U"},
                           tree.dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Writing edit/e1u1/wall.png...\n"), std::string::npos) << run.out;
  EXPECT_EQ(Report(run.out), "Exported 4 file(s) in T");
  EXPECT_EQ(FilesBelow(tree.dir / "art"), before);
  // Each PNG with its sidecar beside it.
  EXPECT_EQ(FilesBelow(tree.dir / "edit"),
            (std::vector<std::string>{"e1u1/+0lamp.png", "e1u1/+0lamp.wal_json",
                                      "e1u1/+1lamp.png", "e1u1/+1lamp.wal_json", "e1u1/wall.png",
                                      "e1u1/wall.wal_json", "top.png", "top.wal_json"}));
  // Converted back from there into the game tree: the same textures.
  RunResult back = RunKaltexSplit({"-PAL", "pal.act", "-F", "edit", "-SF", "-O", "art"},
                            tree.dir.path(), "nnnn");
  EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
  EXPECT_EQ(Lines(back.out, "Writing "), 0u) << "existing textures are asked about";
  RunResult replaced = RunKaltexSplit({"-PAL", "pal.act", "-F", "edit", "-SF", "-O", "game", "-R"},
                                tree.dir.path());
  EXPECT_EQ(replaced.exitCode, 0) << replaced.out << replaced.err;
  for (const char* wal : {"e1u1/wall.wal", "e1u1/+0lamp.wal", "top.wal"}) {
    SCOPED_TRACE(wal);
    WalFile original = ReadWal(tree.dir / ("art/" + std::string(wal)));
    WalFile again = ReadWal(tree.dir / ("game/" + std::string(wal)));
    ASSERT_TRUE(again.valid);
    EXPECT_EQ(again.levels[0], original.levels[0]);
  }
}

// Beside an image of the same name, a texture's PNG would be taken in place
// of that image by the next conversion: it is not written.
TEST(OutputTree, ExportNeverHidesASourceImage) {
  struct Case {
    const char* beside;  // "" for nothing
    const char* problem;
  };
  const Case cases[] = {
      {"x.tga", "tex/x.png: would hide x.tga, not exported!\n"},
      {"x.jpg", "tex/x.png: would hide x.jpg, not exported!\n"},
      {"x.JPEG", "tex/x.png: would hide x.JPEG, not exported!\n"},
      {"x.pcx", "tex/x.png: would hide x.pcx, not exported!\n"},
      {"X.tga", ""},      // another texture's image
      {"x.tga.txt", ""},  // not an image the conversion reads
      {"", ""},
  };
  for (const Case& c : cases) {
    // Beside the .wal, and in an output folder that holds an image of the
    // same name as well.
    for (const std::string folder : {"tex", "out"}) {
      SCOPED_TRACE(folder + "/" + c.beside);
      TempDir dir;
      dir.Write("pal.act", support::DistinctAct());
      dir.Write("tex/x.tga", SolidTga(90, 30, 60));
      ASSERT_EQ(RunKaltexSplit({"-PAL", "pal.act", "-F", "tex"}, dir.path()).exitCode, 0);
      fs::remove(dir / "tex/x.tga");
      if (*c.beside) dir.Write(folder + "/" + c.beside, "kept as it is");
      std::vector<std::string> args = {"-PAL", "pal.act", "-F", "tex", "-EX"};
      if (folder == "out") args.insert(args.end(), {"-O", "out"});
      RunResult run = RunKaltexSplit(args, dir.path());
      EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
      std::string problem = c.problem;
      if (folder == "out" && !problem.empty()) problem.replace(0, 3, "out");
      EXPECT_EQ(run.err, problem);
      const bool refused = !problem.empty();
      EXPECT_EQ(PathExists(dir / (folder + "/x.png")), !refused);
      EXPECT_EQ(Report(run.out), refused ? "Exported 0 file(s) in T" : "Exported 1 file(s) in T");
      if (*c.beside) {
        EXPECT_EQ(ReadFileBytes(dir / (folder + "/" + c.beside)), "kept as it is");
      }
    }
  }
}

// A name with a space, a quote, a control character or a byte above 127 is
// written, with a warning after its "Writing" line.
TEST(OutputTree, NamesAMapCannotUseAreWrittenWithAWarning) {
  struct Case {
    const char* file;
    bool warned;
  };
  const Case cases[] = {
      {"with space", true},   {"quo\"te", true},    {"mur_\xC3\xA9t\xC3\xA9", true},
      {"tab\there", true},    {"del\x7F", true},    {"plain_name-1", false},
      {"+0frame", false},     {"caps&Sym~#", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    dir.Write(std::string("textures/edge/") + c.file + ".tga", SolidTga(1, 2, 3));
    const std::string wal = std::string("textures/edge/") + c.file + ".wal";
    RunResult run = RunKaltex({"-PAL", "pal.act", "-F", "textures/edge"}, dir.path());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::string warning = wal + ": name not usable in a map (spaces, quotes or non-ASCII)!\n";
    const std::string writing = "Writing " + wal + "...\n";
    EXPECT_NE(run.out.find(c.warned ? writing + warning : writing), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(warning) != std::string::npos, c.warned) << run.out;
    EXPECT_EQ(ReadWal(dir / wal).name, std::string("edge/") + c.file);
  }
  // On standard error.
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("textures/with space.tga", SolidTga(1, 2, 3));
  RunResult run = RunKaltexSplit({"-Q", "-PAL", "pal.act", "-F", "textures"}, dir.path());
  EXPECT_EQ(run.err, "textures/with space.wal: name not usable in a map (spaces, quotes or non-ASCII)!\n");
}

// An output folder that is a file, or cannot be made: nothing is converted.
TEST(OutputTree, AnOutputFolderThatCannotBeHad) {
  struct Case {
    const char* output;
    bool unprivileged;
    const char* problem;
  };
  const Case cases[] = {
      {"file", false, "file: unable to write! (Not a directory)\n"},
      {"file/textures", false, "file/textures: unable to write! (Not a directory)\n"},
      {"locked/textures", true, "locked/textures: unable to write! (Permission denied)\n"},
      {"nowhere", false, "nowhere: unable to write! (a link that leads nowhere)\n"},
      {"nowhere/textures", false, "nowhere/textures: unable to write! (a link that leads nowhere)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    dir.Write("art/a.tga", SolidTga(1, 2, 3));
    dir.Write("art/b.wal", "a texture to export");
    dir.Write("file", "a file");
    dir.MakeDir("locked");
    ASSERT_EQ(symlink("missing", (dir / "nowhere").c_str()), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod((dir / "art").c_str(), 0777), 0);
    for (bool exporting : {false, true}) {
      RunRequest request;
      request.args = {"-PAL", "pal.act", "-F", "art", "-O", c.output};
      if (exporting) request.args.push_back("-EX");
      request.cwd = dir.path();
      request.unprivileged = c.unprivileged;
      request.separateErrors = true;
      RunResult run = RunProcess(request);
      SCOPED_TRACE(exporting ? "-EXport" : "converting");
      EXPECT_EQ(run.exitCode, 6) << run.out << run.err;
      EXPECT_EQ(run.err, c.problem);
      EXPECT_EQ(run.out.find("Writing"), std::string::npos) << run.out;
      EXPECT_EQ(Report(run.out), "(no report line)") << run.out;
    }
    EXPECT_EQ(FilesBelow(dir.path()), (std::vector<std::string>{"art/a.tga", "art/b.wal", "file", "pal.act"}));
  }
  // A folder too deep for the system: refused before any folder is made.
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("art/a.tga", SolidTga(1, 2, 3));
  std::string deep = "out";
  for (int i = 0; i < 3000; ++i) deep += "/d";
  RunResult run = RunKaltexSplit({"-PAL", "pal.act", "-F", "art", "-O", deep}, dir.path());
  EXPECT_EQ(run.exitCode, 6) << run.err;
  EXPECT_EQ(run.err, deep + ": unable to write! (File name too long)\n");
  EXPECT_FALSE(PathExists(dir / "out"));
}

}  // namespace
