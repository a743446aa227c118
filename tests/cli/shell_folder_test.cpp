// Texture names when the textures folder is reached through a link: the
// current folder is taken as the shell shows it (PWD) when that names it, so
// a run from the game folder and a run from inside the texture folder give
// the same names and an unbroken animation chain.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// game/store/q2tex/e1u1/sub holds the images; game/baseq2/textures is a
// link to ../store/q2tex.
struct LinkedTextures {
  TempDir dir;
  std::string sub;         // the image folder, reached through the link
  std::string physicalSub;  // the same folder without the link
  LinkedTextures() {
    dir.Write("baseq2/pal.act", support::GreyAct());
    for (const char* name : {"+0light", "+1light", "wall"}) {
      dir.Write(std::string("store/q2tex/e1u1/sub/") + name + ".tga", support::SolidTga(90, 90, 90));
    }
    EXPECT_EQ(symlink("../store/q2tex", (dir / "baseq2/textures").c_str()), 0);
    sub = dir / "baseq2/textures/e1u1/sub";
    physicalSub = dir / "store/q2tex/e1u1/sub";
  }
  RunResult Run(const std::string& cwd, const std::string& pwd, const std::string& folder,
                const std::string& palette) const {
    RunRequest request;
    request.args = {"-PALette", palette, "-Replace"};
    if (!folder.empty()) request.args.insert(request.args.end(), {"-Folder", folder});
    request.cwd = cwd;
    request.environment = {{"PWD", pwd}};
    return RunProcess(request);
  }
  support::WalFile Texture(const std::string& name) const {
    return support::ReadWal(physicalSub + "/" + name + ".wal");
  }
};

void ExpectNames(const LinkedTextures& game, const std::string& prefix) {
  support::WalFile first = game.Texture("+0light");
  support::WalFile second = game.Texture("+1light");
  support::WalFile wall = game.Texture("wall");
  ASSERT_TRUE(first.valid && second.valid && wall.valid);
  EXPECT_EQ(first.name, prefix + "+0light");
  EXPECT_EQ(first.next, prefix + "+1light");
  EXPECT_EQ(second.name, prefix + "+1light");
  EXPECT_EQ(second.next, prefix + "+0light");
  EXPECT_EQ(wall.name, prefix + "wall");
  EXPECT_EQ(wall.next, "");
}

TEST(ShellFolder, SameNamesFromTheGameFolderAndFromInsideTheLinkedFolder) {
  LinkedTextures game;
  const std::string baseq2 = game.dir / "baseq2";
  RunResult fromGame = game.Run(baseq2, baseq2, "textures/e1u1/sub", "pal.act");
  ASSERT_EQ(fromGame.exitCode, 0) << fromGame.out;
  ExpectNames(game, "e1u1/sub/");
  RunResult fromInside = game.Run(game.sub, game.sub, "", baseq2 + "/pal.act");
  ASSERT_EQ(fromInside.exitCode, 0) << fromInside.out;
  ExpectNames(game, "e1u1/sub/");
}

// A PWD that does not plainly name the current folder is not used: the
// system's name for the folder (links resolved) is.
struct UntrustedPwd {
  const char* name;
  const char* pwd;  // relative to the test folder; "" for the empty value
};

class ShellFolderNotUsed : public ::testing::TestWithParam<UntrustedPwd> {};

TEST_P(ShellFolderNotUsed, NamesComeFromTheResolvedFolder) {
  LinkedTextures game;
  const std::string pwd = *GetParam().pwd == '\0' ? "" : game.dir / GetParam().pwd;
  RunResult run = game.Run(game.sub, pwd, "", game.dir / "baseq2/pal.act");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ExpectNames(game, "sub/");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellFolderNotUsed,
    ::testing::Values(UntrustedPwd{"AnotherFolder", "baseq2"},
                      UntrustedPwd{"DotDot", "baseq2/textures/e1u1/sub/../sub"},
                      UntrustedPwd{"Dot", "baseq2/textures/e1u1/./sub"},
                      UntrustedPwd{"Empty", ""}),
    [](const ::testing::TestParamInfo<UntrustedPwd>& info) { return std::string(info.param.name); });

}  // namespace
