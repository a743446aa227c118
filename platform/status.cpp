// The texts of failures: what went wrong, then why, in parentheses.
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace kaltex {
namespace {

// The reason goes in parentheses only when ReasonText gives words for it; an empty one leaves the
// headline bare, so no text ends in "()".
std::string WithWhy(const std::string& headline, Reason reason, const std::string& detail) {
  const std::string why = ReasonText(reason, detail);
  return why.empty() ? headline : headline + " (" + why + ")";
}

// The headline of a refusal that is its own reason.
const char* Headline(Reason reason) {
  // Reasons without a headline of their own, Damaged or TooLarge for example, fall to the general
  // "unable to read!".
  switch (reason) {
    case Reason::NotFound: return "image not found!";
    case Reason::TooSmall: return "image too small!";
    case Reason::NotPowerOfTwo: return "image dimensions not a power of two!";
    case Reason::NameTooLong: return "texture name too long!";
    case Reason::SameTarget: return "same texture as an earlier image!";
    case Reason::StaleTable: return "built for another palette!";
    case Reason::NotWal: return "not a .wal texture!";
    case Reason::InvalidSidecar: return "invalid .wal_json!";
    case Reason::NoMemory: return "not enough memory!";
    case Reason::FolderMissing: return "folder not found!";
    case Reason::FolderUnreadable: return "folder unreadable!";
    case Reason::NoPalette: return "palette file not found!";
    default: return "unable to read!";
  }
}

}  // namespace

// Detail is treated by reason: some cases append it after a colon, some drop it for a fixed
// phrase, and the default returns it alone.
std::string ReasonText(Reason reason, const std::string& detail) {
  auto with = [&detail](const char* text) {
    return detail.empty() ? std::string(text) : std::string(text) + ": " + detail;
  };
  switch (reason) {
    case Reason::Ok: return detail;
    case Reason::NotFound: return "not found";
    case Reason::NoHandle: return "no file handle";
    case Reason::NoMemory: return "out of memory";
    case Reason::NotImage: return "not an image";
    // Without detail the wording itself changes, so this case cannot go through with().
    case Reason::Damaged: return detail.empty() ? "damaged or cut short" : "damaged: " + detail;
    case Reason::TooLarge: return with("too large");
    case Reason::NotPalette: return with("not a palette");
    case Reason::NotMap: return with("not a Quake II map");
    case Reason::NotWal: return with("not a .wal texture");
    case Reason::InvalidSidecar: return with("invalid .wal_json");
    case Reason::Folder: return "a folder";
    case Reason::NotRegular: return "not a regular file";
    case Reason::NotWritable: return "not writable";
    // Reasons with no phrase here, such as WriteFailed, are told by their detail alone, usually
    // the system's text.
    default: return detail;
  }
}

// TooLarge with detail "9 MB" for a.tga reads "a.tga: unable to read! (too large: 9 MB)". The bare
// detail is also handed to the status, even where ReasonText leaves it out of the message.
Status ReadFailure(const std::string& path, Reason reason, const std::string& detail) {
  return Status::Fail(reason, WithWhy(path + ": unable to read!", reason, detail), detail);
}

Status WriteFailure(const std::string& path, Reason reason, const std::string& detail) {
  return Status::Fail(reason, WithWhy(path + ": unable to write!", reason, detail), detail);
}

Status LoadFailure(const std::string& path, Reason reason, const std::string& detail) {
  return Status::Fail(reason, WithWhy("Couldn't load " + path, reason, detail), detail);
}

// The headline already states the reason, so detail goes into the parentheses directly, not
// through ReasonText, which would say it twice: "a.png: image too small! (8x8)".
Status Refusal(const std::string& path, Reason reason, const std::string& detail) {
  std::string text = path + ": " + Headline(reason);
  if (!detail.empty()) text += " (" + detail + ")";
  return Status::Fail(reason, text, detail);
}

std::string SizeText(uint64_t width, uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  // The GNU form returns the text (which may not be the buffer).
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace kaltex
