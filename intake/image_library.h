// The image library (FreeImage), loaded when the first image that needs it
// comes: its start costs more than converting a small image, and a run that
// reads only the formats decoded here (TGA, PCX, BMP) never pays it.
#pragma once
#include <FreeImage.h>

#include <string>

namespace kaltex {

// The library's functions this module calls, by their names without the
// "FreeImage_" in front.
#define KALTEX_IMAGE_LIBRARY_FUNCTIONS(F)                                               \
  F(AcquireMemory) F(Allocate) F(CloseMemory) F(ConvertLine24To32) F(ConvertTo32Bits) \
  F(ConvertToRawBits) F(FIFSupportsNoPixels) F(GetBPP) F(GetBlueMask) F(GetGreenMask)  \
  F(GetHeight) F(GetImageType) F(GetPitch) F(GetRedMask) F(GetScanLine) F(GetWidth)    \
  F(HasPixels) F(LoadFromMemory) F(OpenMemory) F(SaveToMemory) F(SeekMemory)           \
  F(SetOutputMessage) F(Unload)

struct ImageLibrary {
#define KALTEX_IMAGE_LIBRARY_MEMBER(name) decltype(&::FreeImage_##name) name = nullptr;
  KALTEX_IMAGE_LIBRARY_FUNCTIONS(KALTEX_IMAGE_LIBRARY_MEMBER)
#undef KALTEX_IMAGE_LIBRARY_MEMBER
};

// The library, loaded on the first call (a thread that calls meanwhile waits
// for that load); its messages are silenced (the program says ": unable to
// read!" itself).  Null when it cannot be loaded; why then says so.
const ImageLibrary* LoadImageLibrary(std::string& why);

}  // namespace kaltex
