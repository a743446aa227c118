// One run from start to end: banner, command line, job, conversion, report.
#include <cmath>
#include <string>

#include "driver/driver.h"

namespace kaltex {
namespace {

constexpr const char* BANNER_TITLE = "Kaltex Texture Converter    Version ";
constexpr const char* BANNER_CREDIT = "by the kaltex authors";
constexpr const char* BANNER_TAGLINE = "Quake II wall textures from ordinary images";
constexpr const char* BANNER_LAYOUT =
    "One hundred bucks to whoever recognize the layout I'm shamelessly ripping off.";

std::string Indent(int count) { return std::string(count > 0 ? count : 0, ' '); }

}  // namespace

void Reporter::Line(const std::string& text) {
  if (!quiet_) PrintLine(Stream::Output, text);
}

void Reporter::Problem(const std::string& text) { PrintLine(Stream::Error, text); }

void Reporter::Show(const Status& status) {
  if (!status.message.empty()) Problem(status.message);
}

namespace {

constexpr int EXIT_PALETTE_MISSING = 1;
constexpr int EXIT_NO_HANDLE = 2;
constexpr int EXIT_PALETTE_OR_TABLE = 3;
constexpr int EXIT_NOT_A_PALETTE = 4;
constexpr int EXIT_NO_IMAGE = 5;
constexpr int EXIT_WRITE_FAILED = 6;
constexpr int EXIT_NOT_CONVERTED = 7;

bool IsWriteReason(Reason reason) {
  return reason == Reason::Folder || reason == Reason::NotRegular ||
         reason == Reason::NotWritable || reason == Reason::WriteFailed;
}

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
    case Step::Image: return IsWriteReason(reason) ? EXIT_WRITE_FAILED : EXIT_NOT_CONVERTED;
    // A sidecar that cannot be read (even a folder at its name) is a texture
    // not converted, not one that could not be written.
    case Step::Sidecar: return EXIT_NOT_CONVERTED;
    case Step::Run: return EXIT_NO_MEMORY;
  }
  return EXIT_NOT_CONVERTED;
}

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
    exitCode_ = code;
  }
}

void Reporter::Result(const std::string& text) { PrintLine(Stream::Output, text); }

int Reporter::ExitCode() const {
  if (writeFailed_) return EXIT_WRITE_FAILED;
  if (notConverted_) return EXIT_NOT_CONVERTED;
  return exitCode_;
}

void PrintBanner() {
  int width = ConsoleWidth();
  int half = width / 2;
  PrintRule(width, false);
  PrintLine(Indent(half - 26) + BANNER_TITLE + VERSION + "    " + BANNER_CREDIT);
  PrintLine(Indent(half - 23) + BANNER_TAGLINE);
  PrintLine(Indent(half - 39) + BANNER_LAYOUT);
  PrintRule(width, true);
}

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

int RunProgram(const std::vector<std::string>& args) {
  const OptionTable table = DefaultOptionTable();
  ParsedCommandLine parsed = ParseCommandLine(table, args);
  if (parsed.showVersion) {
    PrintLine(std::string("kaltex ") + VERSION);
    return 0;
  }
  if (!parsed.options.quiet) PrintBanner();
  ShowParseMessages(table, parsed);
  if (parsed.showSheet) {
    ShowUsageSheet(table);
    return 0;
  }
  if (!parsed.run) return parsed.exitCode;

  Reporter reporter(parsed.options.quiet);
  // -Update writes every texture that is not up to date without asking, and
  // rebuilds a table that does not fit the palette likewise.
  OverwritePolicy policy(parsed.options.replace || UpdatesOnly(parsed.options),
                         parsed.options.skip);
  const double start = MonotonicSeconds();
  Job job;
  if (!PrepareJob(parsed.options, policy, reporter, job)) return reporter.ExitCode();
  if (job.options.exportPng) {
    Export(job, reporter);
  } else {
    Convert(job, policy, reporter);
  }
  reporter.Result((job.options.exportPng ? "Exported " : "Converted ") +
                std::to_string(reporter.Written()) + " file(s) in " +
                FormatElapsedTime(MonotonicSeconds() - start) +
                (reporter.UpToDate() > 0 ? ", " + std::to_string(reporter.UpToDate()) + " up to date"
                                         : std::string()));
  return reporter.ExitCode();
}

}  // namespace kaltex
