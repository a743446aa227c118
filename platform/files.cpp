// Regular files for reading, whole-file reads, safe replacement of a file and
// folder identity.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <climits>
#include <new>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "temp_registry.h"

namespace kaltex {
namespace {

// The system's text for an error number ("Permission denied").
std::string SystemErrorText(int error) {
  char buffer[256] = {};
  // The GNU form returns the text (which may not be the buffer).
  return strerror_r(error, buffer, sizeof buffer);
}

// The process's umask, learnt once: this program never changes it.  Read
// from /proc/self/status, which leaves it as it is; setting it and back (the
// only other way) would for a moment give the files and folders other
// threads make the wrong mode.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value = 0;
      bool found = false;
      while (!found && std::fgets(line, sizeof line, status) != nullptr) {
        found = std::sscanf(line, "Umask: %o", &value) == 1;
      }
      std::fclose(status);
      if (found) return mode_t(value & 0777);
    }
    const mode_t current = umask(0);
    umask(current);
    return current;
  }();
  return mask;
}

mode_t NewFileMode() { return 0666 & ~ProcessUmask(); }

// What is at path: absent, a regular file that may be replaced (its status,
// links followed, in st), or something that must be left alone (why in
// refusal; errno holds the system's reason when it is WriteFailed).
TargetState ExamineTarget(const std::string& path, struct stat& st, Reason& refusal) {
  refusal = Reason::Ok;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return TargetState::Absent;
    refusal = Reason::WriteFailed;
    return TargetState::Protected;
  }
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    refusal = S_ISDIR(st.st_mode) ? Reason::Folder : Reason::NotRegular;
    return TargetState::Protected;
  }
  // A file its owner may not write is read-only, also for root; otherwise the
  // running user's own right to write it decides.
  if ((st.st_mode & S_IWUSR) == 0 || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    refusal = Reason::NotWritable;
    return TargetState::Protected;
  }
  return TargetState::Replaceable;
}

// What an open that failed with error says.
Status OpenFailure(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR) return ReadFailure(path, Reason::NotFound);
  if (error == EMFILE || error == ENFILE) return ReadFailure(path, Reason::NoHandle);
  return ReadFailure(path, Reason::Io, SystemErrorText(error));
}

// The new file takes over what the replaced one had: its permission bits and,
// when the program runs as root, its owner and group.
bool TakeOverAttributes(int fd, const struct stat& old) {
  if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  return fchmod(fd, old.st_mode & 0777) == 0;
}

// Six letters for a temporary file name.
std::string RandomSuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}() ^ static_cast<uint64_t>(getpid())};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += letters[generator() % (sizeof letters - 1)];
  return suffix;
}

// Temporary files are named "." + the target's name (its first 200 bytes) +
// TEMP_MARK + six letters or digits: a name no other program uses, so that a
// run can tell the ones that runs before it left behind.
const char TEMP_MARK[] = ".kaltex-";
constexpr size_t TEMP_MARK_LENGTH = sizeof TEMP_MARK - 1;
constexpr size_t TEMP_SUFFIX_LENGTH = 6;
constexpr size_t TEMP_NAME_BYTES = 200;

