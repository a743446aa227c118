/*
 * Runs programs as child processes, measures their time and memory, and prepares the generated
 * folders they work on. RunKaltex puts the binary's path in front of the arguments and hands over
 * to RunProgram, which forks, waits and fills one Sample; MedianOf condenses several into one. The
 * shared state is childProcessors: UseProcessors sets it and later children read it after the
 * fork, so it has to be set before the runs it is meant for. A failed run or write ends the whole
 * benchmark instead of returning an error.
 */
#include "bench_run.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

int CountArgument(int argc, char** argv, int at, int otherwise, int least, const char* usage) {
  if (argc <= at) return otherwise;
  char* end = nullptr;
  // strtol reports overflow only through errno and does not clear it, so a stale value would
  // reject a good number.
  errno = 0;
  const long value = std::strtol(argv[at], &end, 10);
  // Empty text leaves end at the start and "3x" leaves it on the x. The upper bound also keeps the
  // later cast to int from losing digits.
  if (end == argv[at] || *end != '\0' || errno != 0 || value < least || value > 10000000) {
    std::fprintf(stderr, "usage: %s\n", usage);
    std::exit(64);
  }
  return int(value);
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // An even count gives the upper of the two middle values, not their mean: {4, 1, 3, 2} gives 3.
  return values[values.size() / 2];
}

Sample MedianOf(const std::vector<Sample>& samples) {
  std::vector<double> wall, cpu;
  Sample median;
  for (const Sample& sample : samples) {
    wall.push_back(sample.wall);
    cpu.push_back(sample.cpu);
    median.peakKiB = std::max(median.peakKiB, sample.peakKiB);
  }
  // Wall and CPU are sorted separately, so the two medians may come from different runs.
  median.wall = Median(wall);
  median.cpu = Median(cpu);
  return median;
}

namespace {

unsigned childProcessors = 0;

// Puts the calling process on the first count processors it may use.
void KeepToProcessors(unsigned count) {
  cpu_set_t mine, kept;
  CPU_ZERO(&kept);
  if (count == 0 || sched_getaffinity(0, sizeof mine, &mine) != 0) return;
  // With processors 2, 3 and 6 allowed and a count of 2, this keeps 2 and 3. A count above the
  // allowed number keeps them all.
  for (int cpu = 0; cpu < CPU_SETSIZE && unsigned(CPU_COUNT(&kept)) < count; ++cpu) {
    if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &kept);
  }
  sched_setaffinity(0, sizeof kept, &kept);
}

double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

void UseProcessors(unsigned count) { childProcessors = count; }

std::string ThisProgram() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) {
    std::fprintf(stderr, "cannot find this program's path\n");
    std::exit(1);
  }
  // readlink writes no terminating zero, so the length has to be passed on.
  return std::string(path, size_t(length));
}

Sample RunProgram(const std::vector<std::string>& argv, const std::string& dir) {
  std::vector<char*> args;
  // These pointers borrow from argv's strings, which outlive the execv call; execv needs the null
  // pointer at the end.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const double start = Now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (chdir(dir.c_str()) != 0) _exit(127);
    // Set in the child, so the benchmark keeps its own processors; the setting survives execv.
    KeepToProcessors(childProcessors);
    execv(args[0], args.data());
    // _exit skips the parent's copied stdio buffers, which exit would write a second time. The 127
    // reaches the parent as a failed run.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Sample sample;
  sample.wall = Now() - start;
  sample.cpu = CpuSeconds(usage);
  sample.peakKiB = usage.ru_maxrss;
  // After a failed fork status can still be 0, so child is tested as well.
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed in %s (status %d)\n", argv[0].c_str(), dir.c_str(), status);
    std::exit(1);
  }
  return sample;
}

Sample RunKaltex(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv = {KALTEX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, dir);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  // The close is checked too, because buffered bytes may reach the file only then.
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string WorkBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && base[0] == '/' ? base : "/tmp";
}

std::string MakeWorkFolder(const std::string& kind) {
  std::string pattern = WorkBase() + "/kaltex-" + kind + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(&pattern[0]) == nullptr) {
    std::fprintf(stderr, "cannot make a folder in %s\n", WorkBase().c_str());
    std::exit(1);
  }
  std::string palette;
  // Three bytes an entry: the first colour is (13, 110, 207), the second (48, 145, 242).
  for (int i = 0; i < 768; ++i) palette += char((i * 97 + 13) & 255);
  WriteFile(pattern + "/pal.act", palette);
  return pattern;
}

void RemoveFolder(const std::string& folder) {
  const std::string command = "rm -rf '" + folder + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder.c_str());
}

std::string NoiseTga(int side, unsigned seed) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true-colour, uncompressed
  // Width and height are stored low byte first: 4096 becomes 0x00, 0x10.
  bytes[12] = char(side & 0xFF);
  bytes[13] = char(side >> 8);
  bytes[14] = char(side & 0xFF);
  bytes[15] = char(side >> 8);
  bytes[16] = 24;
  for (int i = 0; i < side * side; ++i) {
    seed = seed * 1664525u + 1013904223u;
    bytes += char(seed >> 24);
    bytes += char(seed >> 16);
    bytes += char(seed >> 8);
  }
  return bytes;
}

void MakeFramesFolder(const std::string& folder, int images, int frames) {
  if (mkdir(folder.c_str(), 0755) != 0) {
    std::fprintf(stderr, "cannot make %s\n", folder.c_str());
    std::exit(1);
  }
  char name[64];
  for (int i = 0; i < images; ++i) {
    if (i < frames) {
      // Image 25 becomes +5anim0002.tga: the last digit picks the place in the animation, the rest
      // its number.
      std::snprintf(name, sizeof name, "+%danim%04d.tga", i % 10, i / 10);
    } else {
      std::snprintf(name, sizeof name, "tex%05d.tga", i);
    }
    WriteFile(folder + "/" + name, NoiseTga(16, unsigned(i)));
  }
}

}  // namespace bench
