// Targets that are no file to replace, through the real program: a folder, a
// link to a folder, a dangling link, a FIFO, a socket and a link to a device
// standing where the .wal or the .dat would go are left exactly as they
// were; a replaced file keeps its permission bits and owner; a file the
// running user may not write is never replaced.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// An uncompressed 24-bit TGA of 16 x 16 pixels, stored bottom row first; i
// counts the pixels in the order the file holds them.
std::string Targa16() {
  return support::Tga(16, 16, [](int x, int y) {
    const uint32_t i = uint32_t((15 - y) * 16 + x);
    return support::Rgb((255 - i) & 255, (i * 3) & 255, i & 255);
  }, false, false);
}

constexpr size_t kWalSize = 100 + 256 + 64 + 16 + 4;

enum class Kind { Folder, LinkToFolder, DanglingLink, Fifo, Socket, LinkToDevice };

struct KindCase {
  Kind kind;
  const char* name;
};

const KindCase kKinds[] = {
    {Kind::Folder, "Folder"},         {Kind::LinkToFolder, "LinkToFolder"},
    {Kind::DanglingLink, "DanglingLink"}, {Kind::Fifo, "Fifo"},
    {Kind::Socket, "Socket"},         {Kind::LinkToDevice, "LinkToDevNull"},
};

// Puts an entry of the given kind at path.
void MakeEntry(Kind kind, const TempDir& dir, const std::string& path) {
  switch (kind) {
    case Kind::Folder:
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      break;
    case Kind::LinkToFolder:
      dir.MakeDir("elsewhere");
      ASSERT_EQ(symlink((dir / "elsewhere").c_str(), path.c_str()), 0);
      break;
    case Kind::DanglingLink:
      ASSERT_EQ(symlink("nowhere/at/all", path.c_str()), 0);
      break;
    case Kind::Fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Kind::Socket: {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path.c_str());
      ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      close(fd);
      break;
    }
    case Kind::LinkToDevice:
      ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
      break;
  }
}

// What an entry is, without following a link: its type, its link text and
// its inode.  Equal before and after means it was left alone.
std::string Describe(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "absent";
  std::string text = std::to_string(st.st_mode) + "/" + std::to_string(st.st_ino);
  if (S_ISLNK(st.st_mode)) {
    char target[512] = {};
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    text += "->" + std::string(target, n > 0 ? size_t(n) : 0);
  }
  return text;
}

// No hidden temporary file anywhere in the folder.
void ExpectNoTemporary(const TempDir& dir) {
  for (const std::string& name : ListNames(dir.path())) {
    EXPECT_NE(name[0], '.') << "left behind: " << name;
  }
}

enum class Answer { Replace, Skip, Ask };

struct TargetCase {
  KindCase kind;
  Answer answer;
};

std::string CaseName(const testing::TestParamInfo<TargetCase>& info) {
  const char* answer[] = {"Replace", "Skip", "Ask"};
  return std::string(info.param.kind.name) + "_" + answer[int(info.param.answer)];
}

std::vector<TargetCase> AllCases() {
  std::vector<TargetCase> cases;
  for (const KindCase& kind : kKinds) {
    for (Answer answer : {Answer::Replace, Answer::Skip, Answer::Ask}) cases.push_back({kind, answer});
  }
  return cases;
}

std::vector<std::string> AnswerArgs(Answer answer) {
  if (answer == Answer::Replace) return {"-Replace"};
  if (answer == Answer::Skip) return {"-SKip"};
  return {};
}

class NonFileTarget : public testing::TestWithParam<TargetCase> {};