bool IsTemporaryName(const std::string& name) {
  const size_t tail = TEMP_MARK_LENGTH + TEMP_SUFFIX_LENGTH;
  if (name.size() < 1 + tail || name[0] != '.') return false;
  if (name.compare(name.size() - tail, TEMP_MARK_LENGTH, TEMP_MARK) != 0) return false;
  for (size_t i = name.size() - TEMP_SUFFIX_LENGTH; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Creates a new temporary file next to target and locks it (the lock says
// that a running program is writing it; lockFd keeps it).  Its name is
// registered for removal on a terminating signal before the file exists, so
// that no signal can find a file it does not know.
int CreateTemporary(const std::string& folder, const std::string& name, std::string& tempPath,
                    int& slot, int& lockFd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = JoinPath(folder, "." + name.substr(0, TEMP_NAME_BYTES) + TEMP_MARK + RandomSuffix());
    if (!RegisterTemporaryFile(tempPath.c_str(), slot)) return -1;
    int fd = open(tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      ForgetTemporaryFile(slot);
      slot = -1;
      if (error != EEXIST) {
        errno = error;
        return -1;
      }
      continue;
    }
    // Another run's clean-up may have found the file before it was locked:
    // it removes only files it could lock, so once the lock is held the file
    // is ours unless it is gone already.  A file system without locks gives
    // an unlocked file.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_nlink == 0) {
      close(fd);
      ForgetTemporaryFile(slot);
      slot = -1;
      continue;
    }
    lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return fd;
  }
  return -1;
}

// Removes the file at path when it is a temporary file that no running
// program holds: it is locked here first, so a file being written is never
// touched, and it must still be the file that was locked.
void RemoveIfAbandoned(int folderFd, const std::string& name) {
  int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held {}, there {};
  if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      fstatat(folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      there.st_dev == held.st_dev && there.st_ino == held.st_ino) {
    unlinkat(folderFd, name.c_str(), 0);
  }
  close(fd);
}

// Once per folder and run, before the first file is written there: the
// temporary files that earlier runs left (killed, or at a power cut) go.
void RemoveAbandonedTemporaries(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::pair<uint64_t, uint64_t>> swept;
  int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  struct stat st {};
  bool first = false;
  if (fstat(folderFd, &st) == 0) {
    std::lock_guard<std::mutex> lock(mutex);
    first = swept.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second;
  }
  if (!first) {
    close(folderFd);
    return;
  }
  std::vector<std::string> abandoned;
  if (DIR* listing = fdopendir(dup(folderFd))) {
    while (dirent* entry = readdir(listing)) {
      if (IsTemporaryName(entry->d_name)) abandoned.push_back(entry->d_name);
    }
    closedir(listing);
  }
  for (const std::string& name : abandoned) RemoveIfAbandoned(folderFd, name);
  close(folderFd);
}

}  // namespace

InputFile::~InputFile() {
  if (fd_ >= 0) close(fd_);
}

namespace {
int64_t Nanoseconds(const struct timespec& time) {
  return int64_t(time.tv_sec) * 1000000000 + int64_t(time.tv_nsec);
}
FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = uint64_t(st.st_dev);
  identity.inode = uint64_t(st.st_ino);
  identity.size = int64_t(st.st_size);
  identity.modified = Nanoseconds(st.st_mtim);
  identity.changed = Nanoseconds(st.st_ctim);
  return identity;
}
// Notes are extended attributes of the user namespace.
std::string NoteAttribute(const std::string& name) { return "user." + name; }
}  // namespace

Status InputFile::Open(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  start_ = 0;
  holding_ = false;
  held_ = ByteBuffer{};
  // Non-blocking open so that a FIFO cannot hang the program; only regular
  // files are accepted, and for them the flag changes nothing.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return OpenFailure(path, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return OpenFailure(path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return ReadFailure(path, S_ISDIR(st.st_mode) ? Reason::Folder : Reason::NotRegular);
  }
  fd_ = fd;
  length_ = static_cast<int64_t>(st.st_size);
  identity_ = IdentityOf(st);
  return Status::Ok();
}

void InputFile::Hold(ByteBuffer bytes, const FileIdentity& identity) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  start_ = 0;
  held_ = std::move(bytes);
  holding_ = true;
  length_ = int64_t(held_.size());
  identity_ = identity;
}

bool InputFile::Narrow(uint64_t offset, uint64_t length) {
  if (!IsOpen() || offset > uint64_t(length_) || length > uint64_t(length_) - offset) return false;
  start_ += offset;
  length_ = int64_t(length);
  return true;
}

