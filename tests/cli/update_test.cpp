// -Update through the real program, after every way a user changes what a
// texture is made from: exactly the textures whose inputs changed are
// written, whatever the files' times say, and nothing is added to either
// tree to remember them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

namespace {

namespace fs = std::filesystem;
using support::SolidTga;

void SetModified(const std::string& path, std::chrono::seconds offset) {
  fs::last_write_time(path, fs::file_time_type::clock::now() + offset);
}
constexpr std::chrono::hours kDay{24};

// The textures a run wrote, from its "Writing game/...wal..." lines, as
// paths below the game tree without ".wal".
std::set<std::string> Written(const std::string& out) {
  std::set<std::string> written;
  const std::string start = "Writing game/";
  for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1)) {
    const size_t end = out.find(".wal...", at);
    if (end != std::string::npos) written.insert(out.substr(at + start.size(), end - at - start.size()));
  }
  return written;
}

// An art tree with walls, a two-frame animation and a PNG, converted with
// -Update into a game tree.
struct Art {
  TempDir dir;
  std::vector<std::string> extra;  // options of every run besides these
  std::string firstProblems;       // standard error of the first run
  Art() {
    dir.Write("pal.act", support::DistinctAct());
    dir.Write("art/e1/wall.tga", SolidTga(200, 30, 30));
    dir.Write("art/e1/floor.tga", SolidTga(30, 200, 30));
    dir.Write("art/e1/+0lamp.tga", SolidTga(250, 250, 10));
    dir.Write("art/e1/+1lamp.tga", SolidTga(10, 10, 250));
    support::WritePng(dir / "art/top.png");
  }
  RunResult Update(const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args = {"-PAL", "pal.act", "-F", "art", "-SF", "-O", "game", "-U"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), more.begin(), more.end());
    return RunKaltexSplit(args, dir.path());
  }
  std::string Game(const std::string& name) const { return dir / ("game/" + name + ".wal"); }
  // A file outside both trees, with its time a day back.
  std::string Elsewhere(const std::string& name, const std::string& bytes) const {
    const std::string path = dir.Write("elsewhere/" + name, bytes);
    SetModified(path, -kDay);
    return path;
  }
};

const std::set<std::string> kAll = {"e1/+0lamp", "e1/+1lamp", "e1/floor", "e1/wall", "top"};

struct Change {
  const char* name;
  std::function<void(Art&)> before;  // before the first run (may be empty)
  std::function<void(Art&)> change;
  std::set<std::string> written;
  std::string problem;  // standard error of the run after the change
};

