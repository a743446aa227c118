// Placeholder map reader.
#include "sources/sources.h"

int LoadBsp(BspFile& bsp, const std::string&) { FreeBsp(bsp); return BSP_NO_PATH; }
void FreeBsp(BspFile& bsp) { bsp = BspFile{}; }
void ListBspTextures(const BspFile&, ImageList&, const std::string&, uint32_t& flags) { flags |= 32; }
