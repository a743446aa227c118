// libFuzzer target for the map reader: each input is written to a file and
// read back through LoadBsp and ListBspTextures, as the program does.
//
// Besides what the sanitizers catch, the target aborts on a broken promise of
// the reader: lump data larger than the file, a listed entry that is not
// "./" + safe name + ".tga", or an entry listed twice.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_set>

#include "sources/sources.h"

namespace {

// The input file sits alone in a private folder (the existence test lists
// the folder), in memory (/dev/shm) when there is one: ten times faster.
// Kept for the whole process (never destroyed) so the exit hook can use it.
std::string* gInputPath = nullptr;

void RemoveInput() {
  unlink(gInputPath->c_str());
  rmdir(gInputPath->substr(0, gInputPath->rfind('/')).c_str());
}

const std::string& InputPath() {
  if (!gInputPath) {
    const char* base = std::getenv("TMPDIR");
    std::string folder =
        base && *base ? base : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = folder + "/kaltex-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    gInputPath = new std::string(pattern + "/input.bsp");
    std::atexit(RemoveInput);
  }
  return *gInputPath;
}

void WriteInput(const uint8_t* data, size_t size) {
  int fd = open(InputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written <= 0) std::abort();
    data += written;
    size -= static_cast<size_t>(written);
  }
  close(fd);
}

bool SafeEntry(const std::string& entry) {
  const std::string prefix = "./";
  const std::string suffix = ".tga";
  if (entry.size() < prefix.size() + suffix.size()) return false;
  if (entry.compare(0, prefix.size(), prefix) != 0) return false;
  if (entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  std::string name = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
  if (name.size() > 31 || name.find(':') != std::string::npos) return false;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return false;
  std::string padded = "/" + name + "/";
  for (char& c : padded) c = c == '\\' ? '/' : c;
  return padded.find("/../") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteInput(data, size);
  BspFile bsp;
  int status = LoadBsp(bsp, InputPath());
  for (const BspLump& lump : bsp.lumps) {
    if (lump.data.size() > size) std::abort();
  }
  if (status == 0) {
    ImageList list(1);
    uint32_t flags = 0;
    ListBspTextures(bsp, list, "./", flags);
    if (!(flags & 32) || !list[0].empty()) std::abort();
    std::unordered_set<std::string> seen;
    for (size_t i = 1; i < list.size(); ++i) {
      if (!SafeEntry(list[i]) || !seen.insert(list[i]).second) std::abort();
    }
  } else if (status != BSP_EMPTY_FILE && status != BSP_BAD_MAGIC &&
             status != BSP_BAD_VERSION && status != BSP_BAD_LUMP) {
    std::abort();  // the file exists and opens: no other status is possible
  }
  FreeBsp(bsp);
  return 0;
}
