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

// One name a sidecar may give a flag bit.  The map compiler (ericw-tools'
// qbsp, Quake II mode) has its own list: most of Quake II's names, a few
// bits named by their value as a string ("512"), and "ALPHATEST"; kaltex
// takes all of them and Quake II's "SKIP" besides, which the compiler does
// not know.
struct FlagName {
  const char* name;
  uint32_t bit;
  bool compilerKnows;  // the compiler reads the name as this bit
  bool byValue;        // the name is the bit's value ("512")
};

// The surface flags of Quake II (q_shared.h, SURF_*), the map tools' HINT
// and SKIP (qfiles.h), the compiler's names by value, and the alpha-test bit
// of later engines.
constexpr FlagName kSurfaceFlags[] = {
    {"LIGHT", 0x1, true, false},        {"SLICK", 0x2, true, false},
    {"SKY", 0x4, true, false},          {"WARP", 0x8, true, false},
    {"TRANS33", 0x10, true, false},     {"TRANS66", 0x20, true, false},
    {"FLOWING", 0x40, true, false},     {"NODRAW", 0x80, true, false},
    {"HINT", 0x100, true, false},       {"SKIP", 0x200, false, false},
    {"512", 0x200, true, true},         {"1024", 0x400, true, true},
    {"2048", 0x800, true, true},        {"4096", 0x1000, true, true},
    {"8192", 0x2000, true, true},       {"16384", 0x4000, true, true},
    {"32768", 0x8000, true, true},      {"65536", 0x10000, true, true},
    {"131072", 0x20000, true, true},    {"262144", 0x40000, true, true},
    {"524288", 0x80000, true, true},    {"1048576", 0x100000, true, true},
    {"2097152", 0x200000, true, true},  {"4194304", 0x400000, true, true},
    {"8388608", 0x800000, true, true},  {"16777216", 0x1000000, true, true},
    {"ALPHATEST", 0x2000000, true, false},
};

