/*
 * Runs the program under test, or another one, and gives tests the surroundings they need:
 * temporary folders, small file systems, exhausted descriptors and an unprivileged user.
 * RunProcess talks to its child through pipes and returns once it has ended. PtySession keeps a
 * child on a pseudo-terminal, collecting its output only while one of the waiting methods runs.
 * Both fork, prepare the child and exec, and report a failed start as exit code 127. The classes
 * undo in their destructors what they set up.
 */
#include "support/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/fixtures.h"

namespace {

// An empty variable counts as unset, so KaltexBinary then falls back to the built-in path.
const char* SanitizedProgram() {
  const char* program = std::getenv("KALTEX_TEST_SANITIZED_PROGRAM");
  return program != nullptr && *program != '\0' ? program : nullptr;
}

}  // namespace

std::string KaltexBinary() { return SanitizedProgram() ? SanitizedProgram() : KALTEX_BINARY; }

// True for either source of a sanitized program: this build itself, or one named in the
// environment.
bool ProgramSanitized() { return support::kSanitized || SanitizedProgram() != nullptr; }
std::string SourceDir() { return KALTEX_SOURCE_DIR; }
std::string ShippedAct() { return ReadFileBytes(SourceDir() + "/examples/kaltex.act"); }

// Lower-case letters and digits only: a texture named after the folder
// (one outside a "textures" tree) has no capital letters to warn about.
TempDir::TempDir() {
  // Static, so that further folders of this process continue one random sequence. The process id
  // is mixed into the upper half of the seed, which sets apart processes running at the same time.
  static std::mt19937_64 random(std::random_device{}() ^ uint64_t(getpid()) << 32);
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = "/tmp/kaltex-test-";
    // The minus one leaves out the NUL that ends letters.
    for (int i = 0; i < 10; ++i) path += letters[random() % (sizeof letters - 1)];
    // mkdir both tests and takes the name in one step, so two processes can never share a folder.
    if (mkdir(path.c_str(), 0700) == 0) {
      path_ = path;
      // The umask does not apply to chmod, so the folder really is open to all, including the
      // unprivileged user some runs switch to.
      chmod(path_.c_str(), 0777);
      return;
    }
    // Only a name already taken is worth another try; a missing or read-only /tmp would fail every
    // time.
    if (errno != EEXIST) break;
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
  // Tests may leave folders without permissions, which rm could not empty, so the rights are
  // restored first. The path needs no further quoting: it consists of fixed text, lower-case
  // letters and digits.
  std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
  int ignored = std::system(command.c_str());
  (void)ignored;
}

std::string TempDir::operator/(const std::string& relative) const { return path_ + "/" + relative; }

// Makes each missing parent in turn. Results of mkdir are ignored because a folder that exists
// already is fine; empty parts, as in "a//b", are skipped.
std::string TempDir::MakeDir(const std::string& relative) const {
  std::string full = path_;
  std::stringstream parts(relative);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty()) continue;
    full += "/" + part;
    mkdir(full.c_str(), 0777);
  }
  return full;
}

