// Loading a picture from a file's bytes in memory: the path LoadSourceImage
// takes after reading the file, and the one the image fuzz target drives.
#pragma once
#include <cstddef>
#include <cstdint>

#include "intake/source_image.h"

// The format comes from the content: TGA, PCX and BMP go through our own
// decoders, PNG, JPEG and GIF through the image library.  0 = loaded, 1 = not
// loaded (the record is then empty): damaged, over the size ceiling of
// intake/decoders.h, another format, or out of memory.
int LoadSourceImageFromBytes(SourceImage& image, const uint8_t* data, size_t size);