TEST(UpdateAfterChanges, WritesExactlyTheTexturesWhoseInputsChanged) {
  if (!support::FileNotesWork(TempDir().path())) GTEST_SKIP() << "extended attributes not kept here";
  const std::string wall = "art/e1/wall.tga";
  const Change changes[] = {
      {"nothing", nullptr, [](Art&) {}, {}, ""},
      {"picture saved again", nullptr,
       [&](Art& a) { a.dir.Write(wall, SolidTga(1, 2, 3)); }, {"e1/wall"}, ""},
      {"time alone set back", nullptr,
       [&](Art& a) { SetModified(a.dir / wall, -kDay); }, {"e1/wall"}, ""},
      {"replaced by an older picture (mv)", nullptr,
       [&](Art& a) {
         RunCommand("mv " + ShellQuoted(a.Elsewhere("wall.tga", SolidTga(9, 9, 9))) + " " +
                    ShellQuoted(a.dir / wall));
       },
       {"e1/wall"}, ""},
      {"copied over with its time (cp -p)", nullptr,
       [&](Art& a) {
         RunCommand("cp -p " + ShellQuoted(a.Elsewhere("wall.tga", SolidTga(9, 9, 9))) + " " +
                    ShellQuoted(a.dir / wall));
       },
       {"e1/wall"}, ""},
      {"unpacked in its place (tar x)", nullptr,
       [&](Art& a) {
         a.Elsewhere("wall.tga", SolidTga(9, 9, 9));
         RunCommand("cd " + ShellQuoted(a.dir / "elsewhere") + " && tar -cf ../wall.tar wall.tga && cd " +
                    ShellQuoted(a.dir / "art/e1") + " && tar -xf ../../wall.tar");
       },
       {"e1/wall"}, ""},
      {"the earlier image of the same name removed",
       [](Art& a) { a.dir.Write("art/e1/floor.bmp", support::SolidTga(1, 1, 1)); },
       [](Art& a) {
         // The first run converted one of the two and refused the other.
         const bool bmpRefused = a.firstProblems.find("floor.bmp") != std::string::npos;
         fs::remove(a.dir / (bmpRefused ? "art/e1/floor.tga" : "art/e1/floor.bmp"));
       },
       {"e1/floor"}, ""},
      {"another palette with an older time", nullptr,
       [](Art& a) {
         a.dir.Write("pal.act", support::RandomAct(7));
         SetModified(a.dir / "pal.act", -kDay);
       },
       kAll, ""},
      {"the palette's time alone", nullptr,
       [](Art& a) { SetModified(a.dir / "pal.act", std::chrono::seconds(0)); }, {}, ""},
      {"another -SetAlpha", nullptr, [](Art& a) { a.extra = {"-SA", "128"}; }, kAll, ""},
      {"a reduced table", nullptr, [](Art& a) { a.extra = {"-S16", "-LU", "colors.dat"}; }, kAll,
       ""},
      {"a sidecar moved in, an hour old", nullptr,
       [](Art& a) {
         RunCommand("mv " + ShellQuoted(a.Elsewhere("wall.wal_json", R"({"flags": "LIGHT", "value": 300})")) +
                    " " + ShellQuoted(a.dir / "art/e1/"));
       },
       {"e1/wall"}, ""},
      {"a sidecar edited, its time kept",
       [](Art& a) { a.dir.Write("art/e1/wall.wal_json", R"({"value": 1})"); },
       [](Art& a) {
         const std::string sidecar = a.dir / "art/e1/wall.wal_json";
         RunCommand("cp -p " + ShellQuoted(sidecar) + " " + ShellQuoted(a.dir / "stamp") + " && printf '{\"value\": 2}' > " +
                    ShellQuoted(sidecar) + " && touch -r " + ShellQuoted(a.dir / "stamp") + " " + ShellQuoted(sidecar));
       },
       {"e1/wall"}, ""},
      {"a sidecar removed",
       [](Art& a) { a.dir.Write("art/e1/wall.wal_json", R"({"contents": "WATER"})"); },
       [](Art& a) { fs::remove(a.dir / "art/e1/wall.wal_json"); }, {"e1/wall"}, ""},
      {"a frame added", nullptr,
       [](Art& a) {
         RunCommand("cp -p " + ShellQuoted(a.dir / "art/e1/+1lamp.tga") + " " +
                    ShellQuoted(a.dir / "art/e1/+2lamp.tga"));
       },
       {"e1/+1lamp", "e1/+2lamp"}, ""},
      {"a frame removed", nullptr, [](Art& a) { fs::remove(a.dir / "art/e1/+1lamp.tga"); },
       {"e1/+0lamp"}, ""},
      {"the texture emptied", nullptr, [](Art& a) { a.dir.Write("game/e1/wall.wal", ""); },
       {"e1/wall"}, ""},
      {"the texture overwritten with garbage", nullptr,
       [](Art& a) { a.dir.Write("game/e1/wall.wal", std::string(50, '\x9c')); }, {"e1/wall"}, ""},
      {"the texture cut short after its header", nullptr,
       [](Art& a) { ASSERT_EQ(truncate(a.Game("e1/wall").c_str(), 150), 0); }, {"e1/wall"}, ""},
      {"the texture's last byte missing", nullptr,
       [](Art& a) {
         ASSERT_EQ(truncate(a.Game("e1/wall").c_str(), off_t(support::WalSize(16, 16) - 1)), 0);
       },
       {"e1/wall"}, ""},
      {"the texture's flags changed by hand",
       [](Art& a) { a.dir.Write("art/e1/wall.wal_json", R"({"flags": "SKY"})"); },
       [](Art& a) {
         std::string bytes = ReadFileBytes(a.Game("e1/wall"));
         support::PutLe32(bytes, 88, 0);
         a.dir.Write("game/e1/wall.wal", bytes);
       },
       {"e1/wall"}, ""},
      {"the picture's time in the future", nullptr,
       [&](Art& a) { SetModified(a.dir / wall, kDay); }, {"e1/wall"},
       "art/e1/wall.tga: modified in the future, not trusted!\n"},
      {"the palette's time in the future", nullptr,
       [](Art& a) { SetModified(a.dir / "pal.act", kDay); }, kAll,
       "pal.act: modified in the future, not trusted!\n"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    Art art;
    if (c.before) c.before(art);
    const RunResult first = art.Update();
    art.firstProblems = first.err;
    c.change(art);
    const std::vector<std::string> artFiles = FilesBelow(art.dir / "art");
    const RunResult run = art.Update();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, c.problem);
    EXPECT_EQ(Written(run.out), c.written) << run.out;
    // The next run finds everything up to date (times in the future aside).
    if (c.problem.empty()) {
      const RunResult settled = art.Update();
      EXPECT_EQ(Written(settled.out), std::set<std::string>{}) << settled.out << settled.err;
    }
    // Nothing to remember them by was added to either tree.
    EXPECT_EQ(FilesBelow(art.dir / "art"), artFiles);
    for (const std::string& file : FilesBelow(art.dir / "game")) {
      EXPECT_EQ(fs::path(file).extension(), ".wal") << file;
    }
  }
}

