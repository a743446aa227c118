// The reporter and the one table of exit codes.
#include <cmath>
#include <cstdint>
#include <string>

#include "options.h"
#include "report.h"

namespace kaltex {
namespace {

// Turns the outcome of each step into lines on the two output streams and into a single exit code
// for the run. A failure passes through ExitCodeFor, which maps its step and reason to a code, and
// Count remembers that code until ExitCode is asked for the final one. Elapsed times are formatted
// here too.
constexpr int EXIT_PALETTE_MISSING = 1;
constexpr int EXIT_NO_HANDLE = 2;
constexpr int EXIT_PALETTE_OR_TABLE = 3;
constexpr int EXIT_NOT_A_PALETTE = 4;
constexpr int EXIT_NO_IMAGE = 5;
constexpr int EXIT_WRITE_FAILED = 6;
constexpr int EXIT_NOT_CONVERTED = 7;

}  // namespace

int ExitCodeFor(Step step, Reason reason) {
  if (reason == Reason::Ok) return 0;
  switch (step) {
    case Step::Palette:
      switch (reason) {
        case Reason::NoPalette:
        case Reason::NotFound: return EXIT_PALETTE_MISSING;
        case Reason::NoHandle: return EXIT_NO_HANDLE;
        case Reason::NotPalette: return EXIT_NOT_A_PALETTE;
        default: return EXIT_PALETTE_OR_TABLE;
      }
    case Step::Table: return EXIT_PALETTE_OR_TABLE;
    case Step::Listing: return EXIT_NO_IMAGE;
    case Step::Map: return EXIT_NOT_CONVERTED;
    case Step::Image: return IsWriteFailure(reason) ? EXIT_WRITE_FAILED : EXIT_NOT_CONVERTED;
    // A sidecar that cannot be read (even a folder at its name) is a texture
    // not converted, not one that could not be written.
    case Step::Sidecar: return EXIT_NOT_CONVERTED;
    case Step::Run: return EXIT_NO_MEMORY;
    case Step::Usage: return EXIT_USAGE;
  }
  // Reached only by a value that names no step: each case above returns.
  return EXIT_NOT_CONVERTED;
}

void Reporter::Line(const std::string& text) {
  if (!quiet_) PrintLine(text, Stream::Output);
}

void Reporter::Problem(const std::string& text) { PrintLine(text, Stream::Error); }

void Reporter::Show(const Status& status) {
  if (!status.message.empty()) Problem(status.message);
}

// A status without a message prints nothing but still counts towards the exit code.
void Reporter::Fail(Step step, const Status& status) {
  Show(status);
  Count(step, status.reason);
}

void Reporter::Count(Step step, Reason reason) {
  const int code = ExitCodeFor(step, reason);
  if (code == EXIT_WRITE_FAILED) {
    writeFailed_ = true;
  } else if (code == EXIT_NOT_CONVERTED) {
    notConverted_ = true;
  } else if (code != 0) {
    // The last such code replaces an earlier one, while the two flags above stay set once raised.
    exitCode_ = code;
  }
}

void Reporter::Result(const std::string& text) { PrintLine(text, Stream::Output); }

// Precedence, not order, decides: a write failure (6) outranks an unconverted image (7), and
// either hides a code kept in exitCode_.
int Reporter::ExitCode() const {
  if (writeFailed_) return EXIT_WRITE_FAILED;
  if (notConverted_) return EXIT_NOT_CONVERTED;
  return exitCode_;
}

// The sign is dropped, and units that are zero are left out except the seconds: 3605 gives "1h
// 5s", 86400 gives "1D 0s".
std::string FormatElapsedTime(double seconds) {
  // A count beyond 32 bits (or no number at all) is held at the nearest end.
  int64_t rounded = std::isnan(seconds) ? 0 : RoundHalfEven(std::fabs(seconds));
  uint32_t s = rounded >= 4294967295 ? 4294967295u : static_cast<uint32_t>(rounded);
  std::string text;
  if (s >= 86400) { text += std::to_string(s / 86400) + "D "; s %= 86400; }
  if (s >= 3600) { text += std::to_string(s / 3600) + "h "; s %= 3600; }
  if (s >= 60) { text += std::to_string(s / 60) + "m "; s %= 60; }
  return text + std::to_string(s) + "s";
}

}  // namespace kaltex
