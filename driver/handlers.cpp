// The eleven registered options and the five handlers that store their
// values in the run settings.
#include <algorithm>

#include "driver/options.h"
#include "driver/settings.h"
#include "platform/console.h"
#include "sources/sources.h"

namespace {

// True when the last four characters of text, lower-cased, are extension.
bool EndsWithExtension(const std::string& text, const std::string& extension) {
  // The size test must come first: the subtraction is unsigned and would wrap for a shorter text.
  // Only text is lower-cased, so callers pass extension in lower case.
  return text.size() >= extension.size() &&
         LowerCase(text.substr(text.size() - extension.size())) == extension;
}

std::string WithExtension(const std::string& text, const std::string& extension) {
  // "Q2.DAT" stays as typed, "q2" becomes "q2.dat", and an empty text becomes just ".dat".
  return EndsWithExtension(text, extension) ? text : text + extension;
}

std::string FirstValue(const OptionValues& values) {
  // The value is read from index 1, and a missing one becomes an empty string instead of an
  // out-of-range read.
  return values.size() > 1 ? values[1] : std::string();
}

}  // namespace

// Rows that pass &OptionFlags carry their FLAG_ bit as decimal text, "64" for FLAG_SKIP, so the
// two must change together.
void RegisterDefaultOptions() {
  RegisterOption("-Help", nullptr, nullptr, "0", "Show usage sheet");
  RegisterOption("-Replace", &OptionFlags, nullptr, "1", "Always overwrite existing files");
  RegisterOption("-SKip", &OptionFlags, nullptr, "64", "Never overwrite existing files");
  RegisterOption("-SubFolders", &OptionFlags, nullptr, "2", "Also parse sub folders");
  RegisterOption("-NoCheck", &OptionFlags, nullptr, "4", "Do not check texture dimensions");
  RegisterOption("-Set16", &OptionFlags, nullptr, "16", "Use 16-bit conversion instead of 24");
  RegisterOption("-SetAlpha", nullptr, OnSetAlpha, "VAL:Threshold", "Alpha transparency threshold");
  RegisterOption("-LookUp", nullptr, OnLookUp, "DAT:File", "Color conversion table");
  RegisterOption("-PALette", nullptr, OnPalette, "PAL:File", ".ACT palette file (required)");
  RegisterOption("-Folder", nullptr, OnFolder, "DIR:Path", "Source directory");
  RegisterOption("-Source", nullptr, OnSource, "BSP:File", "Source .BSP");
}

void OnSetAlpha(const OptionValues& values) {
  int64_t threshold = RoundHalfEven(ReadNumber(FirstValue(values)));
  // Clamped while still signed: -5 becomes 0 instead of wrapping to a huge unsigned value, and 300
  // becomes 256.
  AlphaThreshold = static_cast<uint32_t>(std::clamp<int64_t>(threshold, 0, 256));
}

void OnLookUp(const OptionValues& values) {
  LookupPath = WithExtension(FirstValue(values), ".dat");
}

void OnPalette(const OptionValues& values) {
  PalettePath = WithExtension(FirstValue(values), ".act");
}

void OnFolder(const OptionValues& values) {
  SourceFolder = NormalizePath(FirstValue(values));
}

void OnSource(const OptionValues& values) {
  std::string path = FirstValue(values);
  if (!EndsWithExtension(path, ".bsp")) {
    // "base1.map" becomes "base1.bsp". The size test keeps the unsigned subtraction from wrapping
    // on a path under four characters.
    path = path.substr(0, path.size() > 4 ? path.size() - 4 : 0) + ".bsp";
    PrintLine("Forcing BSP filename.");
  }
  BspPath = path;
}
