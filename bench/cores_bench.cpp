// kaltex on all the processors this process may use and on two, side by
// side in one run with the floors of a parallel converter and with a Pillow
// pipeline on the same processes:
//
//   1. 10,000 TGA images of 64x64 against our own decoders alone on the same
//      threads (goal at most 2x) and against the Pillow pipeline (goal at
//      least 5x faster), with the run's peak memory (goal under 64 MB);
//   2. 200 and 2,000 mixed images (64-512 pixels, PNG, TGA, JPEG, BMP) against
//      our own decoders alone (goal at most 1.5x);
//   3. one 4096x4096 TGA against decoding it (goal at most 1.5x);
//   4. -EXport of 2,000 textures against a Pillow export (goal at least 2x
//      faster);
//   5. one 256x256 JPEG against a process that only decodes it with the
//      image library (goal at most 1.0x).
//
// "Our own decoders alone" is this benchmark run as "--decode LIST": every
// file read and decoded by kaltex's own intake on as many threads as kaltex
// uses, nothing mapped and nothing written.  Every side is a whole process
// started the same way and put on the same processors; the sides of a line
// are run alternately, several rounds, and the medians shown.  The Pillow
// side (bench/pillow_pipeline.py, Debian's python3-pil) is left out when
// Pillow is not installed.  Work folders go under $TMPDIR (default /tmp):
// kaltex flushes every file it writes to disk, the floors write nothing and
// the Pillow side flushes nothing.
//
//   cores_bench [rounds]          everything, as above (3 rounds)
//   cores_bench --decode LIST     (the floor: decode the files LIST names)
//   cores_bench --library-decode FILE   (the floor of 5)
#include <FreeImage.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_images.h"
#include "intake/intake.h"
#include "platform/platform.h"

using namespace bench;

namespace {

std::vector<std::string> ReadList(const std::string& path) {
  std::vector<std::string> files;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) files.push_back(line);
  }
  return files;
}

void WriteList(const std::string& path, const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& file : files) text += file + "\n";
  WriteFile(path, text);
}

// The floor: each file read and decoded as kaltex does it, on as many
// threads as kaltex starts for a batch (one a processor), each pulling the
// next file.
int DecodeOurs(const std::string& listPath) {
  const std::vector<std::string> files = ReadList(listPath);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    kaltex::SourceImage image;
    kaltex::ByteBuffer bytes;
    for (size_t i = next++; i < files.size(); i = next++) {
      if (!kaltex::LoadSourceImage(image, files[i], bytes).ok()) failed = true;
    }
  };
  std::vector<std::thread> threads;
  const unsigned count = kaltex::ProcessorCount();
  for (unsigned t = 1; t < count; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  return failed || files.empty() ? 1 : 0;
}

struct Line {
  std::string what;
  double ratio;
  double goal;
  bool atMost;  // else: at least
};

std::vector<Line> lines;

void Report(const std::string& what, const std::string& measured, double ratio, double goal,
            bool atMost, const char* unit = "x") {
  lines.push_back({what, ratio, goal, atMost});
  std::printf("  %s: %s -> %.2f%s (goal %s %.1f%s)\n", what.c_str(), measured.c_str(), ratio, unit,
              atMost ? "at most" : "at least", goal, unit);
  std::fflush(stdout);
}

std::string Time(double seconds) {
  char text[32];
  if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
  } else {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  }
  return text;
}

std::string Timed(const char* who, const Sample& sample) {
  return std::string(who) + " " + Time(sample.wall) + " (CPU " + Time(sample.cpu) + ")";
}

bool PillowInstalled() {
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
}

struct Work {
  std::string folder;
  std::string self;
  bool pillow = false;
  int rounds = 3;
  std::vector<std::string> small, mixed200, mixed2000, big, textures;
  std::string jpeg;
};

Sample Floor(const Work& work, const std::string& list) {
  return RunProgram({work.self, "--decode", list}, work.folder);
}