size_t InputFile::ReadAt(uint64_t offset, void* destination, size_t count) const {
  if (!IsOpen() || offset >= uint64_t(length_)) return 0;
  // Never past the end of the part (the file's end when it is whole).
  count = size_t(std::min<uint64_t>(count, uint64_t(length_) - offset));
  offset += start_;
  if (holding_) {
    std::memcpy(destination, held_.data() + offset, count);
    return count;
  }
  char* out = static_cast<char*>(destination);
  size_t done = 0;
  while (done < count) {
    ssize_t n = pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

Status ReadWholeFile(const std::string& path, ByteBuffer& bytes, uint64_t maxBytes,
                     FileIdentity* identity) {
  bytes.clear();
  InputFile file;
  Status opened = file.Open(path);
  if (!opened.ok()) return opened;
  if (identity != nullptr) *identity = file.Identity();
  const uint64_t length = static_cast<uint64_t>(file.Length());
  if (length > maxBytes) return ReadFailure(path, Reason::TooLarge, std::to_string(length) + " bytes");
  try {
    ResizeDiscarding(bytes, static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return ReadFailure(path, Reason::NoMemory);
  }
  errno = 0;
  if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
    const int error = errno;
    bytes.clear();
    // A file that shrank since it was opened reads short without an error.
    if (error == 0) return ReadFailure(path, Reason::Damaged);
    return ReadFailure(path, Reason::Io, SystemErrorText(error));
  }
  return Status::Ok();
}

TargetState InspectTarget(const std::string& path) {
  struct stat st {};
  Reason refusal;
  return ExamineTarget(path, st, refusal);
}

void Replacement::Fail(Reason reason, int error) {
  failed_ = true;
  if (!status_.ok()) return;  // the first reason is the one that counts
  status_ = WriteFailure(targetPath_, reason, error != 0 ? SystemErrorText(error) : "");
}

Replacement::Replacement(const std::string& target) : targetPath_(target) {
  std::string folder, name;
  SplitPath(target, folder, name);
  if (name.empty() || name == "." || name == "..") {
    Fail(Reason::Folder);
    return;
  }
  // Only an absent target or a writable regular file is replaced: never a
  // folder, a link that leads nowhere or to something else than a file, a
  // FIFO, a device, or a file that is not the running user's to change.
  struct stat old {};
  Reason refusal;
  TargetState state = ExamineTarget(target, old, refusal);
  if (state == TargetState::Protected) {
    Fail(refusal, refusal == Reason::WriteFailed ? errno : 0);
    return;
  }
  RemoveAbandonedTemporaries(folder);
  int fd = CreateTemporary(folder, name, tempPath_, registrySlot_, lockFd_);
  if (fd < 0) {
    Fail(Reason::WriteFailed, errno);
    return;
  }
  bool ready = state == TargetState::Replaceable ? TakeOverAttributes(fd, old)
                                                 : fchmod(fd, NewFileMode()) == 0;
  if (!ready) {
    Fail(Reason::WriteFailed, errno);
    close(fd);
    Discard();
    return;
  }
  fd_ = fd;
}

Replacement::~Replacement() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
    Discard();
  } else if (lockFd_ >= 0) {
    Release();
  }
}

void Replacement::Discard() {
  unlink(tempPath_.c_str());
  Release();
}

// The temporary file is gone (renamed or removed): no signal needs to remove
// it, and its lock is given up.
void Replacement::Release() {
  ForgetTemporaryFile(registrySlot_);
  registrySlot_ = -1;
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
}

