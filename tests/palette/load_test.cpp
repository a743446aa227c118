// Loading .act palettes: statuses, byte order, attributes, emptying.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "palette/palette.h"
#include "support/fixtures.h"
#include "support/harness.h"

using namespace kaltex;

namespace {

// 768 bytes counting up from first in steps of 7.
std::string StepAct(unsigned char first = 0) {
  return support::ActBytes(support::Colors([first](uint32_t i) {
    // Each colour takes three steps of 7, so the next one starts 21 further on and the bytes run
    // on without a break; each is cut to 8 bits, so the count wraps past 255. With first = 3,
    // colour 0 is 3, 10, 17.
    const uint32_t v = first + i * 21;
    return support::Rgb(v & 255, (v + 7) & 255, (v + 14) & 255);
  }));
}

void ExpectEmpty(const Palette& palette) {
  EXPECT_EQ(palette.count, 0);
  EXPECT_TRUE(palette.colors.empty());
}

TEST(PaletteLoad, FailureStatuses) {
  TempDir dir;
  dir.Write("zero.act", "");
  dir.Write("long.act", std::string(769, 'x'));
  // The length 4 is given because the literal holds a zero byte, where a plain C string would end;
  // the file comes to 772 bytes.
  dir.Write("trailer.act", StepAct() + std::string("\x01\x00\xff\xff", 4));
  dir.MakeDir("folder.act");
  const struct {
    std::string path;
    Reason reason;
  } cases[] = {
      {"", Reason::NoPalette},
      {dir / "missing.act", Reason::NoPalette},
      {dir / "folder.act", Reason::NoPalette},
      {dir / "zero.act", Reason::NotPalette},
      {dir / "long.act", Reason::NotPalette},
      {dir / "trailer.act", Reason::NotPalette},
  };
  for (const auto& c : cases) {
    Palette palette;
    Status status = LoadPalette(palette, c.path);
    EXPECT_EQ(status.reason, c.reason) << c.path;
    EXPECT_FALSE(status.message.empty()) << c.path;
    ExpectEmpty(palette);
  }
}

TEST(PaletteLoad, ByteOrderAndAlpha) {
  TempDir dir;
  std::string bytes(768, '\0');
  bytes[0] = 16, bytes[1] = 32, bytes[2] = 48;
  // Colour i starts at byte 3 * i, so the last one fills bytes 765 to 767.
  bytes[765] = static_cast<char>(200), bytes[766] = 1, bytes[767] = static_cast<char>(255);
  Palette palette;
  ASSERT_TRUE(LoadPalette(palette, dir.Write("p.act", bytes)).ok());
  ASSERT_EQ(palette.count, 256);
  ASSERT_EQ(palette.colors.size(), 256u);
  // Red lands in bits 16 to 23 and blue in the lowest byte, under an alpha of 255: 16, 32, 48
  // gives 0x102030.
  EXPECT_EQ(palette.colors[0], 0xFF102030u);
  EXPECT_EQ(palette.colors[1], 0xFF000000u);
  EXPECT_EQ(palette.colors[255], 0xFFC801FFu);
  // Lookups after a load match the rule.
  const ColorMapping mapping = ChooseColorMapping(palette, MappingNeeds{});
  // Steps of 17 reach both ends, since 15 * 17 = 255.
  for (uint32_t c = 0; c < 256; c += 17) {
    EXPECT_EQ(mapping.Index(c, 255 - c, c), NearestColorByRule(palette, c, 255 - c, c));
  }
  EXPECT_EQ(mapping.Index(16, 32, 48), 0);
}

TEST(PaletteLoad, ReadOnlyAndHiddenFilesLoad) {
  TempDir dir;
  std::string readOnly = dir.Write("ro.act", StepAct(3));
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  std::string hidden = dir.Write(".hidden.act", StepAct(9));
  Palette palette;
  EXPECT_TRUE(LoadPalette(palette, readOnly).ok());
  EXPECT_EQ(palette.colors[0], 0xFF030A11u);
  // The record still holds the first file's colours, so the next check also shows that they were
  // replaced.
  EXPECT_TRUE(LoadPalette(palette, hidden).ok());
  EXPECT_EQ(palette.colors[0], 0xFF091017u);
}

TEST(PaletteLoad, ReloadAndFailureEmptyTheRecord) {
  TempDir dir;
  std::string good = dir.Write("a.act", StepAct());
  Palette palette;
  ASSERT_TRUE(LoadPalette(palette, good).ok());
  // Leftovers of the wrong size: a load that appended to the colours or kept the old count would
  // show below.
  palette.colors.assign(300, 7);
  palette.count = 300;
  ASSERT_TRUE(LoadPalette(palette, good).ok());
  EXPECT_EQ(palette.count, 256);
  EXPECT_EQ(palette.colors.size(), 256u);

  EXPECT_EQ(LoadPalette(palette, dir.Write("bad.act", "short")).reason, Reason::NotPalette);
  ExpectEmpty(palette);
}

// Opening fails for a file its reader may not read: the load runs in a
// child process that has become an unprivileged user (root reads anything).
TEST(PaletteLoad, UnreadableFileIsAnIoError) {
  TempDir dir;
  // The other user must be able to pass through the directory, so that the file's own mode is what
  // stops the open.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string path = dir.Write("locked.act", StepAct());
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // The change of user stays in the child, and its result comes back only as an exit status.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit runs no destructors, so the child's copy of dir cleans nothing up while the parent
    // still uses it.
    if (!BecomeUnprivileged()) _exit(100);
    Palette palette;
    const Reason reason = LoadPalette(palette, path).reason;
    _exit(reason == Reason::Io && palette.count == 0 ? 0 : 10 + int(reason));
  }
  int wait = 0;
  ASSERT_EQ(waitpid(child, &wait, 0), child);
  // The exit status means something only if the child ended by itself, not by a signal.
  ASSERT_TRUE(WIFEXITED(wait));
  EXPECT_EQ(WEXITSTATUS(wait), 0) << "10 + reason, or 100 when the user could not be switched";
}

}  // namespace
