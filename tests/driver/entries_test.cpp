// The entries of a run, in process: what each listed file writes (beside it,
// under -Output, with -EXport), which sidecar applies, and whether its
// texture is up to date, each as a table of cases over real files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <functional>
#include <string>
#include <vector>

#include "driver/job.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/wal_reference.h"

using namespace kaltex;

namespace {

struct TargetCase {
  const char* name;
  std::string outputFolder;
  bool exportPng;
  std::string source;
  std::string target;
};

TEST(EntryTargets, BesideTheSourceUnderTheOutputFolderAndForTheExport) {
  const TargetCase cases[] = {
      {"beside the image", "", false, "src/e1/wall.png", "src/e1/wall.wal"},
      {"a name without extension", "", false, "src/e1/wall", "src/e1/wall.wal"},
      {"a name that is all extension", "", false, "src/e1/.png", "src/e1/.wal"},
      {"a dot in a folder's name", "", false, "src/e1.v2/wall", "src/e1.v2/wall.wal"},
      {"under the output folder", "out", false, "src/e1/wall.png", "out/e1/wall.wal"},
      {"under an output folder that ends in /", "out/", false, "src/e1/wall.png", "out/e1/wall.wal"},
      {"an output folder inside the source", "src/out", false, "src/e1/wall.png", "src/out/e1/wall.wal"},
      // An image named on the command line: below the source folder however
      // either is spelled, else by its file name.
      {"a file not below the source folder", "out", false, "maps/wall.png", "out/wall.wal"},
      {"below it, spelled otherwise", "out", false, "./src//e1/../e2/wall.png", "out/e2/wall.wal"},
      {"export beside the texture", "", true, "src/e1/wall.wal", "src/e1/wall.png"},
      {"export under the output folder", "out", true, "src/e1/wall.wal", "out/e1/wall.png"},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.sourceFolder = "src/";
    options.outputFolder = c.outputFolder;
    options.exportPng = c.exportPng;
    EXPECT_EQ(TargetFor(options, c.source), c.target);
    Job job;
    job.options = options;
    MakeEntries(job, {{c.source, Status::Ok()}});
    ASSERT_EQ(job.entries.size(), 1u);
    EXPECT_EQ(job.entries[0].target, c.target);
    // The frames of an animation are looked for beside the image, wherever
    // its texture goes.
    const size_t slash = c.source.rfind('/');
    EXPECT_EQ(job.entries[0].framesFolder, c.source.substr(0, slash));
  }
}

struct SidecarCase {
  const char* name;
  std::vector<std::string> present;  // files below the temporary folder
  bool folderBesideTarget;           // a folder stands at the sidecar's name there
  const char* expected;              // relative, "" for none
};

TEST(EntrySidecars, TheOneBesideTheTextureElseTheOneBesideTheImage) {
  const SidecarCase cases[] = {
      {"none", {}, false, ""},
      {"beside the texture", {"out/e1/wall.wal_json"}, false, "out/e1/wall.wal_json"},
      {"beside the image", {"src/e1/wall.wal_json"}, false, "src/e1/wall.wal_json"},
      {"both: the texture's", {"src/e1/wall.wal_json", "out/e1/wall.wal_json"}, false,
       "out/e1/wall.wal_json"},
      {"a folder at the name counts", {"src/e1/wall.wal_json"}, true, "out/e1/wall.wal_json"},
      {"another image's sidecar is none", {"src/e1/floor.wal_json"}, false, ""},
  };
  for (const SidecarCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("src/e1/wall.png", "x");
    for (const std::string& file : c.present) dir.Write(file, "{}");
    if (c.folderBesideTarget) dir.MakeDir("out/e1/wall.wal_json");
    const std::string expected = *c.expected == '\0' ? "" : dir / c.expected;
    EXPECT_EQ(SidecarFor(dir / "src/e1/wall.png", dir / "out/e1/wall.wal"), expected);
    Job job;
    job.options.sourceFolder = dir / "src/";
    job.options.outputFolder = dir / "out";
    MakeEntries(job, {{dir / "src/e1/wall.png", Status::Ok()}});
    EXPECT_EQ(job.entries[0].sidecar, expected);
  }
  // Beside the image, the texture's sidecar is the image's own.
  TempDir dir;
  dir.Write("src/wall.png", "x");
  EXPECT_EQ(SidecarFor(dir / "src/wall.png", dir / "src/wall.wal"), "");
  dir.Write("src/wall.wal_json", "{}");
  EXPECT_EQ(SidecarFor(dir / "src/wall.png", dir / "src/wall.wal"), dir / "src/wall.wal_json");
}

// Sets a file's modification time, in seconds since the epoch.
void SetTime(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

constexpr time_t kOld = 1600000000;
constexpr time_t kTexture = kOld + 100;
constexpr time_t kNew = kOld + 200;

// An art tree and a game tree: art/e1 holds the images (wall, and the frames
// +0a and +1a), game/textures/e1 the textures made from them, each with the
// name and next frame a conversion gives, all older than the textures.
struct Trees {
  TempDir dir;
  Job job;

  Trees() {
    dir.Write("pal.act", support::GreyAct());
    for (const char* image : {"art/e1/wall.png", "art/e1/+0a.tga", "art/e1/+1a.tga"}) {
      dir.Write(image, "never read");
    }
    Texture("wall", "e1/wall", "");
    Texture("+0a", "e1/+0a", "e1/+1a");
    Texture("+1a", "e1/+1a", "e1/+0a");
    job.options.palettePath = dir / "pal.act";
    job.options.sourceFolder = dir / "art/";
    job.options.outputFolder = dir / "game/textures";
    job.options.update = true;
    for (const char* file : {"pal.act", "art/e1/wall.png", "art/e1/+0a.tga", "art/e1/+1a.tga"}) {
      SetTime(dir / file, kOld);
    }
  }
  // A texture of the game tree with these names in its header.
  void Texture(const std::string& file, const std::string& name, const std::string& next) const {
    const SourceImage image = walref::Filled(16, 16, support::Rgb(1, 2, 3));
    const std::string path = dir.Write("game/textures/e1/" + file + ".wal",
                                       walref::File(name, next, image,
                                                    walref::Levels(image, walref::SpreadPalette(), 0)));
    SetTime(path, kTexture);
  }
  // Whether the entry of the image is up to date, as the run decides it.
  bool UpToDate(const std::string& image, Status refusal = Status::Ok()) {
    MakeEntries(job, {{dir / ("art/e1/" + image), refusal}});
    const bool made = job.entries[0].upToDate;
    EXPECT_EQ(made, IsUpToDate(job, job.entries[0])) << image;
    return made;
  }
};

struct UpToDateCase {
  const char* name;
  const char* image;
  std::function<void(Trees&)> change;
  bool upToDate;
};

TEST(EntryUpToDate, TexturesNewerThanEverythingTheyAreMadeOf) {
  const UpToDateCase cases[] = {
      {"nothing changed", "wall.png", [](Trees&) {}, true},
      {"as old as its image", "wall.png", [](Trees& t) { SetTime(t.dir / "art/e1/wall.png", kTexture); }, true},
      {"image newer", "wall.png", [](Trees& t) { SetTime(t.dir / "art/e1/wall.png", kNew); }, false},
      {"palette newer", "wall.png", [](Trees& t) { SetTime(t.dir / "pal.act", kNew); }, false},
      {"no texture yet", "wall.png",
       [](Trees& t) { ASSERT_EQ(unlink((t.dir / "game/textures/e1/wall.wal").c_str()), 0); }, false},
      {"a folder at the texture's name", "wall.png",
       [](Trees& t) {
         ASSERT_EQ(unlink((t.dir / "game/textures/e1/wall.wal").c_str()), 0);
         t.dir.MakeDir("game/textures/e1/wall.wal");
       },
       false},
      {"sidecar beside the texture newer", "wall.png",
       [](Trees& t) { SetTime(t.dir.Write("game/textures/e1/wall.wal_json", "{}"), kNew); }, false},
      {"sidecar beside the image newer", "wall.png",
       [](Trees& t) { SetTime(t.dir.Write("art/e1/wall.wal_json", "{}"), kNew); }, false},
      {"older sidecar, its animation in the header", "wall.png",
       [](Trees& t) {
         SetTime(t.dir.Write("art/e1/wall.wal_json", R"({"animation": "e1/other"})"), kOld);
         t.Texture("wall", "e1/wall", "e1/other");
       },
       true},
      {"older sidecar, its animation not in the header", "wall.png",
       [](Trees& t) { SetTime(t.dir.Write("art/e1/wall.wal_json", R"({"animation": "e1/other"})"), kOld); },
       false},
      {"older sidecar that is not valid", "wall.png",
       [](Trees& t) { SetTime(t.dir.Write("art/e1/wall.wal_json", "{"), kOld); }, false},
      {"a frame whose chain is as on disk", "+0a.tga", [](Trees&) {}, true},
      {"a frame added to its animation", "+1a.tga",
       [](Trees& t) { SetTime(t.dir.Write("art/e1/+2a.tga", "new frame"), kOld); }, false},
      {"a frame taken from its animation", "+0a.tga",
       [](Trees& t) { ASSERT_EQ(unlink((t.dir / "art/e1/+1a.tga").c_str()), 0); }, false},
      {"a frame whose texture is not a .wal", "+0a.tga",
       [](Trees& t) { SetTime(t.dir.Write("game/textures/e1/+0a.wal", "not a texture"), kTexture); },
       false},
  };
  for (const UpToDateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Trees trees;
    c.change(trees);
    EXPECT_EQ(trees.UpToDate(c.image), c.upToDate);
  }
}

TEST(EntryUpToDate, OnlyWithUpdateAndNeverForARefusedEntry) {
  {
    Trees trees;
    EXPECT_TRUE(trees.UpToDate("wall.png"));
    EXPECT_FALSE(trees.UpToDate("wall.png", Refusal("wall", Reason::NotFound)));
  }
  const std::function<void(Options&)> settings[] = {
      [](Options& o) { o.update = false; },
      [](Options& o) { o.skip = true; },  // -SKip keeps every existing texture anyway
      [](Options& o) { o.exportPng = true; },
  };
  for (const auto& set : settings) {
    Trees trees;
    set(trees.job.options);
    MakeEntries(trees.job, {{trees.dir / "art/e1/wall.png", Status::Ok()}});
    EXPECT_FALSE(trees.job.entries[0].upToDate);
    EXPECT_FALSE(UpdatesOnly(trees.job.options));
  }
}

// A texture that keeps a note of what it was made from is judged by that
// note, not by times: the image as it was then, the palette's colours, the
// colour search, -SetAlpha and the sidecar must all be as they are now.
struct NoteCase {
  const char* name;
  std::function<void(Trees&, TextureOrigin&)> change;  // the world, or the note
  bool upToDate;
};

TEST(EntryUpToDate, ANoteOfWhatItWasMadeFromDecidesOverTimes) {
  if (!support::FileNotesWork(TempDir().path())) GTEST_SKIP() << "extended attributes not kept here";
  const std::string wall = "art/e1/wall.png";
  const NoteCase cases[] = {
      {"as made", [](Trees&, TextureOrigin&) {}, true},
      {"image newer than the texture, as it was when read",
       [&](Trees& t, TextureOrigin& note) {
         SetTime(t.dir / wall, kNew);
         note.image = StampOf(t.dir / wall).identity;
       },
       true},
      {"image older, but not the file that was read",
       [&](Trees& t, TextureOrigin&) { SetTime(t.dir / wall, kOld - 50); }, false},
      {"image another file at its name",
       [&](Trees& t, TextureOrigin&) {
         ASSERT_EQ(unlink((t.dir / wall).c_str()), 0);
         t.dir.Write(wall, "never read");
         SetTime(t.dir / wall, kOld);
       },
       false},
      {"palette newer, same colours",
       [](Trees& t, TextureOrigin&) { SetTime(t.dir / "pal.act", kNew); }, true},
      {"other colours", [](Trees&, TextureOrigin& note) { note.palette ^= 1; }, false},
      {"a reduced table then",
       [](Trees&, TextureOrigin& note) { note.search = ColorSearch::Reduced; }, false},
      {"another -SetAlpha", [](Trees&, TextureOrigin& note) { note.alphaThreshold = 128; }, false},
      {"a sidecar then, none now",
       [](Trees&, TextureOrigin& note) { note.hasSidecar = true; }, false},
      {"no sidecar then, an older one now",
       [](Trees& t, TextureOrigin&) { SetTime(t.dir.Write("art/e1/wall.wal_json", "{}"), kOld); },
       false},
      {"the same sidecar",
       [](Trees& t, TextureOrigin& note) {
         SetTime(t.dir.Write("art/e1/wall.wal_json", "{ }"), kNew);
         note.hasSidecar = true;
         ASSERT_TRUE(SidecarFingerprint(t.dir / "art/e1/wall.wal_json", note.sidecar));
       },
       true},
      {"a sidecar with other bytes",
       [](Trees& t, TextureOrigin& note) {
         t.dir.Write("art/e1/wall.wal_json", "{ }");
         note.hasSidecar = true;
         ASSERT_TRUE(SidecarFingerprint(t.dir / "art/e1/wall.wal_json", note.sidecar));
         SetTime(t.dir.Write("art/e1/wall.wal_json", "{  }"), kOld);
       },
       false},
      {"the texture's last level cut short",
       [](Trees& t, TextureOrigin&) {
         ASSERT_EQ(truncate((t.dir / "game/textures/e1/wall.wal").c_str(),
                            off_t(support::WalSize(16, 16) - 1)),
                   0);
       },
       false},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Trees trees;
    MakeEntries(trees.job, {{trees.dir / wall, Status::Ok()}});
    TextureOrigin note = OriginOf(trees.job, StampOf(trees.dir / wall).identity, false, 0);
    c.change(trees, note);
    const std::string texture = trees.dir / "game/textures/e1/wall.wal";
    ASSERT_TRUE(WriteFileNote(texture, TEXTURE_ORIGIN_NOTE, EncodeTextureOrigin(note)));
    EXPECT_EQ(trees.UpToDate("wall.png"), c.upToDate);
  }
}

// A time in the future is trusted for nothing: the texture is not up to
// date and the file is named, whether or not the texture keeps a note.
TEST(EntryUpToDate, FileTimesInTheFutureAreNotTrusted) {
  if (!support::FileNotesWork(TempDir().path())) GTEST_SKIP() << "extended attributes not kept here";
  const time_t future = time(nullptr) + 3600;
  for (const char* file : {"pal.act", "art/e1/wall.png", "game/textures/e1/wall.wal"}) {
    for (bool note : {false, true}) {
      SCOPED_TRACE(std::string(file) + (note ? " with a note" : ""));
      Trees trees;
      MakeEntries(trees.job, {{trees.dir / "art/e1/wall.png", Status::Ok()}});
      ASSERT_TRUE(trees.job.entries[0].upToDate);
      SetTime(trees.dir / file, future);
      const std::string texture = trees.dir / "game/textures/e1/wall.wal";
      if (note) {
        const TextureOrigin made =
            OriginOf(trees.job, StampOf(trees.dir / "art/e1/wall.png").identity, false, 0);
        ASSERT_TRUE(WriteFileNote(texture, TEXTURE_ORIGIN_NOTE, EncodeTextureOrigin(made)));
      }
      MakeEntries(trees.job, {{trees.dir / "art/e1/wall.png", Status::Ok()}});
      EXPECT_FALSE(trees.job.entries[0].upToDate);
      EXPECT_EQ(trees.job.entries[0].untrusted, std::vector<std::string>{trees.dir / file});
    }
  }
  // A moment ahead, as from a clock a little fast, is trusted.
  Trees trees;
  SetTime(trees.dir / "game/textures/e1/wall.wal", time(nullptr) + 1);
  MakeEntries(trees.job, {{trees.dir / "art/e1/wall.png", Status::Ok()}});
  EXPECT_TRUE(trees.job.entries[0].upToDate);
}

// Beside their images (no -Output), textures are judged the same way.
TEST(EntryUpToDate, TexturesBesideTheirImages) {
  TempDir dir;
  dir.Write("pal.act", support::GreyAct());
  SetTime(dir / "pal.act", kOld);
  SetTime(dir.Write("textures/e1/wall.png", "never read"), kOld);
  const SourceImage image = walref::Filled(16, 16, support::Rgb(1, 2, 3));
  const std::string texture = dir.Write(
      "textures/e1/wall.wal",
      walref::File("e1/wall", "", image, walref::Levels(image, walref::SpreadPalette(), 0)));
  SetTime(texture, kTexture);
  Job job;
  job.options.palettePath = dir / "pal.act";
  job.options.sourceFolder = dir / "textures/";
  job.options.update = true;
  MakeEntries(job, {{dir / "textures/e1/wall.png", Status::Ok()}});
  EXPECT_EQ(job.entries[0].target, texture);
  EXPECT_TRUE(job.entries[0].upToDate);
  SetTime(dir / "textures/e1/wall.png", kNew);
  MakeEntries(job, {{dir / "textures/e1/wall.png", Status::Ok()}});
  EXPECT_FALSE(job.entries[0].upToDate);
}

}  // namespace