bool Replacement::Write(const void* bytes, size_t count) {
  if (fd_ < 0 || failed_) return false;
  flushed_ = false;
  const char* in = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd_, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail(Reason::WriteFailed, errno);
      break;
    }
    // A write that takes nothing: the device has no room left.
    if (n == 0) {
      Fail(Reason::WriteFailed, ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  return !failed_;
}

bool Replacement::Flush() {
  if (fd_ < 0 || failed_) return false;
  if (flushed_) return true;  // nothing written since
  if (fsync(fd_) != 0) Fail(Reason::WriteFailed, errno);
  flushed_ = !failed_;
  return !failed_;
}

void Replacement::FlushTogether(const std::vector<Replacement*>& files) {
  // Each file's file system, and one file of each.
  std::vector<std::pair<dev_t, Replacement*>> waiting;
  std::vector<std::pair<dev_t, Replacement*>> systems;
  for (Replacement* file : files) {
    if (file == nullptr || file->fd_ < 0 || file->failed_ || file->flushed_) continue;
    struct stat st {};
    if (fstat(file->fd_, &st) != 0) continue;  // its own flush says why
    waiting.emplace_back(st.st_dev, file);
    bool known = false;
    for (const auto& system : systems) known = known || system.first == st.st_dev;
    if (!known) systems.emplace_back(st.st_dev, file);
  }
  for (const auto& system : systems) {
    // Everything written on the file system is on disk once syncfs returns
    // 0 (it reports write-back errors since Linux 5.8).
    const bool synced = syncfs(system.second->fd_) == 0;
    for (const auto& file : waiting) {
      if (file.first != system.first) continue;
      if (synced) {
        file.second->flushed_ = true;
      } else {
        file.second->Flush();
      }
    }
  }
}

void Replacement::SetModified(int64_t nanoseconds) {
  if (fd_ < 0 || failed_) return;
  flushed_ = false;
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {time_t(nanoseconds / 1000000000), long(nanoseconds % 1000000000)}};
  if (futimens(fd_, times) != 0) Fail(Reason::WriteFailed, errno);
}

bool Replacement::SetNote(const std::string& name, const std::string& value) {
  if (fd_ < 0 || failed_) return false;
  flushed_ = false;
  return fsetxattr(fd_, NoteAttribute(name).c_str(), value.data(), value.size(), 0) == 0;
}

// Flushes and closes the temporary file; false when anything went wrong.
bool Replacement::Finish() {
  if (!failed_ && !flushed_ && fsync(fd_) != 0) Fail(Reason::WriteFailed, errno);
  if (close(fd_) != 0) Fail(Reason::WriteFailed, errno);
  fd_ = -1;
  return !failed_;
}

Replacement::NewFile Replacement::CommitAsNew() {
  if (fd_ < 0) {
    if (status_.ok()) Fail(Reason::WriteFailed, EBADF);
    return NewFile::Failed;
  }
  bool ok = Finish();
  // renameat2 refuses an existing target atomically; where the file system
  // cannot do that, a hard link does the same.
  int result = -1;
  if (ok) {
    result = renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, targetPath_.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      result = link(tempPath_.c_str(), targetPath_.c_str());
      if (result == 0) unlink(tempPath_.c_str());
    }
  }
  NewFile outcome = !ok ? NewFile::Failed : result == 0 ? NewFile::Created
                                          : errno == EEXIST ? NewFile::Exists : NewFile::Failed;
  if (ok && outcome == NewFile::Failed) Fail(Reason::WriteFailed, errno);
  if (outcome == NewFile::Created) {
    Release();
  } else {
    Discard();
  }
  return outcome;
}

Status Replacement::CommitBoth(Replacement& first, Replacement& second) {
  Replacement* both[2] = {&first, &second};
  bool ok = true;
  for (Replacement* file : both) {
    if (file->fd_ < 0) {
      if (file->status_.ok()) file->Fail(Reason::WriteFailed, EBADF);
      ok = false;
    } else if (!file->Finish()) {
      ok = false;
    }
  }
  // Checked again: a target may have changed while the files were written.
  for (Replacement* file : both) {
    struct stat st {};
    Reason refusal;
    if (ok && ExamineTarget(file->targetPath_, st, refusal) == TargetState::Protected) {
      file->Fail(refusal, refusal == Reason::WriteFailed ? errno : 0);
      ok = false;
    }
  }
  int pair = -1;
  if (ok && RegisterRenamePair(first.tempPath_.c_str(), first.targetPath_.c_str(),
                               second.tempPath_.c_str(), second.targetPath_.c_str(),
                               pair) == PairRegistration::Ending) {
    // A terminating signal's handler is ending the program on another
    // thread and will not see this pair: nothing is renamed.
    for (;;) pause();
  }
  bool renamed[2] = {false, false};
  for (int i = 0; i < 2 && ok; ++i) {
    renamed[i] = rename(both[i]->tempPath_.c_str(), both[i]->targetPath_.c_str()) == 0;
    if (!renamed[i]) {
      both[i]->Fail(Reason::WriteFailed, errno);
      ok = false;
    }
  }
  ForgetRenamePair(pair);
  for (int i = 0; i < 2; ++i) {
    Replacement& file = *both[i];
    if (file.fd_ >= 0) {
      close(file.fd_);
      file.fd_ = -1;
    }
    if (renamed[i]) {
      file.Release();
    } else {
      file.Discard();
    }
  }
  return first.failed_ ? first.status_ : second.status_;
}

