// Placeholder conversion table.
#include "palette/palette.h"

int PrepareConversionTable(Palette&, const std::string&, bool, const ConfirmReplace&) { return 1; }
uint8_t NearestColorIndex(const Palette&, uint32_t, uint32_t, uint32_t) { return 0; }
