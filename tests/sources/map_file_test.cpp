// The texture names of an editor's .map, in both formats the editors
// write for Quake II, and the texts that are no map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/sources.h"

using namespace kaltex;

namespace {

// As TrenchBroom writes a Quake II map: the standard format, with the
// surface triple on some faces and not on others.
const char* kStandard = R"(// Game: Quake 2
// Format: Quake2
// entity 0
{
"classname" "worldspawn"
"message" "a { brace } and ( parens ) in a value"
// brush 0
{
( -64 -64 -16 ) ( -64 -63 -16 ) ( -64 -64 -15 ) e1u1/floor1_3 0 0 0 1 1 0 0 0
( 64 64 16 ) ( 64 64 17 ) ( 64 65 16 ) e1u1/wall 0 0 0 1 1
( -64 -64 -16 ) ( -63 -64 -16 ) ( -64 -64 -15 ) __TB_empty 0 0 0 1 1
( 1.5 -2e1 0 ) ( 0 0 1 ) ( 0 1 0 ) e1u1/floor1_3 16 -8 90 0.5 0.5 1 8 300
}
}
// entity 1
{
"classname" "func_door"
{
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) "e1u1/door 2" 0 0 0 1 1
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e1u1\trim 0 0 0 1 1
}
}
)";

// The Valve 220 variant, with ";" comments and a Quake 3 patch.
const char* kValve = R"(// Format: Valve
{
"classname" "worldspawn"
"mapversion" "220"
{
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e2u1/sky1 [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1
; a comment where a token would begin
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e2u1/+0lava [ 1 0 0 16 ] [ 0 -1 0 8 ] 45 0.25 0.25 8 1 300
}
{
patchDef2
{
e2u1/curve
( 3 3 0 0 0 )
(
( ( 0 0 0 0 0 ) ( 0 0 0 0 0 ) ( 0 0 0 0 0 ) )
)
}
}
{
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) ../../etc/passwd [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1
( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) e2u1/sky1 [ 1 0 0 0 ] [ 0 -1 0 0 ] 0 1 1
}
}
)";

// One EditorMap serves every read below, so the later checks also prove that each read empties
// what the one before it left.
TEST(EditorMapFile, TexturesInOrderOfFirstUseInBothFormats) {
  EditorMap map;
  ASSERT_TRUE(ReadEditorMap(kStandard, map).ok());
  // Six faces give four names: the second floor1_3 is not repeated, __TB_empty is left out, the
  // quoted name keeps its space, and the backslash in e1u1\trim becomes "/". The braces and
  // parentheses inside the quoted message must not count as structure.
  EXPECT_EQ(map.textures.names,
            (std::vector<std::string>{"e1u1/floor1_3", "e1u1/wall", "e1u1/door 2", "e1u1/trim"}));
  EXPECT_TRUE(map.skipped.empty());

  ASSERT_TRUE(ReadEditorMap(kValve, map).ok());
  // The patch's own texture, e2u1/curve, is not listed, and reading goes on after the patch: the
  // unsafe name checked next stands in the brush that follows it.
  EXPECT_EQ(map.textures.names, (std::vector<std::string>{"e2u1/sky1", "e2u1/+0lava"}));
  EXPECT_EQ(map.textures.unsafeNames, std::vector<std::string>{"../../etc/passwd"});
  ASSERT_EQ(map.skipped.size(), 1u);
  EXPECT_EQ(map.skipped[0].kind, "patchDef2");
  EXPECT_EQ(map.skipped[0].line, 11u);

  // No brush at all, or nothing: no texture, and no damage.
  for (const char* text : {"", "// only a comment\n", "{ \"classname\" \"worldspawn\" }"}) {
    ASSERT_TRUE(ReadEditorMap(text, map).ok()) << text;
    EXPECT_TRUE(map.textures.names.empty());
  }
}

TEST(EditorMapFile, TextThatIsNoMapSaysWhereAndWhy) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"\"classname\" \"worldspawn\"", "line 1: \"{\" expected to begin an entity"},
      {"{\n\"classname\" \"worldspawn\"\n", "line 3: the text ends inside an entity"},
      {"{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 ) wall 0 0 0 1 1\n", "line 4: the text ends inside a brush"},
      {"{\n{\n( 0 0 0 ) ( 1 0 0 ) ( 0 1 0 )\n}\n}", "line 4: a face without a texture name"},
      {"{\n{\n( 0 0 x ) ( 1 0 0 ) ( 0 1 0 ) wall 0 0 0 1 1\n}\n}",
       "line 3: a point's coordinate is not a number"},
      {"{\n{\n( 0 0 0 ( 1 0 0 ) ( 0 1 0 ) wall\n}\n}", "line 3: \")\" expected after a point"},
      {"{\n\"message\" \"not closed\n}", "line 2: a quoted text is not closed"},
      {"{\n\"classname\" worldspawn\n}", "line 2: a property's value is not quoted"},
      {"{ classname }", "line 1: a property or a brush expected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EditorMap map;
    const Status read = ReadEditorMap(c.text, map);
    EXPECT_EQ(read.reason, Reason::Damaged);
    EXPECT_EQ(read.detail, c.why);
    // Nothing partial is left behind: in the third case the face with "wall" is complete before
    // the text ends, yet no name is kept.
    EXPECT_TRUE(map.textures.names.empty());
  }
}

}  // namespace
