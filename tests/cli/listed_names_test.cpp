// Names read from a folder are names, byte for byte: a "\" in a file or
// folder name separates nothing.  A tree holding "..\..\outside\victim.png",
// a folder "a\..\.." and "sub\x.png" beside "sub/x.png" is converted with
// -SubFolders -Replace, and nothing outside the tree is read or written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"
#include "support/prompt_scene.h"

namespace {

// Every entry below folder, with what it is and holds: any change shows.
void Snapshot(const std::string& folder, const std::string& prefix,
              std::map<std::string, std::string>& entries) {
  for (const std::string& name : ListNames(folder)) {
    std::string path = folder + "/" + name;
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) what += " " + std::to_string(std::hash<std::string>{}(ReadFileBytes(path)));
    entries[prefix + name] = what;
    if (S_ISDIR(st.st_mode)) Snapshot(path, prefix + name + "/", entries);
  }
}

// path made absolute against cwd, "." and ".." resolved as text with "/" as
// the only separator, as the system does.
std::string Resolve(const std::string& cwd, const std::string& path) {
  std::string full = path.empty() || path[0] != '/' ? cwd + "/" + path : path;
  std::vector<std::string> parts;
  std::stringstream stream(full);
  std::string part;
  while (std::getline(stream, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string result;
  for (const std::string& p : parts) result += "/" + p;
  return result.empty() ? "/" : result;
}

bool Under(const std::string& path, const std::string& folder) {
  return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// The quoted path arguments of strace's lines (strace writes "\\" for "\").
std::vector<std::string> TracedPaths(const std::string& trace) {
  std::vector<std::string> paths;
  std::stringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = 0;
    while ((at = line.find('"', at)) != std::string::npos) {
      std::string text;
      size_t i = at + 1;
      for (; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        text += line[i];
      }
      paths.push_back(text);
      at = i + 1;
    }
  }
  return paths;
}

TEST(ListedNames, BackslashesInNamesNeverLeaveTheTree) {
  TempDir root;
  const std::string tree = root.MakeDir("level1/tree");
  root.Write("pal.act", support::DistinctAct());
  // What a "\" turned into "/" would reach: images and a texture outside.
  prompt_scene::WritePng(root.MakeDir("outside") + "/victim.png");
  root.Write("outside/victim.wal", "VICTIM");
  prompt_scene::WritePng(root / "level1/up.png");
  // The tree.
  prompt_scene::WritePng(tree + "/..\\..\\outside\\victim.png");
  root.MakeDir("level1/tree/a\\..\\..");
  prompt_scene::WritePng(tree + "/a\\..\\../deep.png");
  prompt_scene::WritePng(tree + "/sub\\x.png");
  root.MakeDir("level1/tree/sub");
  prompt_scene::WritePng(tree + "/sub/x.png");

  std::map<std::string, std::string> before;
  Snapshot(root.path(), "", before);

  const std::string trace = root / "trace.txt";
  std::string command = "cd '" + tree + "' && ";
  bool traced = RunCommand("command -v strace").find("strace") != std::string::npos;
  // The leak checker of a sanitizer build cannot run under strace.
  if (traced) command += "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=%file -o '" + trace + "' ";
  command += "'" + KaltexBinary() + "' -PALette ../../pal.act -SubFolders -Replace </dev/null 2>&1";
  std::string out = RunCommand(command + "; echo \"EXIT=$?\"");
  EXPECT_NE(out.find("EXIT=0"), std::string::npos) << out;

  // Each listed image converted beside itself, under its own name.
  for (const char* written :
       {"..\\..\\outside\\victim.wal", "a\\..\\../deep.wal", "sub\\x.wal", "sub/x.wal"}) {
    EXPECT_EQ(ReadFileBytes(tree + "/" + written).size(), 100u + 256 + 64 + 16 + 4)
        << written << "\n" << out;
  }
  EXPECT_NE(out.find("Writing ./..\\..\\outside\\victim.wal..."), std::string::npos) << out;

  // Outside the tree: not one entry changed, appeared or went.
  std::map<std::string, std::string> after;
  Snapshot(root.path(), "", after);
  after.erase("trace.txt");
  for (auto* side : {&before, &after}) {
    for (auto it = side->begin(); it != side->end();) {
      bool inside = it->first == "level1/tree" || it->first.compare(0, 12, "level1/tree/") == 0;
      it = inside ? side->erase(it) : std::next(it);
    }
  }
  EXPECT_EQ(after, before);

  // Nothing outside the tree was even looked at, but the palette and the
  // system's own files.
  if (traced) {
    std::vector<std::string> paths = TracedPaths(ReadFileBytes(trace));
    EXPECT_NE(std::find(paths.begin(), paths.end(), "../../pal.act"), paths.end())
        << "the trace sees the program's own files";
    for (const std::string& path : paths) {
      std::string full = Resolve(tree, path);
      bool allowed = !Under(full, root.path()) || Under(full, tree) || full == root / "pal.act";
      EXPECT_TRUE(allowed) << path << " -> " << full;
    }
  }
}

}  // namespace
