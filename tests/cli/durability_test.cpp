// Every file the program puts in place is on disk first, whatever way its
// writers flush it (one file at a time, or many at once with syncfs), read
// from the system calls of real runs under strace: each new file's name is
// renamed over its target only after a flush that began once its last
// write had ended and that returned without an error.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/harness.h"

namespace {

// One system call of the trace, once it has returned.
struct Call {
  std::string name;
  std::string args;  // as strace shows them, up to the closing parenthesis
  std::string result;
  size_t entered = 0;  // the trace's line numbers of its start and its end
  size_t returned = 0;
};

// The calls of a `strace -f` trace in the order they returned, a call cut
// in two ("<unfinished ...>" and "<... name resumed>") joined again.
std::vector<Call> Calls(const std::string& trace) {
  std::vector<Call> calls;
  std::map<std::string, Call> pending;  // by thread
  std::stringstream lines(trace);
  std::string line;
  for (size_t number = 0; std::getline(lines, line); ++number) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string thread = line.substr(0, space);
    // strace pads the thread's number with spaces.
    const size_t begins = line.find_first_not_of(' ', space);
    if (begins == std::string::npos) continue;
    std::string rest = line.substr(begins);
    const size_t unfinished = rest.find(" <unfinished ...>");
    if (unfinished != std::string::npos) {
      const size_t open = rest.find('(');
      Call started{rest.substr(0, open), rest.substr(open + 1, unfinished - open - 1), "", number, 0};
      // A descriptor is free for another file once its close has begun.
      if (started.name == "close") {
        started.result = "0";
        started.returned = number;
        calls.push_back(started);
        started.name = "close resumed";
      }
      pending[thread] = started;
      continue;
    }
    Call call;
    if (rest.compare(0, 5, "<... ") == 0) {
      auto it = pending.find(thread);
      if (it == pending.end()) continue;
      call = it->second;
      pending.erase(it);
      const size_t resumed = rest.find("resumed>");
      const size_t equals = rest.rfind(" = ");
      const size_t close = equals == std::string::npos ? equals : rest.rfind(')', equals);
      if (resumed == std::string::npos || close == std::string::npos || close < resumed) continue;
      call.args += rest.substr(resumed + 8, close - resumed - 8);
      call.result = rest.substr(equals + 3);
    } else {
      // "name(args) = result", spaces before the "=" as strace lines it up.
      const size_t open = rest.find('('), equals = rest.rfind(" = ");
      const size_t close = equals == std::string::npos ? equals : rest.rfind(')', equals);
      if (open == std::string::npos || close == std::string::npos || close < open) continue;
      call = Call{rest.substr(0, open), rest.substr(open + 1, close - open - 1), rest.substr(equals + 3),
                  number, 0};
    }
    call.returned = number;
    calls.push_back(call);
  }
  return calls;
}

std::string FirstQuoted(const std::string& text, size_t from = 0) {
  const size_t open = text.find('"', from);
  return open == std::string::npos ? "" : text.substr(open + 1, text.find('"', open + 1) - open - 1);
}

bool Succeeded(const Call& call) { return call.result.compare(0, 1, "0") == 0; }

// The temporary files renamed into place without a flush between their
// last write and the rename; how many were renamed is put in renamed.
std::vector<std::string> RenamedUnflushed(const std::string& trace, size_t& renamed) {
  std::map<int, std::string> open;             // descriptor -> temporary file
  std::map<std::string, size_t> lastWrite;     // line its last write returned
  std::map<std::string, size_t> flushedAfter;  // line a flush that covers it returned
  std::vector<std::string> unflushed;
  renamed = 0;
  const auto flushes = [&](const std::string& path, const Call& flush) {
    if (!Succeeded(flush)) return;
    const auto written = lastWrite.find(path);
    if (written == lastWrite.end() || flush.entered > written->second) flushedAfter[path] = flush.returned;
  };
  for (const Call& call : Calls(trace)) {
    if (call.name == "openat") {
      const std::string path = FirstQuoted(call.args);
      if (path.find(".kaltex-") != std::string::npos && call.result[0] != '-') {
        open[std::stoi(call.result)] = path;
      }
    } else if (call.name == "write" || call.name == "fsync" || call.name == "fdatasync" ||
               call.name == "close") {
      const auto it = open.find(std::stoi(call.args));
      if (it == open.end()) continue;
      if (call.name == "write") {
        lastWrite[it->second] = call.returned;
        flushedAfter.erase(it->second);
      } else if (call.name == "close") {
        open.erase(it);
      } else {
        flushes(it->second, call);
      }
    } else if (call.name == "syncfs") {
      // Every file of the (one) file system the run writes to.
      for (const auto& written : lastWrite) flushes(written.first, call);
    } else if (call.name == "rename" || call.name == "renameat2" || call.name == "link") {
      const std::string from = FirstQuoted(call.args);
      if (from.find(".kaltex-") == std::string::npos || !Succeeded(call)) continue;
      ++renamed;
      const auto flushed = flushedAfter.find(from);
      if (flushed == flushedAfter.end() || flushed->second > call.entered) unflushed.push_back(from);
    }
  }
  return unflushed;
}

TEST(Durability, EveryFileIsOnDiskBeforeItIsPutInPlace) {
  if (RunCommand("command -v strace").find("strace") == std::string::npos) {
    GTEST_SKIP() << "strace is not installed";
  }
  TempDir dir;
  dir.Write("pal.act", support::DistinctAct());
  for (int i = 0; i < 60; ++i) {
    dir.Write("art/e" + std::to_string(i % 3) + "/" + support::Numbered("w", i) + ".tga",
              support::Tga(32, 32, [i](int x, int y) { return support::Rgb(uint32_t(x * i) & 255, uint32_t(y), 9); }));
  }
  const struct {
    const char* name;
    std::string options;
    size_t files;  // put in place
  } cases[] = {
      {"textures, many writers", "-F art -SF -O game -R", 60},
      {"textures with their pictures", "-F art -SF -O game -R -TC", 120},
      {"one at a time", "-F art -SF -O game -R -J 1", 60},
      {"an export", "-F game -SF -EX -O edit", 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string trace = dir / "trace.txt";
    const std::string out = RunCommand(
        "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" + trace +
        "' -e trace=openat,write,fsync,fdatasync,syncfs,close,rename,renameat2,link '" + KaltexBinary() +
        "' -PAL pal.act " + c.options + " </dev/null 2>&1; echo \"EXIT=$?\"");
    ASSERT_NE(out.find("EXIT=0"), std::string::npos) << out;
    size_t renamed = 0;
    const std::vector<std::string> unflushed = RenamedUnflushed(ReadFileBytes(trace), renamed);
    EXPECT_EQ(renamed, c.files) << out;
    EXPECT_TRUE(unflushed.empty()) << unflushed.size() << " put in place unflushed, first " << unflushed[0];
  }
}

}  // namespace
