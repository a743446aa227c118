// What the whole-program benchmarks share: running a program (kaltex or the
// benchmark itself) as a child process and timing it, medians, work folders,
// and the generated folders they convert.
#pragma once
#include <string>
#include <vector>

namespace bench {

struct Sample {
  double wall = 0;    // seconds
  double cpu = 0;     // user + system seconds of the child
  long peakKiB = 0;   // the child's peak resident memory
};

// Argument at of the command line as a count of at least least, or
// otherwise when there are fewer arguments; anything but such a number
// prints usage on standard error and ends the benchmark with 64.
int CountArgument(int argc, char** argv, int at, int otherwise, int least, const char* usage);

double Now();
double Median(std::vector<double> values);
// The medians of the samples' wall and CPU times and their largest peak.
Sample MedianOf(const std::vector<Sample>& samples);

// The child processes run after this on the first count processors this
// process may use (as "taskset" would put them); 0: on all of them.
void UseProcessors(unsigned count);

// The path of the running benchmark (to run itself as a child).
std::string ThisProgram();

// Runs argv (argv[0] the program's path) in folder dir with standard input
// and output on /dev/null and waits for it.  The benchmark stops with a
// message when the program does not exit with 0.
Sample RunProgram(const std::vector<std::string>& argv, const std::string& dir);
// Runs the kaltex built beside the benchmarks with these arguments.
Sample RunKaltex(const std::vector<std::string>& args, const std::string& dir);

// Where the work folders go: $TMPDIR when it is an absolute path, else /tmp.
// Every texture written is flushed to disk, so the disk (or a memory file
// system) under it shows in the figures.
std::string WorkBase();
// A new folder <WorkBase()>/kaltex-<kind>-XXXXXX holding pal.act, the
// benchmarks' palette (256 colours spread over colour space).
std::string MakeWorkFolder(const std::string& kind);
void RemoveFolder(const std::string& folder);
void WriteFile(const std::string& path, const std::string& bytes);

// An uncompressed 24-bit TGA of side x side pixels of noise, coloured
// after seed.
std::string NoiseTga(int side, unsigned seed);

// A folder of small images (16 x 16 true-colour TGA files) of which frames
// are animation frames (+0anim0000.tga to +9anim0999.tga, ten to an
// animation) and the rest plain names.
void MakeFramesFolder(const std::string& folder, int images, int frames);

}  // namespace bench
