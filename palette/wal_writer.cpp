// Placeholder writer.
#include "palette/palette.h"

int WriteWalTexture(const SourceImage&, const std::string&, const Palette&, uint32_t) { return WAL_NOT_WRITTEN; }
