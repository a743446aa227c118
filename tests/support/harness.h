// Test support: temporary folders, small files, the built program through a
// pipe and under a real pseudo-terminal.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under /tmp, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(const std::string& relative) const;
  // Writes bytes to path()/relative, creating the folders on the way.
  std::string Write(const std::string& relative, const std::string& bytes) const;
  std::string MakeDir(const std::string& relative) const;

 private:
  std::string path_;
};

// A small tmpfs mounted at a folder (made if need be) while it lives: a
// full disk of a known size, and a known number of files (its root takes
// one).  Mounting needs the right to mount; mounted() says whether it was.
class SmallFilesystem {
 public:
  SmallFilesystem(const std::string& folder, uint64_t files, uint64_t bytes = 1 << 20);
  ~SmallFilesystem();
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }  // why it is not
  // Room for more: the files kept, the limits raised.
  bool Grow(uint64_t files, uint64_t bytes = 1 << 20);

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string error_;
};

// While it lives, every file descriptor of this process is in use (the
// soft limit lowered to 64, the rest taken by copies of descriptor 0); the
// limit and the descriptors are given back on destruction.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors();
  ~NoFreeDescriptors();
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
  bool active() const { return active_; }  // false when the limit could not be lowered

 private:
  bool active_ = false;
  uint64_t savedLimit_ = 0;
  std::vector<int> held_;
};

// The tests usually run as root, who ignores file permissions: a run that has
// to meet them goes as the user nobody (65534, no supplementary groups) then.
// Run by any other user, the tests meet them already, and such runs stay that
// user's.
bool RunningAsRoot();
// The user and group such a run has: nobody's as root, else the tests' own.
unsigned UnprivilegedUid();
unsigned UnprivilegedGid();
// Switches the calling process to that user (nothing to do unless root);
// false when it could not.
bool BecomeUnprivileged();
// A shell command's prefix that runs it as that user: setpriv as root, else
// nothing.
std::string UnprivilegedCommand();

std::string ReadFileBytes(const std::string& path);
// Runs a shell command and returns what it printed on standard output.
std::string RunCommand(const std::string& command);
// text as one word of a shell command: in single quotes, each single quote
// in it written as '\''.
std::string ShellQuoted(const std::string& text);
bool PathExists(const std::string& path);
// Names in a folder (not "." or ".."), sorted.
std::vector<std::string> ListNames(const std::string& folder);
// "-PAL", palette, then more: the arguments of a run with that palette.
std::vector<std::string> WithPalette(const std::vector<std::string>& more,
                                     const std::string& palette = "pal.act");
// Every regular file below folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder);
// The report line of a run's output with its time as "T": "Converted 1
// file(s) in T, 3 up to date"; "(no report line)" when there is none.
std::string ReportLine(const std::string& out);

struct RunResult {
  std::string out;  // standard output and standard error, interleaved
  std::string err;  // standard error, when it had a pipe of its own
  int exitCode = -1;  // exit status, or 128 + signal
};

// One run of a program with its standard input fed from a pipe and its
// standard output and error into one pipe.
struct RunRequest {
  std::vector<std::string> args;
  std::string cwd;       // empty: the tests' own
  std::string input;     // written to standard input, which is then closed
  std::string program;   // empty: the built kaltex
  // Set in the program's environment, name and value.
  std::vector<std::pair<std::string, std::string>> environment;
  // These start out ignored; SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
  // otherwise start at their defaults.
  std::vector<int> ignoredSignals;
  // When not 0, sent to the program once signalWhen shows in its output
  // signalCount times (overlapping ones counted too), signalDelay later;
  // standard input then stays open until the program ends.
  int signal = 0;
  std::string signalWhen = "READY";
  int signalCount = 1;
  std::chrono::microseconds signalDelay{0};
  // Run where file permissions count (see BecomeUnprivileged).
  bool unprivileged = false;
  // Largest file the program may write (as "ulimit -f" sets it); 0: no limit.
  uint64_t fileSizeLimit = 0;
  // Largest address space of the program in bytes (as "ulimit -v" sets it,
  // in KiB); 0: no limit.
  uint64_t addressSpaceLimit = 0;
  // Standard error into a pipe of its own (RunResult::err) instead of the
  // one standard output goes to.
  bool separateErrors = false;
  std::chrono::milliseconds timeout = std::chrono::seconds(60);  // then killed
};

RunResult RunProcess(const RunRequest& request);

// Runs the built kaltex with args in cwd, stdin fed from input (then closed),
// stdout and stderr to one pipe.  Killed after timeout.
RunResult RunKaltex(const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& input = "",
                    std::chrono::milliseconds timeout = std::chrono::seconds(60));
// The same with standard error in a pipe of its own (RunResult::err).
RunResult RunKaltexSplit(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& input = "");

// The built kaltex (or any program) on a real pseudo-terminal.
class PtySession {
 public:
  // Starts program (KaltexBinary() when empty) with args in cwd, on a terminal
  // of the given size, with TERM=xterm and LANG/LC_ALL as given.  Throws
  // std::runtime_error saying why when no pseudo-terminal can be opened; a
  // program that cannot be started says so on the terminal and exits 127.
  PtySession(const std::vector<std::string>& args, const std::string& cwd, int columns = 80,
             int rows = 24, const std::string& locale = "C.UTF-8",
             const std::string& program = "");
  // The built kaltex in a C.UTF-8 locale, with these variables set in its
  // environment after TERM, LANG and LC_ALL (so that they may replace them).
  PtySession(const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::pair<std::string, std::string>>& environment,
             int columns = 80, int rows = 24);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(const std::string& keys);
  // Reads until text appears in the output seen so far; false on timeout.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Reads whatever comes within the given time.
  void Drain(std::chrono::milliseconds time);
  void Interrupt();  // sends Ctrl-C as the terminal would (the ^C key)
  // Waits for exit, reading output; returns exit code (128 + signal), -1 on timeout.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  const std::string& Output() const { return output_; }
  // The terminal's mode flags as the program left them (read on the master).
  bool TerminalEchoOn() const;
  bool TerminalCanonicalOn() const;
  int MasterFd() const { return master_; }

 private:
  void Start(const std::vector<std::string>& args, const std::string& cwd, int columns, int rows,
             const std::string& locale, const std::string& program,
             const std::vector<std::pair<std::string, std::string>>& environment);
  void ReadSome(int timeoutMs);
  int master_ = -1;
  int pid_ = -1;
  int exitCode_ = -1;
  bool exited_ = false;
  std::string output_;
};

// Why no pseudo-terminal could be opened after the error code error: its
// text, and the usual causes that show (ptmx missing, pts not mounted).
std::string PtyFailureReason(int error, const std::string& ptmx = "/dev/ptmx",
                             const std::string& ptsFolder = "/dev/pts");

// The program under test: the one built beside the tests, or the sanitizer
// build's that $KALTEX_TEST_SANITIZED_PROGRAM names (a sanitizer build runs
// the program's tests of the plain build against its own program; see
// tests/CMakeLists.txt).
std::string KaltexBinary();
// Whether that program runs under AddressSanitizer, whose own memory does
// not fit the small address spaces some tests set: in a sanitizer build of
// the tests, or with $KALTEX_TEST_SANITIZED_PROGRAM.
bool ProgramSanitized();
std::string SourceDir();
// The palette shipped with the program (examples/kaltex.act).
std::string ShippedAct();
