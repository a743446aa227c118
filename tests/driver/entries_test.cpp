// The entries of a run, in process: what each listed file writes (beside it,
// under -Output, with -EXport), which sidecar applies, and whether its
// texture is up to date, each as a table of cases over real files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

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
      {"a file not below the source folder", "out", false, "maps/wall.png", "out/maps/wall.wal"},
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
