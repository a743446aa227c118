// The texture names of a level editor's .map file, as TrenchBroom and the
// other editors write it for Quake II: entities of "key" "value" properties
// and brushes, each brush a list of faces
//
//   ( x y z ) ( x y z ) ( x y z ) TEXTURE xoff yoff rotation xscale yscale [contents flags value]
//
// or, in the Valve 220 variant, with "[ ux uy uz uoffset ] [ vx vy vz
// voffset ] rotation xscale yscale" after the texture.  Comments ("//" or
// ";" where a token would begin) run to the end of the line; a quoted
// texture name is unquoted.  What follows a face's texture is passed over up
// to the next face or the brush's end, so the optional surface triple and
// both variants read alike.  A brush of another game's kind (patchDef2,
// brushDef, ...) is passed over whole and named.
#include <string>
#include <utility>
#include <vector>

#include "archives/archives.h"
#include "sources/sources.h"
#include "texture_collector.h"

namespace kaltex {
namespace {

// Far beyond any real map; the text is read whole.
constexpr uint64_t kMostMapBytes = uint64_t{1} << 30;
// What editors write for a face that has no texture.
constexpr const char* kNoTexture = "__TB_empty";

struct Token {
  std::string text;
  bool quoted = false;
  size_t line = 0;
};

class Tokens {
 public:
  explicit Tokens(const std::string& text) : text_(text) {}

  // The next token; false at the end of the text.
  bool Next(Token& token) {
    SkipBlanks();
    if (at_ >= text_.size()) return false;
    token = Token{};
    token.line = line_;
    if (text_[at_] == '"') {
      token.quoted = true;
      for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
        if (text_[at_] == '\\' && at_ + 1 < text_.size() &&
            (text_[at_ + 1] == '"' || text_[at_ + 1] == '\\')) {
          ++at_;
        }
        if (text_[at_] == '\n') ++line_;
        token.text += text_[at_];
      }
      if (at_ >= text_.size()) throw Damage{token.line, "a quoted text is not closed"};
      ++at_;
      return true;
    }
    while (at_ < text_.size() && !IsSpace(text_[at_])) token.text += text_[at_++];
    return true;
  }

  size_t line() const { return line_; }

  // What is wrong with the text, and on which line.
  struct Damage {
    size_t line;
    std::string what;
  };

 private:
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

  void SkipBlanks() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (IsSpace(c)) {
        if (c == '\n') ++line_;
        ++at_;
      } else if (c == ';' || (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/')) {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else {
        break;
      }
    }
  }

  const std::string& text_;
  size_t at_ = 0;
  size_t line_ = 1;
};

using Damage = Tokens::Damage;

class MapReader {
 public:
  MapReader(const std::string& text, EditorMap& map) : tokens_(text), map_(map) {}

  void Read() {
    Token token;
    while (tokens_.Next(token)) {
      Expect(token, "{", "an entity");
      Entity();
    }
    map_.textures = collector_.Take();
  }

 private:
  Token Take(const char* what) {
    Token token;
    if (!tokens_.Next(token)) throw Damage{tokens_.line(), "the text ends inside " + std::string(what)};
    return token;
  }

  static void Expect(const Token& token, const char* text, const char* what) {
    if (token.quoted || token.text != text) {
      throw Damage{token.line, std::string("\"") + text + "\" expected to begin " + what};
    }
  }

  void Entity() {
    for (;;) {
      const Token token = Take("an entity");
      if (!token.quoted && token.text == "}") return;
      if (!token.quoted && token.text == "{") {
        Brush();
      } else if (token.quoted) {
        const Token value = Take("an entity");
        if (!value.quoted) throw Damage{value.line, "a property's value is not quoted"};
      } else {
        throw Damage{token.line, "a property or a brush expected"};
      }
    }
  }

  void Brush() {
    Token token = Take("a brush");
    if (!token.quoted && token.text != "(" && token.text != "}") {
      // A brush of another kind: named, and passed over to its end.
      map_.skipped.push_back({token.line, token.text});
      SkipBlock();
      return;
    }
    while (!(token.quoted == false && token.text == "}")) {
      Face(token);
      // Whatever follows the texture, up to the next face or the end.
      do {
        token = Take("a brush");
      } while (token.quoted || (token.text != "(" && token.text != "}"));
    }
  }

  // Passes over the rest of a brush of another kind, braces inside it
  // included, up to the brace that closes it.
  void SkipBlock() {
    int depth = 1;
    while (depth > 0) {
      const Token token = Take("a brush");
      if (token.quoted) continue;
      if (token.text == "{") ++depth;
      if (token.text == "}") --depth;
    }
  }

  // A face whose first token is first: three points, then the texture.
  void Face(const Token& first) {
    Token token = first;
    for (int point = 0; point < 3; ++point) {
      if (point > 0) token = Take("a face");
      Expect(token, "(", "a face's point");
      for (int coordinate = 0; coordinate < 3; ++coordinate) {
        const Token number = Take("a face");
        if (number.quoted || !IsNumber(number.text)) {
          throw Damage{number.line, "a point's coordinate is not a number"};
        }
      }
      const Token close = Take("a face");
      if (close.quoted || close.text != ")") throw Damage{close.line, "\")\" expected after a point"};
    }
    const Token texture = Take("a face");
    if (!texture.quoted && (texture.text == "(" || texture.text == "}")) {
      throw Damage{texture.line, "a face without a texture name"};
    }
    if (texture.text != kNoTexture && !texture.text.empty()) collector_.Add(texture.text);
  }

  static bool IsNumber(const std::string& text) {
    if (text.empty()) return false;
    size_t digits = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (!(c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) {
        return false;
      }
    }
    return digits > 0;
  }

  Tokens tokens_;
  EditorMap& map_;
  TextureCollector collector_;
};

}  // namespace

Status ReadEditorMap(const std::string& text, EditorMap& map) {
  map = EditorMap{};
  try {
    MapReader(text, map).Read();
  } catch (const Damage& damage) {
    map = EditorMap{};
    return Status::Fail(Reason::Damaged, "", "line " + std::to_string(damage.line) + ": " + damage.what);
  }
  return Status::Ok();
}

Status LoadEditorMap(EditorMap& map, const std::string& path) {
  map = EditorMap{};
  if (path.empty()) return LoadFailure(path, Reason::NotFound);
  ByteBuffer bytes;
  Status status = ReadFileOrStored(path, bytes, kMostMapBytes);
  // A damaged archive already says "Couldn't load" the archive.
  if (!status.ok() && status.message.rfind("Couldn't load", 0) == 0) return status;
  if (status.ok()) status = ReadEditorMap(std::string(bytes.begin(), bytes.end()), map);
  if (status.ok()) return status;
  return LoadFailure(path, status.reason, status.detail);
}

}  // namespace kaltex
