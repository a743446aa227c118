// Run settings: program-wide values set by the option handlers and read by
// the run sequence.  An empty string means the setting was not given.
#pragma once
#include <cstdint>
#include <string>

#include "driver/flags.h"

extern uint32_t OptionFlags;
extern int32_t RunStatus;
extern uint32_t AlphaThreshold;
extern std::string BspPath;
extern std::string SourceFolder;
extern std::string PalettePath;
extern std::string LookupPath;
extern std::string ImageExtensions;
extern std::string UsageHint;

constexpr const char* DEFAULT_IMAGE_EXTENSIONS = "*tga*bmp*gif*pcx*png*jpg*jpeg*";
constexpr const char* DEFAULT_USAGE_HINT = "For more information, please see the readme file.";

void ResetRunSettings();