std::string TempDir::Write(const std::string& relative, const std::string& bytes) const {
  size_t slash = relative.rfind('/');
  if (slash != std::string::npos) MakeDir(relative.substr(0, slash));
  std::string full = path_ + "/" + relative;
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

namespace {
std::string TmpfsOptions(uint64_t files, uint64_t bytes) {
  return "nr_inodes=" + std::to_string(files) + ",size=" + std::to_string(bytes) + ",mode=0777";
}
}  // namespace

SmallFilesystem::SmallFilesystem(const std::string& folder, uint64_t files, uint64_t bytes)
    : folder_(folder) {
  ::mkdir(folder.c_str(), 0777);
  const std::string options = TmpfsOptions(files, bytes);
  // Mounting needs privileges, so failure does not throw; it is kept in mounted_ and error_ for
  // the test to act on.
  mounted_ = ::mount("kaltex-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  if (!mounted_) error_ = "cannot mount a tmpfs at " + folder + ": " + std::strerror(errno);
}

SmallFilesystem::~SmallFilesystem() {
  // MNT_DETACH takes the mount out of the tree even while something below it is still in use.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

// MS_REMOUNT changes the limits of the existing mount and keeps its files; without it a second,
// empty tmpfs would cover the first. Returns false when the first mount failed.
bool SmallFilesystem::Grow(uint64_t files, uint64_t bytes) {
  const std::string options = TmpfsOptions(files, bytes);
  return mounted_ && ::mount("kaltex-test", folder_.c_str(), "tmpfs",
                             MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

// Lowers the soft limit to 64, then duplicates descriptor 0 until dup fails. The low limit keeps
// the loop short, and the untouched hard limit lets the destructor raise the soft one again.
NoFreeDescriptors::NoFreeDescriptors() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  savedLimit_ = limit.rlim_cur;
  limit.rlim_cur = 64;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // Set before the loop because the limit has changed by now and must be restored.
  active_ = true;
  for (int fd; (fd = dup(0)) >= 0;) held_.push_back(fd);
}

NoFreeDescriptors::~NoFreeDescriptors() {
  for (int fd : held_) close(fd);
  if (!active_) return;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = savedLimit_;
  setrlimit(RLIMIT_NOFILE, &limit);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool PathExists(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

// Sorted, as readdir gives no fixed order. A folder that cannot be opened gives an empty list, the
// same as an empty one.
std::vector<std::string> ListNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> WithPalette(const std::vector<std::string>& more,
                                     const std::string& palette) {
  std::vector<std::string> args = {"-PAL", palette};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Paths are relative to folder and sorted, so two trees can be compared directly. Folders
// themselves are not listed, and a missing folder gives an empty list.
std::vector<std::string> FilesBelow(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code error;
  if (!fs::exists(folder, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Replaces the run time by "T" so that reports of different runs compare equal: "Converted 3 files
// in 1.2 s, 1 skipped" becomes "Converted 3 files in T, 1 skipped".
std::string ReportLine(const std::string& out) {
  for (const char* verb : {"Converted ", "Exported "}) {
    const size_t start = out.find(verb);
    if (start == std::string::npos) continue;
    const size_t in = out.find(" in ", start);
    const size_t end = out.find('\n', start);
    if (in == std::string::npos || end == std::string::npos || in > end) break;
    const size_t comma = out.find(',', in);
    // The time ends at the first comma of the same line, else at the line's end; npos and commas
    // of later lines both fail the comparison.
    const size_t timeEnd = comma < end ? comma : end;
    return out.substr(start, in + 4 - start) + "T" + out.substr(timeEnd, end - timeEnd);
  }
  return "(no report line)";
}

namespace {

// The pointers refer to the strings of program and args, which must outlive the result. execv
// needs the null pointer at the end.
std::vector<char*> ArgVector(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Death by signal is reported as shells do: SIGINT, number 2, gives 130, and SIGKILL gives 137.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// In a child before exec: report why the program cannot be started on
// standard error and end with 127.
[[noreturn]] void FailChild(const std::string& what) {
  const std::string text = "cannot " + what + ": " + std::strerror(errno) + "\n";
  ssize_t written = write(2, text.data(), text.size());
  (void)written;
  // _exit skips exit handlers and the flushing of buffers copied from the parent, which would
  // otherwise run or print twice.
  _exit(127);
}

}  // namespace

// The child gets its pipes, folder, environment, signals and limits in turn, then execs. The
// parent writes the input, collects output until its pipes close or the time is up, sends the
// requested signal on the way, and finally reaps the child.
RunResult RunProcess(const RunRequest& request) {
  int inPipe[2], outPipe[2], errPipe[2] = {-1, -1};
  if (pipe(inPipe) != 0 || pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
  if (request.separateErrors && pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const std::string program = request.program.empty() ? KaltexBinary() : request.program;
  std::vector<char*> argv = ArgVector(program, request.args);
  // If the child ends without reading its input, write then fails with EPIPE instead of killing
  // the test program. The setting stays in force in this process.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(request.separateErrors ? errPipe[1] : outPipe[1], 2);
    // A copy of the input pipe's write end left open in the child would keep it from ever seeing
    // the end of its own input.
    close(inPipe[0]); close(inPipe[1]); close(outPipe[0]); close(outPipe[1]);
    if (request.separateErrors) {
      close(errPipe[0]);
      close(errPipe[1]);
    }
    if (!request.cwd.empty() && chdir(request.cwd.c_str()) != 0) FailChild("enter " + request.cwd);
    for (const auto& variable : request.environment) {
      setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }
    // Ignored signals stay ignored across exec, so the parent's SIGPIPE setting would reach the
    // program. The request's own list comes after the defaults and therefore wins.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
    for (int sig : request.ignoredSignals) signal(sig, SIG_IGN);
    if (request.fileSizeLimit > 0) {
      rlimit limit{request.fileSizeLimit, request.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) FailChild("limit the file size");
    }
    if (request.addressSpaceLimit > 0) {
      rlimit limit{request.addressSpaceLimit, request.addressSpaceLimit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) FailChild("limit the address space");
    }
    // Comes last before exec, so the folder is entered and the limits are set with the caller's
    // rights, while the program itself is opened as the unprivileged user.
    if (request.unprivileged && !BecomeUnprivileged()) FailChild("become user nobody");
    execv(program.c_str(), argv.data());
    FailChild("run " + program);
  }
  // The parent must drop its write ends, or the reads below would never see the end of the output.
  close(inPipe[0]);
  close(outPipe[1]);
  if (request.separateErrors) close(errPipe[1]);
  if (!request.input.empty()) {
    ssize_t written = write(inPipe[1], request.input.data(), request.input.size());
    (void)written;
  }
  int inFd = inPipe[1];
  // Closing gives the program end of input at once. For a run to be signalled the pipe stays open,
  // so that a program waiting for input is still there when the signal comes.
  if (!request.signal) {
    close(inFd);
    inFd = -1;
  }

  RunResult result;
  bool signalled = false;
  int seen = 0;          // times signalWhen showed before seenFrom
  size_t seenFrom = 0;   // where the next occurrence may start
  auto deadline = std::chrono::steady_clock::now() + request.timeout;
  char buffer[65536];
  // Standard output (and error, when it has its own pipe) until both end.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open = request.separateErrors ? 2 : 1;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()).count();
    // A run out of time is killed and then reaped as usual, so it returns exit code 137 with the
    // output read so far.
    if (left <= 0) { kill(pid, SIGKILL); break; }
    int ready = poll(fds, request.separateErrors ? 2 : 1,
                     static_cast<int>(std::min<long long>(left, 200)));
    // Nothing ready, or poll interrupted: go round again, which also checks the deadline at least
    // every 200 ms.
    if (ready <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
      // A pipe ends when every process holding its write end has closed it. Setting fd to -1 makes
      // poll pass over the entry from then on.
      if (n <= 0) {
        fds[k].fd = -1;
        --open;
        continue;
      }
      into[k]->append(buffer, static_cast<size_t>(n));
    }
    // signalWhen is looked for on standard output (with standard error, when
    // both share the pipe).
    if (request.signal && !signalled) {
      // Counts each occurrence once, even when split between reads. With signalWhen "ab" and
      // output "xxa", starts 0 and 1 are done and seenFrom is 2; after a further "b" the search
      // resumes at 2 and finds it.
      const size_t start = seenFrom;
      seenFrom = result.out.size() >= request.signalWhen.size()
                     ? result.out.size() - request.signalWhen.size() + 1
                     : 0;
      for (size_t at = result.out.find(request.signalWhen, start);
           at != std::string::npos && at < seenFrom;
           at = result.out.find(request.signalWhen, at + 1)) {
        ++seen;
      }
      if (seen >= request.signalCount) {
        if (request.signalDelay.count() > 0) usleep(static_cast<useconds_t>(request.signalDelay.count()));
        kill(pid, request.signal);
        signalled = true;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(outPipe[0]);
  if (request.separateErrors) close(errPipe[0]);
  int status = 0;
  // Also needed after a kill, as the child would otherwise remain as a zombie.
  waitpid(pid, &status, 0);
  result.exitCode = DecodeStatus(status);
  return result;
}

namespace {

// Leaves program empty, which makes RunProcess choose KaltexBinary().
RunRequest KaltexRequest(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& input) {
  RunRequest request;
  request.args = args;
  request.cwd = cwd;
  request.input = input;
  return request;
}

}  // namespace

// Standard error shares the output pipe here, so result.out holds both in the order they were
// written and result.err stays empty.
RunResult RunKaltex(const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& input, std::chrono::milliseconds timeout) {
  RunRequest request = KaltexRequest(args, cwd, input);
  request.timeout = timeout;
  return RunProcess(request);
}

RunResult RunKaltexSplit(const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& input) {
  RunRequest request = KaltexRequest(args, cwd, input);
  request.separateErrors = true;
  return RunProcess(request);
}

namespace {

// Whether folder is the mount point of a devpts file system: 1 yes, 0 no,
// -1 cannot tell (the mount table cannot be read, as when no descriptor is
// free).  Plain read() and string work: this runs where streams may fail.
int DevptsMountedAt(const std::string& folder) {
  const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  std::string table;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) table.append(buffer, size_t(n));
  close(fd);
  // Each line: id parent major:minor root mount-point options [optional...] - type source ...
  size_t start = 0;
  while (start < table.size()) {
    size_t end = table.find('\n', start);
    if (end == std::string::npos) end = table.size();
    std::vector<std::string> fields;
    size_t at = start;
    while (at < end) {
      size_t space = table.find(' ', at);
      if (space == std::string::npos || space > end) space = end;
      fields.push_back(table.substr(at, space - at));
      at = space + 1;
    }
    start = end + 1;
    // Field 4 is the mount point and must equal folder exactly, so a trailing slash would not
    // match.
    if (fields.size() < 5 || fields[4] != folder) continue;
    // The number of optional fields varies, so the type is found after the lone "-". In "25 30
    // 0:23 / /dev/pts rw shared:3 - devpts devpts rw" that is field 7, and the type is field 8.
    for (size_t k = 5; k + 1 < fields.size(); ++k) {
      if (fields[k] == "-" && fields[k + 1] == "devpts") return 1;
    }
  }
  return 0;
}

}  // namespace

// Takes the error number as an argument because the checks made here may change errno. The hint
// about mounting is given only for a definite 0; a mount table that could not be read adds
// nothing.
std::string PtyFailureReason(int error, const std::string& ptmx, const std::string& ptsFolder) {
  std::string reason = std::string("cannot open a pseudo-terminal: ") + std::strerror(error);
  if (!PathExists(ptmx)) reason += "; " + ptmx + " is missing";
  if (DevptsMountedAt(ptsFolder) == 0) {
    reason += "; " + ptsFolder + " is not mounted (mount -t devpts devpts " + ptsFolder + ")";
  }
  return reason;
}

PtySession::PtySession(const std::vector<std::string>& args, const std::string& cwd, int columns,
                       int rows, const std::string& locale, const std::string& program) {
  Start(args, cwd, columns, rows, locale, program, {});
}

PtySession::PtySession(const std::vector<std::string>& args, const std::string& cwd,
                       const std::vector<std::pair<std::string, std::string>>& environment,
                       int columns, int rows) {
  Start(args, cwd, columns, rows, "C.UTF-8", "", environment);
}

void PtySession::Start(const std::vector<std::string>& args, const std::string& cwd, int columns,
                       int rows, const std::string& locale, const std::string& program,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
  std::string binary = program.empty() ? KaltexBinary() : program;
  std::vector<char*> argv = ArgVector(binary, args);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // The child gets the terminal as its controlling terminal and as all three standard streams, so
  // output_ mixes standard output and standard error.
  pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid < 0) {
    // Saved at once, before another call can overwrite errno.
    const int error = errno;
    master_ = -1;
    throw std::runtime_error(PtyFailureReason(error));
  }
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) FailChild("enter " + cwd);
    setenv("TERM", "xterm", 1);
    setenv("LANG", locale.c_str(), 1);
    setenv("LC_ALL", locale.c_str(), 1);
    // Applied after TERM, LANG and LC_ALL, so a test can override those too.
    for (const auto& variable : environment) {
      setenv(variable.first.c_str(), variable.second.c_str(), 1);
    }
    execv(binary.c_str(), argv.data());
    FailChild("run " + binary);
  }
  pid_ = pid;
}

PtySession::~PtySession() {
  // Once WaitExit has reaped the child, its process id may belong to another process, so it must
  // not be signalled again.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtySession::Send(const std::string& keys) {
  ssize_t written = write(master_, keys.data(), keys.size());
  (void)written;
}

// Waits up to timeoutMs for output and appends one read of at most 4096 bytes. The callers loop
// over it and keep their own deadlines.
void PtySession::ReadSome(int timeoutMs) {
  pollfd pfd{master_, POLLIN, 0};
  if (poll(&pfd, 1, timeoutMs) > 0) {
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    // On Linux the master reports EIO once no process has the terminal open, and poll then returns
    // at once. The sleep keeps the callers' loops from spinning.
    if (n > 0) output_.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EIO) usleep(static_cast<useconds_t>(timeoutMs) * 1000);
  }
}

// Searches all output since the start, so text that has appeared before is found immediately,
// without waiting for a new occurrence.
bool PtySession::WaitFor(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output_.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ReadSome(50);
  }
  return true;
}

void PtySession::Drain(std::chrono::milliseconds time) {
  auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) ReadSome(20);
}

// Types Ctrl-C instead of calling kill: the terminal turns it into SIGINT for the foreground
// group, or passes it on as a plain byte if the program has switched signal keys off.
void PtySession::Interrupt() { Send(std::string(1, '\x03')); }

// Returns -1 when time runs out and leaves the child running. After a successful wait, later calls
// return the stored exit code.
int PtySession::WaitExit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!exited_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      exitCode_ = DecodeStatus(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    // Reading while waiting keeps the terminal's buffer from filling up, which would block the
    // child in a write and stop it from ending.
    ReadSome(20);
  }
  // Picks up what the child wrote just before it ended.
  Drain(std::chrono::milliseconds(50));
  return exitCode_;
}

// On Linux, asking the master gives the settings the program has made on its side of the terminal.
bool PtySession::TerminalEchoOn() const {
  termios mode{};
  tcgetattr(master_, &mode);
  return (mode.c_lflag & ECHO) != 0;
}

bool PtySession::TerminalCanonicalOn() const {
  termios mode{};
  tcgetattr(master_, &mode);
  return (mode.c_lflag & ICANON) != 0;
}

bool RunningAsRoot() { return geteuid() == 0; }

// The user id that BecomeUnprivileged leads to: 65534 from root, otherwise the present one, which
// stays as it is.
unsigned UnprivilegedUid() { return RunningAsRoot() ? 65534u : unsigned(getuid()); }

unsigned UnprivilegedGid() { return RunningAsRoot() ? 65534u : unsigned(getgid()); }

bool BecomeUnprivileged() {
  if (!RunningAsRoot()) return true;
  // The order matters: after setuid the process no longer has the right to change its groups.
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// A prefix for shell commands, hence the space at its end; empty when there are no privileges to
// drop.
std::string UnprivilegedCommand() {
  return RunningAsRoot() ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so the text is closed, an escaped quote
  // added and the text reopened: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs through the shell and returns standard output alone. The exit status is dropped, and a
// command that cannot be started gives "".
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}