// Waits for text on the terminal, answering every cursor query on the way
// as a terminal would.
bool WaitAnswering(PtySession& pty, const std::string& text) {
  size_t answered = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const bool found = pty.WaitFor(text, std::chrono::milliseconds(100));
    for (const size_t queries = support::Count(pty.Output(), "\x1b[6n"); answered < queries;
         ++answered) {
      pty.Send("\x1b[9;1R");
    }
    if (found) return true;
  }
  return false;
}

// A picture saved while its texture is being made (here: while the question
// waits) leaves a texture newer than the picture but made from the earlier
// one: the next -Update writes it again.
TEST(UpdateAfterChanges, APictureSavedWhileItsTextureIsMadeIsConvertedAgain) {
  TempDir dir;
  if (!support::FileNotesWork(dir.path())) GTEST_SKIP() << "extended attributes not kept here";
  dir.Write("pal.act", support::DistinctAct());
  const std::string image = dir.Write("art/wall.tga", SolidTga(200, 30, 30));
  const std::vector<std::string> args = {"-PAL", "pal.act", "-F", "art", "-O", "game"};
  ASSERT_EQ(RunKaltexSplit(args, dir.path()).exitCode, 0);
  {
    PtySession pty(args, dir.path());
    ASSERT_TRUE(WaitAnswering(pty, "\"game/wall.wal\" already exists")) << pty.Output();
    dir.Write("art/wall.tga", SolidTga(30, 30, 200));
    pty.Send("y");
    ASSERT_EQ(pty.WaitExit(), 0) << pty.Output();
  }
  const std::string texture = dir / "game/wall.wal";
  ASSERT_GT(fs::last_write_time(texture), fs::last_write_time(image));
  const std::string madeFromTheEarlier = ReadFileBytes(texture);
  std::vector<std::string> update = args;
  update.push_back("-U");
  const RunResult run = RunKaltexSplit(update, dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Written(run.out), std::set<std::string>{"wall"}) << run.out;
  EXPECT_NE(ReadFileBytes(texture), madeFromTheEarlier);
  EXPECT_EQ(Written(RunKaltexSplit(update, dir.path()).out), std::set<std::string>{});
}

// Textures exported as PNGs and converted back with -Update: only the
// pictures edited since, and the one whose sidecar was edited, are written.
TEST(UpdateAfterChanges, AnExportedTreeConvertedBackWritesOnlyWhatWasEditedSince) {
  Art art;
  if (!support::FileNotesWork(art.dir.path())) GTEST_SKIP() << "extended attributes not kept here";
  ASSERT_EQ(art.Update().exitCode, 0);
  const RunResult exported = RunKaltexSplit(
      {"-PAL", "pal.act", "-F", "game", "-SF", "-EX", "-O", "edit"}, art.dir.path());
  ASSERT_EQ(exported.exitCode, 0) << exported.out << exported.err;
  // One picture painted over, one replaced by an older file, one sidecar
  // given another value with its time kept.
  support::WritePng(art.dir / "edit/e1/wall.png", 16, 16);
  art.dir.MakeDir("elsewhere");
  support::WritePng(art.dir / "elsewhere/top.png", 16, 16);
  SetModified(art.dir / "elsewhere/top.png", -kDay);
  RunCommand("cp -p " + ShellQuoted(art.dir / "elsewhere/top.png") + " " + ShellQuoted(art.dir / "edit/top.png"));
  const std::string sidecar = art.dir / "edit/e1/floor.wal_json";
  std::string text = ReadFileBytes(sidecar);
  const std::string member = "\"value\": ";
  const size_t value = text.find(member);
  ASSERT_NE(value, std::string::npos) << text;
  text.insert(value + member.size(), "7");
  const auto time = fs::last_write_time(sidecar);
  art.dir.Write("edit/e1/floor.wal_json", text);
  fs::last_write_time(sidecar, time);
  const std::vector<std::string> back = {"-PAL", "pal.act", "-F", "edit", "-SF", "-O", "game", "-U"};
  const RunResult run = RunKaltexSplit(back, art.dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(Written(run.out), (std::set<std::string>{"e1/floor", "e1/wall", "top"})) << run.out;
  EXPECT_EQ(Written(RunKaltexSplit(back, art.dir.path()).out), std::set<std::string>{});
}

}  // namespace
