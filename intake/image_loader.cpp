// Placeholder loader.
#include "intake/intake.h"

int LoadSourceImage(SourceImage& image, const std::string&) { FreeSourceImage(image); return 1; }
void FreeSourceImage(SourceImage& image) { image = SourceImage{}; }
std::string OutputNameFor(const std::string& entry) { return entry; }
bool IntakeEntry(const std::string&, SourceImage&, uint32_t, std::string&) { return false; }