// The content flags of Quake II (q_shared.h, CONTENTS_*) and the compiler's
// names by value.
constexpr FlagName kContentFlags[] = {
    {"SOLID", 1, true, false},
    {"WINDOW", 2, true, false},
    {"AUX", 4, true, false},
    {"LAVA", 8, true, false},
    {"SLIME", 16, true, false},
    {"WATER", 32, true, false},
    {"MIST", 64, true, false},
    {"128", 0x80, true, true},
    {"256", 0x100, true, true},
    {"512", 0x200, true, true},
    {"1024", 0x400, true, true},
    {"2048", 0x800, true, true},
    {"4096", 0x1000, true, true},
    {"8192", 0x2000, true, true},
    {"16384", 0x4000, true, true},
    {"AREAPORTAL", 0x8000, true, false},
    {"PLAYERCLIP", 0x10000, true, false},
    {"MONSTERCLIP", 0x20000, true, false},
    {"CURRENT_0", 0x40000, true, false},
    {"CURRENT_90", 0x80000, true, false},
    {"CURRENT_180", 0x100000, true, false},
    {"CURRENT_270", 0x200000, true, false},
    {"CURRENT_UP", 0x400000, true, false},
    {"CURRENT_DOWN", 0x800000, true, false},
    {"ORIGIN", 0x1000000, true, false},
    {"MONSTER", 0x2000000, true, false},
    {"DEADMONSTER", 0x4000000, true, false},
    {"DETAIL", 0x8000000, true, false},
    {"TRANSLUCENT", 0x10000000, true, false},
    {"LADDER", 0x20000000, true, false},
    {"1073741824", 0x40000000, true, true},
    {"2147483648", 0x80000000, true, true},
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

// Reads one sidecar's members, with warnings for what the map compiler
// reads otherwise.
class SidecarReader {
 public:
  explicit SidecarReader(const std::string& path) : path_(path) {}

  // "flags" or "contents": one flag, or an array of them OR'd together.
  template <size_t N>
  uint32_t Flags(const Json& given, const FlagName (&names)[N], const char* member) {
    if (!given.is_array()) return OneFlag(given, names, member);
    uint32_t bits = 0;
    for (const Json& item : given) bits |= OneFlag(item, names, member);
    return bits;
  }

  static uint32_t Value(const Json& given) {
    if (!IsWholeNumber(given)) throw Invalid{"\"value\" is not an integer"};
    return FieldNumber(given, "value");
  }

  static std::string Animation(const Json& given) {
    if (!given.is_string()) throw Invalid{"\"animation\" is not a text"};
    std::string name = given.get<std::string>();
    if (name.size() >= WAL_NAME_BYTES) {
      throw Invalid{"\"animation\" longer than " + std::to_string(WAL_NAME_BYTES - 1) + " bytes"};
    }
    if (name.find('\0') != std::string::npos) throw Invalid{"\"animation\" holds a zero byte"};
    return name;
  }

  // A size as the map compiler takes it (a whole number that fits 32 bits,
  // else not given); kaltex sets no size, the texture's is its own.
  static std::optional<int64_t> Size(const Json& given) {
    if (!IsWholeNumber(given)) return std::nullopt;
    const double value = given.get<double>();
    if (value < -2147483648.0 || value > 2147483647.0) return std::nullopt;
    return int64_t(value);
  }

  std::vector<std::string> TakeWarnings() { return std::move(warnings_); }

 private:
  // A whole number: an integer, or a number whose fraction is zero (300.0),
  // as the map compiler reads it.
  static bool IsWholeNumber(const Json& number) {
    if (number.is_number_integer()) return true;
    if (!number.is_number_float()) return false;
    const double value = number.get<double>();
    return std::isfinite(value) && value == std::trunc(value);
  }

  // A 32-bit field given as a whole JSON number: anything from -2^31
  // (stored as its two's complement) to 2^32 - 1.
  static uint32_t FieldNumber(const Json& number, const char* member) {
    const Invalid outOfRange{Quoted(member) + " out of range: " + number.dump()};
    if (number.is_number_float()) {
      const double value = number.get<double>();
      if (value < double(INT32_MIN) || value > double(UINT32_MAX)) throw outOfRange;
      return uint32_t(int64_t(value));
    }
    if (number.is_number_unsigned()) {
      const uint64_t value = number.get<uint64_t>();
      if (value > UINT32_MAX) throw outOfRange;
      return uint32_t(value);
    }
    const int64_t value = number.get<int64_t>();
    if (value < INT32_MIN || value > int64_t{UINT32_MAX}) throw outOfRange;
    return uint32_t(value);
  }

  // The name the compiler reads as bit.
  template <size_t N>
  static std::string CompilerName(uint32_t bit, const FlagName (&names)[N]) {
    for (const FlagName& flag : names) {
      if (flag.bit == bit && flag.compilerKnows) return flag.name;
    }
    return std::to_string(int32_t(bit));
  }

  template <size_t N>
  uint32_t FlagBit(const std::string& name, const FlagName (&names)[N], const char* member) {
    const std::string upper = AsciiUpper(name);
    for (const FlagName& flag : names) {
      if (upper != flag.name) continue;
      if (!flag.compilerKnows) {
        Warn(member, "knows no " + Quoted(name) + ", write " + Quoted(CompilerName(flag.bit, names)));
      }
      return flag.bit;
    }
    throw Invalid{"unknown flag name " + Quoted(ShownName(name)) + " in " + Quoted(member)};
  }

  // One flag: an integer or a name.
  template <size_t N>
  uint32_t OneFlag(const Json& item, const FlagName (&names)[N], const char* member) {
    if (IsWholeNumber(item)) {
      const uint32_t bits = FieldNumber(item, member);
      // The compiler takes a number only when it fits a signed 32-bit
      // integer; the same bits fit as a negative one.
      const bool negative = item.is_number_float() ? item.get<double>() < 0
                                                   : !item.is_number_unsigned() && item.get<int64_t>() < 0;
      if (bits > uint32_t(INT32_MAX) && !negative) {
        Warn(member, "drops " + item.dump() + ", write " + std::to_string(int32_t(bits)));
      }
      return bits;
    }
    if (item.is_string()) return FlagBit(item.get<std::string>(), names, member);
    throw Invalid{Quoted(member) + " is not a number, a flag name or an array of them"};
  }

  void Warn(const char* member, const std::string& what) {
    warnings_.push_back(path_ + ": " + Quoted(member) + ": the map compiler " + what + "!");
  }

  const std::string& path_;
  std::vector<std::string> warnings_;
};

// The text with each comma that ends an object or array ({"a": 1,} or
// [1, 2,]) blanked, as the map compiler's reader (jsoncpp) allows them and
// this library does not; strings and comments are passed over, and a comma
// after "[", "{", ":" or another comma is left for the parser to refuse, as
// jsoncpp does.  Every other byte stays where it was, so the parser's places
// are the text's.  (jsoncpp itself would bring the shared C++ runtime into
// every run, about 1.7 ms of start-up here, where kaltex links its runtime
// in; the tests check this reading against jsoncpp's.)
std::string WithoutClosingCommas(std::string text) {
  const size_t size = text.size();
  // Past a comment starting at i, or i when there is none.
  const auto skipComment = [&](size_t i) {
    if (i + 1 >= size || text[i] != '/') return i;
    if (text[i + 1] == '/') {
      const size_t end = text.find('\n', i);
      return end == std::string::npos ? size : end;
    }
    if (text[i + 1] == '*') {
      const size_t end = text.find("*/", i + 2);
      return end == std::string::npos ? size : end + 2;
    }
    return i;
  };
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  // Past spaces and comments from i.
  const auto skipBlank = [&](size_t i) {
    while (i < size) {
      if (isSpace(text[i])) {
        ++i;
        continue;
      }
      const size_t past = skipComment(i);
      if (past == i) break;
      i = past;
    }
    return i;
  };
  char previous = '\0';  // the last byte of the last token
  for (size_t i = skipBlank(0); i < size; i = skipBlank(i)) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < size && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
      ++i;
      previous = '"';
      continue;
    }
    if (c == ',') {
      const size_t next = skipBlank(i + 1);
      const bool closes = next < size && (text[next] == '}' || text[next] == ']');
      const bool afterValue = previous != '\0' && previous != '[' && previous != '{' &&
                              previous != ':' && previous != ',';
      if (closes && afterValue) {
        text[i] = ' ';
        ++i;
        continue;
      }
    }
    previous = c;
    ++i;
  }
  return text;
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
    // Comments as the map compiler reads them; a byte-order mark is passed
    // over and of a member given twice the last counts, as there.
    document = Json::parse(WithoutClosingCommas(text), nullptr, true, true);
  } catch (const Json::parse_error& error) {
    return InvalidSidecar(path, "not JSON: " + PlaceOf(text, error.byte) + ParseProblem(error));
  }
  if (!document.is_object()) return InvalidSidecar(path, "not a JSON object");
  SurfaceOverrides read;
  SidecarReader reader(path);
  try {
    for (auto member = document.begin(); member != document.end(); ++member) {
      const std::string& key = member.key();
      const Json& given = member.value();
      if (key == "flags") {
        read.flags = reader.Flags(given, kSurfaceFlags, "flags");
      } else if (key == "contents") {
        read.contents = reader.Flags(given, kContentFlags, "contents");
      } else if (key == "value") {
        read.value = SidecarReader::Value(given);
      } else if (key == "animation") {
        read.animation = SidecarReader::Animation(given);
      } else if (key == "width") {
        read.width = SidecarReader::Size(given);
      } else if (key == "height") {
        read.height = SidecarReader::Size(given);
      }
      // Other members ("color", ...) are not ours to read.
    }
  } catch (const Invalid& invalid) {
    return InvalidSidecar(path, invalid.why);
  }
  read.warnings = reader.TakeWarnings();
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
  return name.size() < WAL_NAME_BYTES && IsUtf8(name);
}

