// The image library (FreeImage), loaded when the first image that needs it
// comes, or earlier on a thread of its own (StartLoadingImageLibrary): the
// program does not wait for its start, which is most of what a small run
// costs, before it has something to decode.
#pragma once
#include <FreeImage.h>

#include <string>

namespace kaltex {

// The library's functions this module calls, by their names without the
// "FreeImage_" in front.
struct ImageLibrary {
#define KALTEX_IMAGE_LIBRARY_FUNCTIONS(F)                                                   \
  F(AcquireMemory) F(Allocate) F(CloseMemory) F(ConvertLine24To32) F(ConvertTo32Bits)     \
  F(ConvertToRawBits) F(FIFSupportsNoPixels) F(GetBPP) F(GetBlueMask) F(GetGreenMask)      \
  F(GetHeight) F(GetImageType) F(GetPitch) F(GetRedMask) F(GetScanLine) F(GetWidth)        \
  F(HasPixels) F(LoadFromMemory) F(OpenMemory) F(SaveToMemory) F(SeekMemory)               \
  F(SetOutputMessage) F(Unload)
#define KALTEX_IMAGE_LIBRARY_MEMBER(name) decltype(&::FreeImage_##name) name = nullptr;
  KALTEX_IMAGE_LIBRARY_FUNCTIONS(KALTEX_IMAGE_LIBRARY_MEMBER)
#undef KALTEX_IMAGE_LIBRARY_MEMBER
};

// The library, loaded now when no load was begun, else once the load begun
// ends; its messages are silenced (the program says ": unable to read!"
// itself).  Null when it cannot be loaded, why then says so.  Any thread.
const ImageLibrary* LoadImageLibrary(std::string& why);

}  // namespace kaltex
