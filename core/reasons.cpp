// The texts of failures: what went wrong, then why, in parentheses.  Each
// reason is one row here; a new reason is a name in core.h and its row.
#include <cstddef>
#include <string>

#include "core/core.h"

namespace kaltex {
namespace {

struct ReasonRow {
  Reason reason;
  // The reason in words, shown in parentheses after a message.
  const char* why;
  // How a detail is shown: nullptr, not at all (why alone); "", the detail
  // alone; otherwise this text + ": " + the detail.  Without a detail, why.
  const char* withDetail;
  // The headline of a refusal that is its own reason ("image not found!");
  // nullptr for "unable to read!".
  const char* headline;
  bool writing;  // the reason says that a file could not be written
};

constexpr ReasonRow REASONS[] = {
    {Reason::Ok, "", "", nullptr, false},
    {Reason::NotFound, "not found", nullptr, "image not found!", false},
    {Reason::NoHandle, "no file handle", nullptr, nullptr, false},
    {Reason::Io, "", "", nullptr, false},
    {Reason::NoMemory, "out of memory", nullptr, "not enough memory!", false},
    {Reason::NotImage, "not an image", nullptr, nullptr, false},
    {Reason::Damaged, "damaged or cut short", "damaged", nullptr, false},
    {Reason::TooLarge, "too large", "too large", nullptr, false},
    {Reason::NotPalette, "not a palette", "not a palette", nullptr, false},
    {Reason::NoPalette, "", "", "palette file not found!", false},
    {Reason::NotMap, "not a Quake II map", "not a Quake II map", nullptr, false},
    {Reason::NotArchive, "not an archive", "not an archive", nullptr, false},
    {Reason::NotWal, "not a .wal texture", "not a .wal texture", "not a .wal texture!", false},
    {Reason::FolderMissing, "", "", "folder not found!", false},
    {Reason::FolderUnreadable, "", "", "folder unreadable!", false},
    {Reason::TooSmall, "", "", "image too small!", false},
    {Reason::NotPowerOfTwo, "", "", "image dimensions not a power of two!", false},
    {Reason::NameTooLong, "", "", "texture name too long!", false},
    {Reason::SameTarget, "", "", "same texture as an earlier image!", false},
    {Reason::InvalidSidecar, "invalid .wal_json", "invalid .wal_json", "invalid .wal_json!", false},
    {Reason::StaleTable, "", "", "built for another palette!", false},
    {Reason::Folder, "a folder", nullptr, nullptr, true},
    {Reason::NotRegular, "not a regular file", nullptr, nullptr, true},
    {Reason::DanglingLink, "a link that leads nowhere", nullptr, nullptr, true},
    {Reason::NotWritable, "not writable", nullptr, nullptr, true},
    {Reason::WriteFailed, "", "", nullptr, true},
};
constexpr size_t REASON_COUNT = sizeof REASONS / sizeof REASONS[0];

constexpr bool RowsInOrder() {
  for (size_t i = 0; i < REASON_COUNT; ++i) {
    if (static_cast<size_t>(REASONS[i].reason) != i) return false;
  }
  return static_cast<size_t>(Reason::WriteFailed) + 1 == REASON_COUNT;
}
static_assert(RowsInOrder(), "one row per reason, in the order of the enum");

const ReasonRow& RowOf(Reason reason) { return REASONS[static_cast<size_t>(reason)]; }

std::string WithWhy(const std::string& headline, Reason reason, const std::string& detail) {
  const std::string why = ReasonText(reason, detail);
  return why.empty() ? headline : headline + " (" + why + ")";
}

}  // namespace

bool IsWriteFailure(Reason reason) { return RowOf(reason).writing; }

std::string ReasonText(Reason reason, const std::string& detail) {
  const ReasonRow& row = RowOf(reason);
  if (detail.empty() || row.withDetail == nullptr) return row.why;
  if (row.withDetail[0] == '\0') return detail;
  return std::string(row.withDetail) + ": " + detail;
}

Status Fault(Reason reason, const std::string& detail) {
  return Status::Fail(reason, ReasonText(reason, detail), detail);
}

Status ReadFailure(const std::string& path, Reason reason, const std::string& detail) {
  return Status::Fail(reason, WithWhy(path + ": unable to read!", reason, detail), detail);
}

Status WriteFailure(const std::string& path, Reason reason, const std::string& detail) {
  return Status::Fail(reason, WithWhy(path + ": unable to write!", reason, detail), detail);
}

Status LoadFailure(const std::string& path, Reason reason, const std::string& detail) {
  return Status::Fail(reason, WithWhy("Couldn't load " + path, reason, detail), detail);
}

Status Refusal(const std::string& path, Reason reason, const std::string& detail) {
  const char* headline = RowOf(reason).headline;
  std::string text = path + ": " + (headline != nullptr ? headline : "unable to read!");
  if (!detail.empty()) text += " (" + detail + ")";
  return Status::Fail(reason, text, detail);
}

std::string SizeText(uint64_t width, uint64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace kaltex