namespace {

// A text as a JSON string: UTF-8 as it is, quotes, backslashes and control
// characters escaped.
std::string JsonText(const std::string& text) { return Json(text).dump(); }

// The bits as an array the map compiler and kaltex read alike: the name both
// know for each bit that has one, in bit order, any other bit as a signed
// 32-bit number.
template <size_t N>
std::string FlagArray(uint32_t bits, const FlagName (&names)[N]) {
  std::string array = "[";
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t mask = uint32_t{1} << bit;
    if ((bits & mask) == 0) continue;
    if (array.size() > 1) array += ", ";
    const FlagName* named = nullptr;
    for (const FlagName& flag : names) {
      if (flag.bit == mask && flag.compilerKnows && !flag.byValue) named = &flag;
    }
    array += named != nullptr ? Quoted(named->name) : std::to_string(int32_t(mask));
  }
  return array + "]";
}

}  // namespace

std::string EncodeSidecar(const WalHeader& header) {
  std::string text = "{\n";
  text += "  \"flags\": " + FlagArray(header.surfaceFlags, kSurfaceFlags) + ",\n";
  text += "  \"contents\": " + FlagArray(header.contentFlags, kContentFlags) + ",\n";
  // The value is a signed number to the game (a light's strength).
  text += "  \"value\": " + std::to_string(int32_t(header.surfaceValue)) + ",\n";
  if (!header.nextName.empty() && NameIsText(header.nextName)) {
    text += "  \"animation\": " + JsonText(header.nextName) + ",\n";
  }
  // The compiler takes a texture's size from its sidecar first.
  text += "  \"width\": " + std::to_string(header.width) + ",\n";
  text += "  \"height\": " + std::to_string(header.height) + "\n";
  return text + "}\n";
}

}  // namespace kaltex
