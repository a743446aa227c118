/*
 * Holds the run's program-wide settings and puts them back to their starting values. Each initial
 * value here is repeated in ResetRunSettings, so change both together.
 */
#include "driver/settings.h"

uint32_t OptionFlags = 0;
int32_t RunStatus = 0;
uint32_t AlphaThreshold = 0;
std::string BspPath;
std::string SourceFolder;
std::string PalettePath;
std::string LookupPath;
std::string ImageExtensions = DEFAULT_IMAGE_EXTENSIONS;
std::string UsageHint = DEFAULT_USAGE_HINT;

void ResetRunSettings() {
  OptionFlags = 0;
  RunStatus = 0;
  AlphaThreshold = 0;
  BspPath.clear();
  SourceFolder.clear();
  PalettePath.clear();
  LookupPath.clear();
  ImageExtensions = DEFAULT_IMAGE_EXTENSIONS;
  UsageHint = DEFAULT_USAGE_HINT;
}
