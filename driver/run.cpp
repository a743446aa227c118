#include "driver/run.h"

#include <cmath>
#include <string>

#include "driver/options.h"
#include "driver/settings.h"
#include "intake/intake.h"
#include "palette/palette.h"
#include "platform/console.h"
#include "sources/sources.h"

namespace {

constexpr const char* BANNER_TITLE = "Kaltex Texture Converter    Version 0.5b    ";
constexpr const char* BANNER_CREDIT = "by the kaltex authors";
constexpr const char* BANNER_TAGLINE = "Quake II wall textures from ordinary images";
constexpr const char* BANNER_LAYOUT =
    "One hundred bucks to whoever recognize the layout I'm shamelessly ripping off.";

std::string Indent(int count) { return std::string(count > 0 ? count : 0, ' '); }

const char* PaletteMessage(int status) {
  switch (status) {
    case 1: return "Palette file not found or unspecified";
    case 2: return "No handle available";
    case 3: return "I/O error";
    case 4: return "Specified palette is not an .ACT file";
  }
  return nullptr;
}

// Builds ImageList from the map when one is named, else from the folder.
void BuildImageList(ImageList& list) {
  if (!BspPath.empty()) {
    BspFile bsp;
    int status = LoadBsp(bsp, BspPath);
    if (status == 0) {
      ListBspTextures(bsp, list, SourceFolder, OptionFlags);
    } else {
      PrintLine("Couldn't load " + BspPath + " (error " + std::to_string(status) + ")");
    }
    FreeBsp(bsp);
  }
  if (!(OptionFlags & FLAG_BSPLIST)) {
    if (OptionFlags & FLAG_SUBFOLDERS) {
      SearchSubFolders(list, SourceFolder, ImageExtensions);
    } else {
      ScanFolder(list, SourceFolder, ImageExtensions);
    }
  }
}

void ConvertEntry(const std::string& entry, SourceImage& image, const Palette& palette) {
  std::string outputName;
  if (IntakeEntry(entry, image, OptionFlags, outputName) &&
      ConfirmOverwrite(outputName, OptionFlags, FLAG_REPLACE, FLAG_SKIP)) {
    if (WriteWalTexture(image, outputName, palette, AlphaThreshold) == WAL_WRITE_FAILED &&
        RunStatus == 0) {
      RunStatus = 6;
    }
  }
  FreeSourceImage(image);
}

}  // namespace

void PrintBanner() {
  int width = ConsoleWidth();
  int half = width / 2;
  PrintRule(width, false);
  PrintLine(Indent(half - 26) + BANNER_TITLE + BANNER_CREDIT);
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

int32_t RunProgram() {
  ImageList list(1);
  Palette palette;
  SourceImage image;

  ResetRunSettings();
  RegisterDefaultOptions();
  PrintBanner();

  if (ParseCommandLine() == 0) {
    if (SourceFolder.empty()) SourceFolder = "./";
    RunStatus = LoadPalette(palette, PalettePath);
    if (const char* message = PaletteMessage(RunStatus)) {
      PrintLine(message);
    } else {
      double start = Clock();
      if (!LookupPath.empty()) {
        RunStatus = PrepareConversionTable(
            palette, LookupPath, (OptionFlags & FLAG_SET16) != 0,
            [](const std::string& path) {
              return ConfirmOverwrite(path, OptionFlags, FLAG_REPLACE, FLAG_SKIP);
            });
      }
      BuildImageList(list);
      size_t count = list.empty() ? 0 : list.size() - 1;
      if (count == 0) {
        PrintLine("No image found");
        RunStatus = 5;
      } else {
        for (size_t i = 1; i <= count; ++i) ConvertEntry(list[i], image, palette);
        PrintLine("Converted " + std::to_string(count) + " file(s) in " +
                  FormatElapsedTime(Clock() - start));
      }
    }
  }

  list.clear();
  SourceFolder.clear();
  BspPath.clear();
  ImageExtensions.clear();
  PalettePath.clear();
  FreeSourceImage(image);
  FreePalette(palette);
  return RunStatus;
}