// The texture's target: with -Replace or a question pending, "unable to
// write!" and exit 6 without a question; with -SKip not a word and exit 0.
// Either way the entry stays as it was and the other texture is written.
TEST_P(NonFileTarget, AsTheTextureIsNeverReplaced) {
  const TargetCase& c = GetParam();
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("tex/a.tga", Targa16());
  dir.Write("tex/x.tga", Targa16());
  MakeEntry(c.kind.kind, dir, dir / "tex/x.wal");
  const std::string before = Describe(dir / "tex/x.wal");

  std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "tex"};
  for (const std::string& arg : AnswerArgs(c.answer)) args.push_back(arg);
  RunResult run = RunKaltex(args, dir.path(), "yyyy");

  EXPECT_EQ(Describe(dir / "tex/x.wal"), before) << run.out;
  EXPECT_EQ(run.out.find("already exists"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "tex/a.wal").size(), kWalSize) << run.out;
  if (c.answer == Answer::Skip) {
    EXPECT_EQ(run.out.find("unable to write"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Writing tex/x.wal"), std::string::npos) << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out;
  } else {
    EXPECT_NE(run.out.find("tex/x.wal: unable to write!"), std::string::npos) << run.out;
    EXPECT_EQ(run.exitCode, 6) << run.out;
  }
  ExpectNoTemporary(dir);
  std::vector<std::string> inside = ListNames(dir / "tex");
  EXPECT_EQ(inside.size(), 4u) << "a.tga a.wal x.tga x.wal";
}

// The same for the conversion table: the table is built and used, the entry
// is left alone; "unable to write!" makes the table status 3.
TEST_P(NonFileTarget, AsTheTableIsNeverReplaced) {
  const TargetCase& c = GetParam();
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("tex/a.tga", Targa16());
  MakeEntry(c.kind.kind, dir, dir / "colors.dat");
  const std::string before = Describe(dir / "colors.dat");

  std::vector<std::string> args = {"-PALette", "pal.act", "-Folder", "tex", "-LookUp",
                                   "colors", "-Set16"};
  for (const std::string& arg : AnswerArgs(c.answer)) args.push_back(arg);
  RunResult run = RunKaltex(args, dir.path(), "yyyy");

  EXPECT_EQ(Describe(dir / "colors.dat"), before) << run.out;
  EXPECT_EQ(run.out.find("already exists"), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir / "tex/a.wal").size(), kWalSize) << run.out;
  if (c.answer == Answer::Skip) {
    EXPECT_EQ(run.out.find("unable to write"), std::string::npos) << run.out;
    EXPECT_EQ(run.exitCode, 0) << run.out;
  } else {
    EXPECT_NE(run.out.find("colors.dat: unable to write!"), std::string::npos) << run.out;
    EXPECT_EQ(run.exitCode, 3) << run.out;
  }
  ExpectNoTemporary(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NonFileTarget, testing::ValuesIn(AllCases()), CaseName);

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// A new texture, the picture beside it and the folders made for them get the
// modes the user's umask gives, on every thread that writes them.
TEST(NewTarget, TakesItsModeFromTheUmask) {
  struct Case {
    const char* umask;
    mode_t file;
    mode_t folder;
  };
  for (const Case& c : {Case{"022", 0644, 0755}, Case{"027", 0640, 0750}, Case{"077", 0600, 0700}}) {
    SCOPED_TRACE(c.umask);
    TempDir dir;
    dir.Write("pal.act", support::DistinctAct());
    for (int i = 0; i < 12; ++i) dir.Write("tex/t" + std::to_string(i) + ".tga", Targa16());
    const std::string out =
        RunCommand("cd '" + dir.path() + "' && umask " + c.umask + " && '" + KaltexBinary() +
                   "' -PALette pal.act -Folder tex -Output out/deeper -TrueColor </dev/null 2>&1; echo \"EXIT=$?\"");
    ASSERT_NE(out.find("EXIT=0"), std::string::npos) << out;
    for (const char* path : {"out", "out/deeper"}) EXPECT_EQ(ModeOf(dir / path), c.folder) << path;
    for (int i = 0; i < 12; ++i) {
      const std::string name = "out/deeper/t" + std::to_string(i);
      EXPECT_EQ(ModeOf(dir / (name + ".wal")), c.file) << name;
      EXPECT_EQ(ModeOf(dir / (name + ".tga")), c.file) << name;
    }
  }
}

// A replaced texture keeps the permission bits it had, whatever the umask,
// and (when the tests run as root, who can give it another) its owner and group.
TEST(ReplacedTarget, KeepsItsModeAndOwner) {
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("tex/a.tga", Targa16());
  dir.Write("tex/b.tga", Targa16());
  std::string a = dir.Write("tex/a.wal", "OLD");
  std::string b = dir.Write("tex/b.wal", "OLD");
  ASSERT_EQ(chmod(a.c_str(), 0600), 0);
  ASSERT_EQ(chmod(b.c_str(), 0664), 0);
  // Only root can give a file to another user.
  const bool otherOwner = RunningAsRoot();
  if (otherOwner) {
    ASSERT_EQ(chown(b.c_str(), 65534, 65534), 0);
  }

  RunResult run = RunKaltex({"-PALette", "pal.act", "-Folder", "tex", "-Replace"}, dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_EQ(ReadFileBytes(a).size(), kWalSize);
  ASSERT_EQ(ReadFileBytes(b).size(), kWalSize);
  EXPECT_EQ(ModeOf(a), 0600u);
  EXPECT_EQ(ModeOf(b), 0664u);
  struct stat st {};
  ASSERT_EQ(stat(b.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, otherOwner ? 65534u : getuid());
  EXPECT_EQ(st.st_gid, otherOwner ? 65534u : getgid());
}

// Runs the program as the unprivileged user "nobody"; returns the exit code
// and the output in out.
int RunAsNobody(const std::vector<std::string>& args, const std::string& cwd, std::string& out) {
  std::string command = "cd '" + cwd + "' && " + UnprivilegedCommand() + "'" +
                        KaltexBinary() + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  out = RunCommand(command + " </dev/null 2>&1; echo \"EXIT=$?\"");
  size_t at = out.rfind("EXIT=");
  return at == std::string::npos ? -1 : std::stoi(out.substr(at + 5));
}

// In a folder everyone may write, the renaming could replace anyone's file:
// a file the running user may not write is kept, with -Replace too.
TEST(ReplacedTarget, AnotherUsersFileIsNotReplaced) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root, to run as a user other than the file's owner";
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  dir.Write("tex/a.tga", Targa16());
  dir.Write("tex/x.tga", Targa16());
  ASSERT_EQ(chmod((dir / "tex").c_str(), 0777), 0);
  std::string roots = dir.Write("tex/x.wal", "ROOT'S OWN");
  ASSERT_EQ(chmod(roots.c_str(), 0644), 0);
  const std::string before = Describe(roots);

  std::string out;
  int code = RunAsNobody({"-PALette", "pal.act", "-Folder", "tex", "-Replace"}, dir.path(), out);
  EXPECT_EQ(code, 6) << out;
  EXPECT_NE(out.find("tex/x.wal: unable to write!"), std::string::npos) << out;
  EXPECT_EQ(Describe(roots), before);
  EXPECT_EQ(ReadFileBytes(roots), "ROOT'S OWN");
  // The user's own new texture is written.
  struct stat st {};
  ASSERT_EQ(stat((dir / "tex/a.wal").c_str(), &st), 0) << out;
  EXPECT_EQ(st.st_uid, 65534u);
  ExpectNoTemporary(dir);
  for (const std::string& name : ListNames(dir / "tex")) EXPECT_NE(name[0], '.') << name;

  // Asked nothing and kept silently with -SKip.
  code = RunAsNobody({"-PALette", "pal.act", "-Folder", "tex", "-SKip"}, dir.path(), out);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.find("unable to write"), std::string::npos) << out;
  EXPECT_EQ(ReadFileBytes(roots), "ROOT'S OWN");
}

}  // namespace
