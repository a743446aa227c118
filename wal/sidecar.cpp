// Surface properties in a .wal_json sidecar, the JSON file map compilers
// read beside a texture: "flags" and "contents" as numbers, Quake II flag
// names or arrays of both, "value" as an integer and "animation" as the next
// frame's name.
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "wal/wal.h"

namespace kaltex {
namespace {

using Json = nlohmann::json;

struct FlagName {
  const char* name;
  uint32_t bit;
};

// The surface flags of Quake II (q_shared.h, SURF_*), with the two the map
// tools add (qfiles.h: HINT, SKIP).
constexpr FlagName kSurfaceFlags[] = {
    {"LIGHT", 0x1},     {"SLICK", 0x2},    {"SKY", 0x4},      {"WARP", 0x8},
    {"TRANS33", 0x10},  {"TRANS66", 0x20}, {"FLOWING", 0x40}, {"NODRAW", 0x80},
    {"HINT", 0x100},    {"SKIP", 0x200},
};

// The content flags of Quake II (q_shared.h, CONTENTS_*).
constexpr FlagName kContentFlags[] = {
    {"SOLID", 1},
    {"WINDOW", 2},
    {"AUX", 4},
    {"LAVA", 8},
    {"SLIME", 16},
    {"WATER", 32},
    {"MIST", 64},
    {"AREAPORTAL", 0x8000},
    {"PLAYERCLIP", 0x10000},
    {"MONSTERCLIP", 0x20000},
    {"CURRENT_0", 0x40000},
    {"CURRENT_90", 0x80000},
    {"CURRENT_180", 0x100000},
    {"CURRENT_270", 0x200000},
    {"CURRENT_UP", 0x400000},
    {"CURRENT_DOWN", 0x800000},
    {"ORIGIN", 0x1000000},
    {"MONSTER", 0x2000000},
    {"DEADMONSTER", 0x4000000},
    {"DETAIL", 0x8000000},
    {"TRANSLUCENT", 0x10000000},
    {"LADDER", 0x20000000},
};

// The largest sidecar read: far beyond any real one.
constexpr uint64_t kMostSidecarBytes = uint64_t{1} << 20;

// A-Z for a-z only: names are ASCII, whatever the user's locale.
std::string AsciiUpper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return upper;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What went wrong in a sidecar, for the message.
struct Invalid {
  std::string why;
};

// A whole number: an integer, or a number whose fraction is zero (300.0), as
// the map compilers read it.
bool IsWholeNumber(const Json& number) {
  if (number.is_number_integer()) return true;
  if (!number.is_number_float()) return false;
  const double value = number.get<double>();
  return std::isfinite(value) && value == std::trunc(value);
}

// A 32-bit field given as a whole JSON number: anything from -2^31 (stored
// as its two's complement) to 2^32 - 1.
uint32_t FieldNumber(const Json& number, const char* member) {
  if (number.is_number_float()) {
    const double value = number.get<double>();
    if (value < double(INT32_MIN) || value > double(UINT32_MAX)) {
      throw Invalid{Quoted(member) + " out of range: " + number.dump()};
    }
    return uint32_t(int64_t(value));
  }
  if (number.is_number_unsigned()) {
    const uint64_t value = number.get<uint64_t>();
    if (value > UINT32_MAX) throw Invalid{Quoted(member) + " out of range: " + number.dump()};
    return uint32_t(value);
  }
  const int64_t value = number.get<int64_t>();
  if (value < INT32_MIN || value > int64_t{UINT32_MAX}) {
    throw Invalid{Quoted(member) + " out of range: " + number.dump()};
  }
  return uint32_t(value);
}

template <size_t N>
uint32_t FlagBit(const std::string& name, const FlagName (&names)[N], const char* member) {
  const std::string upper = AsciiUpper(name);
  for (const FlagName& flag : names) {
    if (upper == flag.name) return flag.bit;
  }
  throw Invalid{"unknown flag name " + Quoted(ShownName(name)) + " in " + Quoted(member)};
}

// One flag: an integer or a name.
template <size_t N>
uint32_t OneFlag(const Json& item, const FlagName (&names)[N], const char* member) {
  if (IsWholeNumber(item)) return FieldNumber(item, member);
  if (item.is_string()) return FlagBit(item.get<std::string>(), names, member);
  throw Invalid{Quoted(member) + " is not a number, a flag name or an array of them"};
}

// "flags" or "contents": one flag, or an array of them OR'd together.
template <size_t N>
uint32_t Flags(const Json& given, const FlagName (&names)[N], const char* member) {
  if (!given.is_array()) return OneFlag(given, names, member);
  uint32_t bits = 0;
  for (const Json& item : given) bits |= OneFlag(item, names, member);
  return bits;
}

std::string Animation(const Json& given) {
  if (!given.is_string()) throw Invalid{"\"animation\" is not a text"};
  std::string name = given.get<std::string>();
  if (name.size() >= WAL_NAME_BYTES) {
    throw Invalid{"\"animation\" longer than " + std::to_string(WAL_NAME_BYTES - 1) + " bytes"};
  }
  if (name.find('\0') != std::string::npos) throw Invalid{"\"animation\" holds a zero byte"};
  return name;
}

// "line L, column C" of the byte at position (counted from 1) of text.
std::string PlaceOf(const std::string& text, size_t position) {
  size_t line = 1;
  size_t column = 0;
  for (size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  if (position > text.size()) ++column;  // the text ended where more was due
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What the parser found wrong, from its message ("... syntax error while
// parsing object - unexpected end of input; expected '}'"): ": " + the part
// after the dash, without the bytes it last read (which may be anything).
std::string ParseProblem(const std::exception& error) {
  std::string what = error.what();
  const size_t dash = what.rfind(" - ");
  if (dash == std::string::npos) return "";
  what = what.substr(dash + 3);
  const size_t lastRead = what.find("; last read");
  if (lastRead != std::string::npos) what = what.substr(0, lastRead);
  return what.empty() ? "" : ": " + what;
}

Status InvalidSidecar(const std::string& path, const std::string& why) {
  return Refusal(path, Reason::InvalidSidecar, why);
}

}  // namespace

Status ParseSidecar(const std::string& path, const std::string& text, SurfaceOverrides& overrides) {
  overrides = SurfaceOverrides{};
  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::parse_error& error) {
    return InvalidSidecar(path, "not JSON: " + PlaceOf(text, error.byte) + ParseProblem(error));
  }
  if (!document.is_object()) return InvalidSidecar(path, "not a JSON object");
  SurfaceOverrides read;
  try {
    for (auto member = document.begin(); member != document.end(); ++member) {
      const std::string& key = member.key();
      const Json& given = member.value();
      if (key == "flags") {
        read.flags = Flags(given, kSurfaceFlags, "flags");
      } else if (key == "contents") {
        read.contents = Flags(given, kContentFlags, "contents");
      } else if (key == "value") {
        if (!IsWholeNumber(given)) throw Invalid{"\"value\" is not an integer"};
        read.value = FieldNumber(given, "value");
      } else if (key == "animation") {
        read.animation = Animation(given);
      }
      // Other members ("width", "height", "color", ...) are not ours to set.
    }
  } catch (const Invalid& invalid) {
    return InvalidSidecar(path, invalid.why);
  }
  overrides = std::move(read);
  return Status::Ok();
}

Status ReadSidecar(const std::string& path, SurfaceOverrides& overrides) {
  overrides = SurfaceOverrides{};
  ByteBuffer bytes;
  Status read = ReadWholeFile(path, bytes, kMostSidecarBytes);
  if (!read.ok()) return read;  // path + ": unable to read! (...)"
  const Status parsed = ParseSidecar(path, std::string(bytes.begin(), bytes.end()), overrides);
  overrides.fingerprint = Fingerprint(bytes.data(), bytes.size());
  return parsed;
}

bool SidecarFingerprint(const std::string& path, uint64_t& fingerprint) {
  ByteBuffer bytes;
  if (!ReadWholeFile(path, bytes, kMostSidecarBytes).ok()) return false;
  fingerprint = Fingerprint(bytes.data(), bytes.size());
  return true;
}

void ApplySurfaceOverrides(const SurfaceOverrides& overrides, WalHeader& header) {
  if (overrides.flags) header.surfaceFlags = *overrides.flags;
  if (overrides.contents) header.contentFlags = *overrides.contents;
  if (overrides.value) header.surfaceValue = *overrides.value;
  if (overrides.animation) header.nextName = *overrides.animation;
}

bool NameIsText(const std::string& name) {
  if (name.size() >= WAL_NAME_BYTES) return false;
  try {
    // The library's own test of what a JSON text can hold: UTF-8.
    Json(name).dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::type_error&) {
    return false;
  }
  return true;
}

std::string EncodeSidecar(const WalHeader& header) {
  nlohmann::ordered_json document;
  document["flags"] = header.surfaceFlags;
  document["contents"] = header.contentFlags;
  // The value is a signed number to the game (a light's strength).
  document["value"] = int32_t(header.surfaceValue);
  if (!header.nextName.empty() && NameIsText(header.nextName)) {
    document["animation"] = header.nextName;
  }
  return document.dump(2) + "\n";
}

}  // namespace kaltex