Sample Pillow(const Work& work, const char* mode, const std::string& list) {
  RemoveFolder(work.folder + "/pillow");
  return RunProgram({"/usr/bin/python3", KALTEX_PILLOW_PIPELINE, mode, "pal.act", list, "pillow"},
                    work.folder);
}

void SmallImages(const Work& work, const std::string& cores) {
  std::vector<Sample> runs, floors, pillows;
  for (int round = 0; round < work.rounds; ++round) {
    runs.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "small", "-Replace"}, work.folder));
    floors.push_back(Floor(work, "small.list"));
    if (work.pillow) pillows.push_back(Pillow(work, "convert", "small.list"));
  }
  const Sample run = MedianOf(runs), floor = MedianOf(floors);
  Report("10,000 of 64x64 / our decoders, " + cores,
         Timed("kaltex", run) + ", " + Timed("decoders", floor), run.wall / floor.wall, 2.0, true);
  if (work.pillow) {
    const Sample pillow = MedianOf(pillows);
    Report("10,000 of 64x64, Pillow / kaltex, " + cores, Timed("Pillow", pillow),
           pillow.wall / run.wall, 5.0, false);
  }
  Report("peak memory, 10,000 images, " + cores,
         "max RSS " + std::to_string(run.peakKiB / 1024) + " MB", run.peakKiB / 1024.0, 64, true,
         " MB");
}

void MixedImages(const Work& work, const std::string& cores, const char* count, const char* tree,
                 const std::string& list) {
  std::vector<Sample> runs, floors;
  for (int round = 0; round < work.rounds; ++round) {
    runs.push_back(
        RunKaltex({"-PALette", "pal.act", "-Folder", tree, "-SubFolders", "-Replace"}, work.folder));
    floors.push_back(Floor(work, list));
  }
  const Sample run = MedianOf(runs), floor = MedianOf(floors);
  Report(std::string(count) + " mixed / our decoders, " + cores,
         Timed("kaltex", run) + ", " + Timed("decoders", floor), run.wall / floor.wall, 1.5, true);
}

void BigImage(const Work& work, const std::string& cores) {
  std::vector<Sample> runs, floors;
  for (int round = 0; round < work.rounds; ++round) {
    runs.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "big", "-Replace"}, work.folder));
    floors.push_back(Floor(work, "big.list"));
  }
  const Sample run = MedianOf(runs), floor = MedianOf(floors);
  Report("one 4096x4096 / decoding it, " + cores,
         Timed("kaltex", run) + ", decoding " + Time(floor.wall), run.wall / floor.wall, 1.5, true);
}

void Export(const Work& work, const std::string& cores) {
  if (!work.pillow) return;
  std::vector<Sample> runs, pillows;
  for (int round = 0; round < work.rounds; ++round) {
    // An export never replaces a PNG: each round writes them all anew.
    RemoveFolder(work.folder + "/png");
    runs.push_back(RunKaltex(
        {"-PALette", "pal.act", "-Folder", "tex", "-SubFolders", "-EXport", "-Output", "png"},
        work.folder));
    pillows.push_back(Pillow(work, "export", "tex.list"));
  }
  const Sample run = MedianOf(runs), pillow = MedianOf(pillows);
  Report("export of 2,000, Pillow / kaltex, " + cores,
         Timed("kaltex", run) + ", " + Timed("Pillow", pillow), pillow.wall / run.wall, 2.0, false);
}

void OneJpeg(const Work& work, const std::string& cores) {
  std::vector<Sample> runs, floors;
  for (int round = 0; round < 7 * work.rounds; ++round) {
    runs.push_back(RunKaltex({"-PALette", "pal.act", "-Folder", "one", "-Replace"}, work.folder));
    floors.push_back(RunProgram({work.self, "--library-decode", "one/tex.jpg"}, work.folder));
  }
  const Sample run = MedianOf(runs), floor = MedianOf(floors);
  Report("one 256x256 JPEG / the library's decode, " + cores,
         Timed("kaltex", run) + ", decoding " + Time(floor.wall), run.wall / floor.wall, 1.0, true);
}

