// Where a run's lines go and what decides its exit code (driver-internal).
#pragma once
#include <cstddef>
#include <string>

#include "pipeline/pipeline.h"
#include "platform/platform.h"

namespace kaltex {

// The steps of a run whose failures count for the exit code.
enum class Step {
  Palette,  // loading the palette: the run ends
  Table,    // loading, building or storing the -LookUp table: the run goes on
  Listing,  // listing the images: none found ends the run
  Map,      // loading the map: the run ends
  Image,    // one listed image: reading, checking or writing its texture
  Sidecar,  // reading the .wal_json of one image: its texture is not written
  Run,      // the run as a whole (memory ran out where it cannot go on)
  Usage,    // what the command line asks cannot be done: the run ends
};

// The exit code of a failure of step for reason: the one table of them.
int ExitCodeFor(Step step, Reason reason);
// The exit code of a run that ran out of memory where it could not go on.
constexpr int EXIT_NO_MEMORY = 8;

// The first that applies: 6 when a texture could not be written, 7 when a
// listed image was not converted (or the map could not be loaded), then the status of the palette, the table or the image
// list, else 0.  A file kept by the user's No or by -SKip is not a failure.
class Reporter {
 public:
  explicit Reporter(bool quiet = false) : quiet_(quiet) {}
  // A line of progress: standard output, not shown with -Quiet.
  void Line(const std::string& text);
  // A line that reports a problem (something failed or was not used):
  // standard error, always shown.
  void Problem(const std::string& text);
  // Shows the message of a step that did not succeed (when it has one), as
  // a problem.
  void Show(const Status& status);
  // Shows the message of a failed step and counts it for the exit code.
  void Fail(Step step, const Status& status);
  // Counts a failure whose message was shown elsewhere.
  void Count(Step step, Reason reason);
  // The report line that ends a run: standard output, always shown.
  void Result(const std::string& text);
  void TextureWritten() { ++written_; }
  // A texture left alone because it is up to date (-Update).
  void TextureUpToDate() { ++upToDate_; }
  int ExitCode() const;
  // The files written.
  size_t Written() const { return written_; }
  size_t UpToDate() const { return upToDate_; }

 private:
  bool quiet_ = false;
  int exitCode_ = 0;
  bool writeFailed_ = false;
  bool notConverted_ = false;
  size_t written_ = 0;
  size_t upToDate_ = 0;
};

// The elapsed time of the report line: "1h 2m 3s", "0s".
std::string FormatElapsedTime(double seconds);

// The turns' lines of an ordered output and their stored textures, as the
// reporter counts them: a texture written, or a failure of its image.
class ReportedTurns final : public TurnReport {
 public:
  explicit ReportedTurns(Reporter& reporter) : reporter_(reporter) {}
  void Line(const std::string& text) override { reporter_.Line(text); }
  void Problem(const std::string& text) override { reporter_.Problem(text); }
  void Stored(const Status& result) override {
    if (result.ok()) {
      reporter_.TextureWritten();
    } else {
      reporter_.Fail(Step::Image, result);
    }
  }

 private:
  Reporter& reporter_;
};

}  // namespace kaltex
