// Exporting every texture of the game's archive against exporting the same
// files from a folder.
//
// Converts noise TGAs (64 x 64, a hundred to a folder) into a tree of .wal
// files, packs that tree into a .pak as id's tools write it, then times the
// real kaltex process, alternately, exporting the tree from the folder and
// from the archive into fresh output folders, several times.  Prints the
// medians side by side and their ratio (goal: the archive at most 1.2 times
// the folder): a stored texture is read in place, its archive's directory
// read once.
//
//   archive_bench [textures=2000] [rounds=3]
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_run.h"

using namespace bench;

namespace {

constexpr int kSide = 64;
constexpr int kPerFolder = 100;

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file below folder packed into a .pak, named from folder's parent.
void Pack(const std::string& folder, const std::string& prefix, const std::string& pak) {
  std::string body, directory;
  uint32_t offset = 12;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = prefix + std::filesystem::relative(entry.path(), folder).string();
    const std::string bytes = ReadAll(entry.path().string());
    std::string record = name;
    record.resize(64, '\0');
    PutLe32(record, 56, offset);
    PutLe32(record, 60, uint32_t(bytes.size()));
    directory += record;
    body += bytes;
    offset += uint32_t(bytes.size());
  }
  std::string header = "PACK" + std::string(8, '\0');
  PutLe32(header, 4, offset);
  PutLe32(header, 8, uint32_t(directory.size()));
  WriteFile(pak, header + body + directory);
}

}  // namespace

int main(int argc, char** argv) {
  const char* usage = "archive_bench [textures=2000] [rounds=3]";
  const int textures = CountArgument(argc, argv, 1, 2000, 1, usage);
  const int rounds = CountArgument(argc, argv, 2, 3, 1, usage);

  const std::string work = MakeWorkFolder("archive");
  mkdir((work + "/art").c_str(), 0755);
  char name[64];
  for (int i = 0; i < textures; ++i) {
    std::snprintf(name, sizeof name, "/art/set%02d", i / kPerFolder);
    const std::string folder = work + name;
    if (i % kPerFolder == 0) mkdir(folder.c_str(), 0755);
    std::snprintf(name, sizeof name, "/tex%05d.tga", i);
    WriteFile(folder + name, NoiseTga(kSide, unsigned(i)));
  }
  RunKaltex({"-PALette", "pal.act", "-Folder", "art", "-SubFolders", "-Output", "game/textures"}, work);
  Pack(work + "/game/textures", "textures/", work + "/pak0.pak");
  std::printf("%d textures of %d x %d in folders of %d, in %s\n", textures, kSide, kSide, kPerFolder,
              work.c_str());

  std::vector<Sample> folder, archive;
  for (int round = 0; round < rounds; ++round) {
    const std::string a = "out-folder-" + std::to_string(round);
    const std::string b = "out-archive-" + std::to_string(round);
    folder.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "game/textures", "-SubFolders",
                                "-EXport", "-Output", a},
                               work));
    archive.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "pak0.pak/textures", "-SubFolders",
                                 "-EXport", "-Output", b},
                                work));
  }
  const double fromFolder = MedianOf(folder).wall, fromArchive = MedianOf(archive).wall;
  std::printf("exporting from the folder:  %.3f s wall (median of %d)\n", fromFolder, rounds);
  std::printf("exporting from the archive: %.3f s wall\n", fromArchive);
  std::printf("ratio archive / folder: %.2f (goal: at most 1.2)\n", fromArchive / fromFolder);

  RemoveFolder(work);
  return 0;
}
