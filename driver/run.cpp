// One run from start to end: banner, command line, job, conversion, report.
#include <string>

#include "driver/driver.h"
#include "job.h"

namespace kaltex {
namespace {

constexpr const char* BANNER_TITLE = "Kaltex Texture Converter    Version ";
constexpr const char* BANNER_CREDIT = "by the kaltex authors";
constexpr const char* BANNER_TAGLINE = "Quake II wall textures from ordinary images";
constexpr const char* BANNER_LAYOUT =
    "One hundred bucks to whoever recognize the layout I'm shamelessly ripping off.";

std::string Indent(int count) { return std::string(count > 0 ? count : 0, ' '); }

// A rule, the title with the version and the credit, the tagline, the
// layout's line and a rule, centred on the console's width.
void PrintBanner() {
  int width = ConsoleWidth();
  int half = width / 2;
  PrintRule(width, false);
  PrintLine(Indent(half - 26) + BANNER_TITLE + VERSION + "    " + BANNER_CREDIT);
  PrintLine(Indent(half - 23) + BANNER_TAGLINE);
  PrintLine(Indent(half - 39) + BANNER_LAYOUT);
  PrintRule(width, true);
}

}  // namespace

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
