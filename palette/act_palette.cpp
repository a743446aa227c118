// Placeholder palette.
#include "palette/palette.h"

int LoadPalette(Palette& palette, const std::string&) { FreePalette(palette); return 1; }
void FreePalette(Palette& palette) { palette = Palette{}; }