Status Replacement::Commit() {
  if (fd_ < 0) {
    if (status_.ok()) Fail(Reason::WriteFailed, EBADF);
    return status_;
  }
  bool ok = Finish();
  // Checked again: the target may have changed while the file was written.
  if (ok) {
    struct stat st {};
    Reason refusal;
    if (ExamineTarget(targetPath_, st, refusal) == TargetState::Protected) {
      Fail(refusal, refusal == Reason::WriteFailed ? errno : 0);
      ok = false;
    }
  }
  if (ok && rename(tempPath_.c_str(), targetPath_.c_str()) != 0) {
    Fail(Reason::WriteFailed, errno);
    ok = false;
  }
  if (ok) {
    Release();
  } else {
    Discard();
  }
  return status_;
}

bool FolderIdentity(const std::string& path, uint64_t& device, uint64_t& inode) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  device = static_cast<uint64_t>(st.st_dev);
  inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return stamp;
  stamp.kind = S_ISREG(st.st_mode)   ? EntryKind::File
               : S_ISDIR(st.st_mode) ? EntryKind::Folder
                                     : EntryKind::Other;
  stamp.modified = Nanoseconds(st.st_mtim);
  stamp.identity = IdentityOf(st);
  return stamp;
}

int64_t WallClockNow() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

bool ReadFileNote(const std::string& path, const std::string& name, std::string& value) {
  value.clear();
  // A note is small: one read into room for the largest kept.
  char buffer[1024];
  const ssize_t got = getxattr(path.c_str(), NoteAttribute(name).c_str(), buffer, sizeof buffer);
  if (got < 0) return false;
  value.assign(buffer, size_t(got));
  return true;
}

bool WriteFileNote(const std::string& path, const std::string& name, const std::string& value) {
  return setxattr(path.c_str(), NoteAttribute(name).c_str(), value.data(), value.size(), 0) == 0;
}

Status MakeFolders(const std::string& path) {
  auto failure = [](int error) { return Status::Fail(Reason::WriteFailed, "", SystemErrorText(error)); };
  struct stat st {};
  if (path.empty()) return Status::Ok();
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Status::Ok() : failure(ENOTDIR);
  // A path the system would refuse at its end is refused before any folder
  // is made on the way.
  if (path.size() >= PATH_MAX) return failure(ENAMETOOLONG);
  // Each folder from the top down: the ones that exist are passed, the
  // missing ones made.  When one cannot be had, the ones made here go again.
  std::vector<std::string> made;
  const auto undo = [&made](const Status& failed) {
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) rmdir(folder->c_str());
    return failed;
  };
  size_t position = 0;
  while (position != std::string::npos) {
    position = path.find('/', position + 1);
    const std::string folder = path.substr(0, position);
    if (folder.empty() || folder.back() == '/') continue;
    if (mkdir(folder.c_str(), 0777) == 0) {
      made.push_back(folder);
      continue;
    }
    const int error = errno;
    if (error == EEXIST) {
      if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
      // What stands there: a link that leads nowhere, or no folder at all.
      const bool link = lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
      return undo(link ? Status::Fail(Reason::DanglingLink, "") : failure(ENOTDIR));
    }
    // A folder above that cannot be made may still exist (a root we may
    // not write in): only the last component's failure counts then.
    if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return undo(failure(error));
  }
  return Status::Ok();
}

}  // namespace kaltex
