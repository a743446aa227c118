// Which .wal_json sidecar applies to a texture: beside the texture, in the
// output folder, beside the image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/job.h"
#include "support/harness.h"

namespace {

struct SidecarPlace {
  const char* name;
  std::vector<const char*> present;  // sidecars (or other entries) that exist
  const char* image;
  const char* target;
  const char* expected;  // "" for none
};

class SidecarPlaceTest : public ::testing::TestWithParam<SidecarPlace> {};

TEST_P(SidecarPlaceTest, FindsTheSidecarThatApplies) {
  const SidecarPlace& place = GetParam();
  TempDir dir;
  for (const char* present : place.present) {
    if (std::string(present).back() == '/') {
      dir.MakeDir(present);
    } else {
      dir.Write(present, "{}");
    }
  }
  dir.MakeDir("art/e1u1");
  dir.MakeDir("game/e1u1");
  const std::string expected = *place.expected ? dir / place.expected : "";
  EXPECT_EQ(kaltex::SidecarFor(dir / place.image, dir / place.target), expected);
}

const SidecarPlace kSidecarPlaces[] = {
    {"BesideTheTexture", {"art/x.wal_json"}, "art/x.png", "art/x.wal", "art/x.wal_json"},
    {"NoneBesideTheTexture", {"art/y.wal_json", "art/x.json"}, "art/x.png", "art/x.wal", ""},
    {"OtherExtensionsOfTheImage", {"art/x.png.wal_json"}, "art/x.png", "art/x.wal", ""},
    {"InTheOutputFolder", {"game/e1u1/x.wal_json", "art/e1u1/x.wal_json"}, "art/e1u1/x.tga",
     "game/e1u1/x.wal", "game/e1u1/x.wal_json"},
    {"BesideTheImageWhenNoneInTheOutputFolder", {"art/e1u1/x.wal_json"}, "art/e1u1/x.tga",
     "game/e1u1/x.wal", "art/e1u1/x.wal_json"},
    {"NeitherPlace", {"art/e1u1/y.wal_json", "game/e1u1/y.wal_json"}, "art/e1u1/x.tga",
     "game/e1u1/x.wal", ""},
    // Something that is no file still stands at the name: reading it is
    // refused, it is not passed over for the other place.
    {"AFolderAtTheName", {"game/e1u1/x.wal_json/", "art/e1u1/x.wal_json"}, "art/e1u1/x.tga",
     "game/e1u1/x.wal", "game/e1u1/x.wal_json"},
};

INSTANTIATE_TEST_SUITE_P(Places, SidecarPlaceTest, ::testing::ValuesIn(kSidecarPlaces),
                         [](const ::testing::TestParamInfo<SidecarPlace>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