void MakeWork(Work& work) {
  const std::string& f = work.folder;
  std::printf("making the images in %s...\n", f.c_str());
  std::fflush(stdout);
  if (std::system(("mkdir '" + f + "/small' '" + f + "/big' '" + f + "/one'").c_str()) != 0) {
    std::exit(1);
  }
  for (int i = 0; i < 10000; ++i) {
    const std::string path = f + "/small/s" + std::to_string(i) + ".tga";
    WriteFile(path, NoiseTga(64, unsigned(i) * 2654435761u));
    work.small.push_back(path);
  }
  WriteList(f + "/small.list", work.small);
  work.mixed200 = MakeMixedTree(f + "/mixed200", 200);
  WriteList(f + "/mixed200.list", work.mixed200);
  work.mixed2000 = MakeMixedTree(f + "/mixed2000", 2000);
  WriteList(f + "/mixed2000.list", work.mixed2000);
  WriteFile(f + "/big/big.tga", NoiseTga(4096, 7u));
  WriteList(f + "/big.list", {f + "/big/big.tga"});
  MakeJpeg(f + "/one/tex.jpg", 256, 256);
  // The textures to export: the 2,000 mixed images converted once.
  RunKaltex({"-PALette", "pal.act", "-Folder", "mixed2000", "-SubFolders", "-Output", "tex"}, f);
  for (const std::string& image : work.mixed2000) {
    const std::string relative = image.substr(f.size() + std::strlen("/mixed2000"));
    work.textures.push_back(f + "/tex" + relative.substr(0, relative.rfind('.')) + ".wal");
  }
  WriteList(f + "/tex.list", work.textures);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--decode") == 0) return DecodeOurs(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--library-decode") == 0) {
    FreeImage_Initialise(FALSE);
    return DecodeFile(argv[2]) ? 0 : 1;
  }
  FreeImage_Initialise(FALSE);
  Work work;
  work.rounds = CountArgument(argc, argv, 1, 3, 1, "cores_bench [rounds]");
  work.self = ThisProgram();
  work.pillow = PillowInstalled();
  work.folder = MakeWorkFolder("cores");
  const unsigned all = kaltex::ProcessorCount();
  std::printf("kaltex on %u processors and on 2, beside its floors, in %s (medians of %d;\n"
              "other work on the machine shows in every figure)%s\n",
              all, WorkBase().c_str(), work.rounds,
              work.pillow ? "" : "\nPillow is not installed (python3-pil): its lines are left out");
  MakeWork(work);
  std::vector<unsigned> settings = {all};
  if (all > 2) settings.push_back(2);
  for (unsigned processors : settings) {
    UseProcessors(processors);
    const std::string cores = std::to_string(processors) + " cores";
    std::printf("on %s\n", cores.c_str());
    SmallImages(work, cores);
    MixedImages(work, cores, "200", "mixed200", "mixed200.list");
    MixedImages(work, cores, "2,000", "mixed2000", "mixed2000.list");
    BigImage(work, cores);
    Export(work, cores);
    OneJpeg(work, cores);
  }
  std::printf("\n%-52s %8s  %-15s\n", "side by side", "ratio", "goal");
  bool met = true;
  for (const Line& line : lines) {
    const bool ok = line.atMost ? line.ratio <= line.goal : line.ratio >= line.goal;
    char goal[32];
    std::snprintf(goal, sizeof goal, "%s %.1f", line.atMost ? "at most" : "at least", line.goal);
    std::printf("%-52s %8.2f  %-15s %s\n", line.what.c_str(), line.ratio, goal, ok ? "met" : "NOT MET");
    met = met && ok;
  }
  RemoveFolder(work.folder);
  FreeImage_DeInitialise();
  return met ? 0 : 2;
}
