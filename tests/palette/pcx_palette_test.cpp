// The PCX palette read two ways: as -PALette x.pcx and as the colours of a
// PCX image.  For every file both readers take, the palette's colour i is
// the colour of the image's pixels of index i; a 256-colour file whose
// palette part is wrong is refused by both.
#include <gtest/gtest.h>

#include <string>

#include "intake/intake.h"
#include "palette/palette.h"
#include "support/fixtures.h"
#include "support/harness.h"
#include "support/images.h"

using namespace kaltex;

namespace {

// A 16 x 16 picture whose pixel (x, y) has index 16 * y + x: every index
// once, so the decoded picture shows the whole palette.
std::string EveryIndex() {
  return support::Pcx(16, 16, [](int x, int y) { return uint8_t(16 * y + x); });
}

struct PcxCase {
  const char* name;
  std::string bytes;
  bool palette;  // -PALette takes it
  bool image;    // the image reader takes it
};

std::string With(std::string bytes, size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

TEST(PcxPalette, ThePaletteAndTheImageReaderAgree) {
  const std::string good = EveryIndex();
  const size_t marker = good.size() - 769;
  const PcxCase cases[] = {
      {"a 256-colour picture", good, true, true},
      {"another palette marker", With(good, marker, 11), false, false},
      {"no room for the palette", good.substr(0, 128 + 768), false, false},
      {"another maker", With(good, 0, 9), false, false},
      // Pictures of other kinds take no colours from the end of the file: no
      // palette to -PALette, a picture all the same.
      {"4 bits a pixel", With(good, 3, 4), false, true},
      {"three planes", With(good, 65, 3), false, true},
      // Pixel data the header does not cover: the palette is all there is
      // to -PALette, the picture is damaged.
      {"pixels cut short", good.substr(0, 130) + good.substr(marker), true, false},
  };
  for (const PcxCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.Write("colormap.pcx", c.bytes);
    Palette palette;
    const Status loaded = LoadPalette(palette, path);
    EXPECT_EQ(loaded.ok(), c.palette) << loaded.message;
    if (!c.palette) {
      EXPECT_EQ(loaded.reason, Reason::NotPalette);
    }
    SourceImage image;
    const Status decoded = support::Load(image, path);
    EXPECT_EQ(decoded.ok(), c.image) << decoded.message;
    uint8_t rgb[768] = {};
    EXPECT_EQ(ReadPcxPalette(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), rgb),
              c.palette);
    if (!loaded.ok()) continue;
    ASSERT_EQ(palette.colors.size(), 256u);
    for (size_t i = 0; i < 256; ++i) {
      // The file's colour i is (i, 255 - i, i / 2).
      EXPECT_EQ(palette.colors[i], support::Rgb(uint32_t(i), uint32_t(255 - i), uint32_t(i / 2)))
          << "colour " << i;
      EXPECT_EQ(rgb[3 * i], uint8_t(i));
      if (decoded.ok()) {
        ASSERT_EQ(image.pixels.size(), 256u);
        EXPECT_EQ(image.pixels[i], palette.colors[i]) << "index " << i;
      }
    }
  }
}

// The palette reader looks at the header and the last bytes alone, as the
// palette loader reads them: the two ends handed over side by side give the
// same colours as the whole file.
TEST(PcxPalette, TheHeaderAndTheLastBytesAreAllItReads) {
  const std::string whole = support::Pcx(40, 30, [](int x, int y) { return uint8_t(x * y); });
  const std::string ends =
      whole.substr(0, PCX_HEADER_BYTES) + whole.substr(whole.size() - PCX_END_PALETTE_BYTES);
  uint8_t fromWhole[768] = {}, fromEnds[768] = {};
  ASSERT_TRUE(ReadPcxPalette(reinterpret_cast<const uint8_t*>(whole.data()), whole.size(), fromWhole));
  ASSERT_TRUE(ReadPcxPalette(reinterpret_cast<const uint8_t*>(ends.data()), ends.size(), fromEnds));
  EXPECT_EQ(std::string(fromWhole, fromWhole + 768), std::string(fromEnds, fromEnds + 768));
  EXPECT_EQ(std::string(fromWhole, fromWhole + 768), whole.substr(whole.size() - 768));
}

}  // namespace
