/*
 * Overlays a JSON text on the surface values of a texture and returns the result. Each known
 * member is taken when present with a type the code accepts. Flag names go through a case-blind
 * look-up in the two tables, where a name's place is its bit number. The tables' order is
 * therefore data, and inserting a name would shift every later bit.
 */
#include "support/compiler_sidecar.h"

#include <json/json.h>

#include <memory>
#include <string_view>

namespace support {
namespace {

// common/bspfile.cc, gamedef_q2_t: the surface flags by bit.
constexpr const char* kSurfaceNames[] = {
    "LIGHT", "SLICK", "SKY", "WARP", "TRANS33", "TRANS66", "FLOWING", "NODRAW", "HINT", "512",
    "1024", "2048", "4096", "8192", "16384", "32768", "65536", "131072", "262144", "524288",
    "1048576", "2097152", "4194304", "8388608", "16777216", "ALPHATEST"};
// The content flags by bit.
constexpr const char* kContentNames[] = {
    "SOLID", "WINDOW", "AUX", "LAVA", "SLIME", "WATER", "MIST", "128", "256", "512", "1024",
    "2048", "4096", "8192", "16384", "AREAPORTAL", "PLAYERCLIP", "MONSTERCLIP", "CURRENT_0",
    "CURRENT_90", "CURRENT_180", "CURRENT_270", "CURRENT_UP", "CURRENT_DOWN", "ORIGIN",
    "MONSTER", "DEADMONSTER", "DETAIL", "TRANSLUCENT", "LADDER", "1073741824", "2147483648"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The place in names gives the bit: "sky" is entry 2 of kSurfaceNames, so it yields 1 << 2 = 4.
// The shift is unsigned because entry 31 of kContentNames reaches the sign bit. An unknown name
// yields 0 and so adds nothing to an array's sum.
template <size_t N>
int32_t FromString(const std::string& text, const char* const (&names)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (EqualsIgnoringCase(text, names[i])) return int32_t(uint32_t{1} << i);
  }
  return 0;
}

}  // namespace

CompilerSurface CompilerReads(const std::string& text, const CompilerSurface& wal) {
  Json::Value json;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  reader->parse(text.data(), text.data() + text.size(), &json, nullptr);
  CompilerSurface meta = wal;
  // Member look-ups below need an object; an array, a number or nothing parsed returns wal
  // unchanged.
  if (!json.isObject()) return meta;
  if (json.isMember("width") && json["width"].isInt()) meta.width = json["width"].asInt();
  if (json.isMember("height") && json["height"].isInt()) meta.height = json["height"].asInt();
  if (json.isMember("value") && json["value"].isInt()) meta.value = uint32_t(json["value"].asInt());
  // Contents of another type, such as true, keep the value from wal.
  if (json.isMember("contents")) {
    const Json::Value& contents = json["contents"];
    if (contents.isInt()) {
      meta.contents = uint32_t(contents.asInt());
    } else if (contents.isString()) {
      meta.contents = uint32_t(FromString(contents.asString(), kContentNames));
    } else if (contents.isArray()) {
      int32_t native = 0;
      for (const Json::Value& content : contents) {
        if (content.isInt()) {
          native |= content.asInt();
        } else if (content.isString()) {
          native |= FromString(content.asString(), kContentNames);
        }
      }
      meta.contents = uint32_t(native);
    }
  }
  // Unlike contents, a present flags member replaces wal's flags whatever its type: true or null
  // gives 0.
  if (json.isMember("flags")) {
    const Json::Value& flags = json["flags"];
    int32_t native = 0;
    if (flags.isInt()) {
      native = flags.asInt();
    } else if (flags.isString()) {
      native = FromString(flags.asString(), kSurfaceNames);
    } else if (flags.isArray()) {
      for (const Json::Value& flag : flags) {
        if (flag.isInt()) {
          native |= flag.asInt();
        } else if (flag.isString()) {
          native |= FromString(flag.asString(), kSurfaceNames);
        }
      }
    }
    meta.flags = uint32_t(native);
  }
  if (json.isMember("animation") && json["animation"].isString()) {
    meta.animation = json["animation"].asString();
  }
  return meta;
}

}  // namespace support
