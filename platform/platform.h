// The operating-system layer: the only code that calls POSIX or talks to the
// terminal.  Everything above it sees plain values: console text, whole
// files, sorted folder listings, safe replacements, threads and memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/core.h"

namespace kaltex {

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

// Sets the program's memory up at start: large buffers backed by the
// processor's large pages where the system offers them, and, under an
// address-space limit (ulimit -v), every thread's memory from the one heap
// (a heap per thread reserves tens of megabytes of address space each, and a
// thread without one pays a whole page for every small block) and each large
// buffer mapped on its own, so that the room of one freed goes back whole.
void ConfigureMemory();
// Asks the allocator to keep memory that is freed (up to a few dozen
// megabytes) for the next allocation instead of handing it back to the
// system: a batch that frees and allocates large buffers all the time then
// stops paying a page fault for every page of every buffer.  Not under an
// address-space limit, where room given back counts for more.
void KeepFreedMemory();
// The address space still free under the limit (ulimit -v); the largest
// number when there is no limit.
uint64_t AddressSpaceLeft();

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------

// A thread for background work.  It runs on a small stack
// (WORKER_STACK_BYTES), so that many of them fit in a limited address space
// (under a limit, a new worker's stack may take at most a quarter of the
// room left: no thread is started beyond that),
// and the signals meant for the whole program (Ctrl-C, termination, hang-up,
// a closed pipe, terminal stop and resize, timers) are blocked in it, so that
// their handlers always run on the thread that started the workers, the one
// that creates temporary files.  Faults of the thread's own (a crash) still
// reach it.  Whatever the work throws ends the thread, not the program: it is
// kept and handed to the thread that joins.  The thread is joined at the
// latest when its handle goes.
constexpr size_t WORKER_STACK_BYTES = size_t{1} << 20;
class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() { Join(); }
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) noexcept;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts work on a new thread.  False, with nothing started, when the
  // system gives no thread (its limit, or no room for the stack) or there is
  // no memory to hand the work over.
  bool Start(std::function<void()> work) noexcept;
  bool running() const { return state_ != nullptr; }
  // Waits for the thread to end (at once when none runs); what its work
  // threw, or null.
  std::exception_ptr Join() noexcept;

  struct State;  // what the thread and its handle share

 private:
  State* state_ = nullptr;
};
// How many threads can run at once here (at least 1).
unsigned ProcessorCount();

// ---------------------------------------------------------------------------
// Shared libraries
// ---------------------------------------------------------------------------

// Loads a shared library by its file name, looked for where the system looks
// for the libraries a program is linked with, for the rest of the run.  Null
// when it cannot be loaded; why then holds the system's text.  Several
// threads may load at once.
void* OpenSharedLibrary(const std::string& name, std::string& why);
// The address of a function of a library OpenSharedLibrary gave, or null
// when it has none by that name.
void* SharedLibrarySymbol(void* library, const char* name);

// ---------------------------------------------------------------------------
// Console
//
// Two output streams: standard output for progress, the usage sheet and the
// report; standard error for problems.  Each line goes out whole, written at
// once, and a stream writes what it holds before the other writes, so that a
// terminal, or both streams sent to one file, show the lines in the order
// they happened.  Each stream that is a terminal gets ANSI foreground colours
// (not when NO_COLOR is set and not empty, nor when TERM is "dumb"); cursor
// moves are escape sequences on a standard output that is a terminal (not a
// "dumb" one); the width comes from the terminal.  Off a terminal no escape
// sequence is ever written, the width is 80 and the layer tracks the column
// itself: text that fills the last column ends its line as a terminal's
// deferred wrap does (the next text starts a new line, a line break that
// follows adds no empty line), and no line is broken anywhere else.  Keys
// come from standard input: in a terminal it is switched to key mode
// (non-canonical, no echo) only while a key is awaited, and put back right
// after and at every exit (normal end, error, Ctrl-C, SIGTERM).  Putting it
// back never stops the program: one that runs in the background leaves the
// terminal to the shell.
// ---------------------------------------------------------------------------

// Opens each of standard input, output and error that the program was
// started without on /dev/null (so that no file the program opens later can
// take its number: no output line lands in a file the program writes and no
// byte of a file it reads is taken for a key), sets the locale
// from the environment, detects terminals and installs the signal handlers
// (a signal ignored at start, as under nohup, stays ignored).  Safe to
// repeat.
void ConsoleInit();
// Restores the terminal and flushes output.  Safe to repeat; also run at exit.
void ConsoleShutdown();

enum class Stream {
  Output,  // standard output
  Error,   // standard error
};

// Text on standard output, or on the stream given, byte for byte (but that a
// control character a terminal would act on shows there as "?").
void Print(const std::string& text, Stream stream = Stream::Output);
void PrintLine(const std::string& text, Stream stream = Stream::Output);
void NewLine(Stream stream = Stream::Output);
// Foreground colour 0-15 (7 light grey, 8 dark grey, 15 white).
void SetColor(int color, Stream stream = Stream::Output);
// The width of standard output.
int ConsoleWidth();
// Moves to column c (from 1) of the current line; a line break first when the
// cursor stands right of c.  A c beyond the width becomes c modulo the width.
void TabTo(int column);
void MoveCursor(int row, int column);
// W copies of the banner rule glyph (U+2500 in a UTF-8 locale, byte 196
// otherwise), with or without a line break after it.
void PrintRule(int count, bool lineBreak);
// Standard output is a terminal.
bool OutputIsTerminal();
// Standard output is a terminal that takes cursor moves (TERM is not "dumb").
bool OutputMovesCursor();

// Key mode for as long as the object lives, when standard input is a terminal
// and the program runs in the foreground.  Scopes nest; WaitForKey, PollKey
// and the cursor query open one of their own.
class KeyWait {
 public:
  KeyWait();
  ~KeyWait();
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;
};

bool InputIsTerminal();

// Where a question began on the screen, to wipe it whole afterwards.
struct PromptMark {
  int row = 0;
  int column = 0;
  int width = 0;
  unsigned scrolls = 0;
  unsigned resizes = 0;
};
// The cursor now (asked of the terminal when it answers).
PromptMark MarkPrompt();
// Blanks text, printed since mark, and puts the cursor back where it began:
// also when it wrapped over several lines, when it made the screen scroll,
// and when the window was resized since.
void WipePrompt(const PromptMark& mark, const std::string& text);

// The oldest queued key without waiting: "" when none, one byte for a key
// with a character, two bytes (255, code) for a key without one.
std::string PollKey();
// Returns once a key is queued (it stays queued), or at once at end of input.
void WaitForKey();
// True once standard input has reached its end and no key is queued.
bool KeyInputEnded();

// Seconds from a monotonic clock.
double MonotonicSeconds();

// ---------------------------------------------------------------------------
// Paths
// ---------------------------------------------------------------------------

// The path with every "\" turned into "/" (for paths the user typed).
std::string PosixPath(const std::string& path);
// A folder as the user typed it, cleaned: "\" and "/" both separate, spaces
// around each component and "." components go, ".." removes the component
// before it (a leading ".." stays, one above the root goes), a trailing "/"
// is added; a leading "/" keeps the path absolute.  "" for a path that
// cleans to nothing ("", ".", "./").  Text only: nothing is looked at.
std::string NormalizePath(const std::string& path);
// Splits a path at its last "/": the folder ("." when there is none, "/" for a
// name at the root) and the last component (empty when the path ends in "/").
void SplitPath(const std::string& path, std::string& folder, std::string& name);
// A file name without its extension: up to its last "." ("" for ".png").
std::string FileStem(const std::string& name);
// The path up to and including the last "." of its file-name part, then
// extension; a file name without "." gets "." + extension appended.
std::string ReplaceExtension(const std::string& path, const std::string& extension);
// Whether the path ends in "." + extension, letter case ignored.
bool HasExtension(const std::string& path, const std::string& extension);
// folder + "/" + name without doubling a trailing "/".
std::string JoinPath(const std::string& folder, const std::string& name);
// The path as an absolute path: a relative one is joined to the current
// folder as the user reached it (the environment's PWD when it is absolute,
// has no "." or ".." component and names the same folder as "."; otherwise
// the system's own name for it, in which links are resolved), then "." and
// ".." components and repeated "/" are resolved
// as text (links are not followed; ".." at the root stays at the root); it
// ends in "/" when the path did.  Only "/" separates.  When the current
// folder cannot be told, a relative path is resolved as if it stood at the
// root.
std::string AbsolutePath(const std::string& path);
// The same with folder (absolute, or "" when it cannot be told) as the
// current folder: for a caller that looked it up once.
std::string AbsolutePathIn(const std::string& folder, const std::string& path);
// The current folder as AbsolutePath takes it.
std::string CurrentFolder();
// The components of a path with "." and ".." resolved as text, without the
// root and without empty ones: "/a/./b/" gives a, b.
std::vector<std::string> PathComponents(const std::string& path);
// The part of path below folder when it lies below it, both taken as
// absolute paths (AbsolutePath): "art/e1/x.tga" below "./art" is
// "e1/x.tga"; otherwise the file name of path ("x.tga").
std::string PathBelow(const std::string& folder, const std::string& path);

// ---------------------------------------------------------------------------
// Folders and entries.  Links are followed.
// ---------------------------------------------------------------------------

enum class EntryKind {
  Missing,  // nothing there
  File,     // a regular file
  Folder,   // a directory
  Other,    // a device, FIFO, socket, dangling or looping link
};

struct FolderEntry {
  std::string name;
  EntryKind kind = EntryKind::Missing;
  bool readOnly = false;  // a regular file its owner may not write
  bool hidden = false;    // the name begins with "."
};

// What is at path (the path is taken letter for letter).
FolderEntry InspectEntry(const std::string& path);
bool IsFile(const std::string& path);

// One folder's entries, read once and looked up by name without going back
// to the disk: every entry but "." and "..", sorted by lower-cased name, ties
// by raw bytes (the same order on every file system).
class FolderListing {
 public:
  FolderListing() = default;
  explicit FolderListing(const std::string& folder);
  // A listing of the entries given (a folder inside an archive), put in
  // listing order.
  explicit FolderListing(std::vector<FolderEntry> entries);
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  // False when the folder could not be opened (the listing is then empty).
  bool listed() const { return listed_; }
  const std::vector<FolderEntry>& entries() const { return entries_; }
  // The entry called name, byte for byte; nullptr when there is none.
  const FolderEntry* Find(const std::string& name) const;
  // Whether a regular file's name starts with prefix, byte for byte.
  bool HasFileStartingWith(const std::string& prefix) const;
  // The entries whose names are name when both are lower-cased (LowerCase),
  // in listing order.
  std::vector<const FolderEntry*> SameIgnoringCase(const std::string& name) const;

 private:
  // Entries whose names start with prefix when ASCII letter case is ignored:
  // a run of neighbours in listing order, [first, last).
  std::pair<size_t, size_t> RunStartingWith(const std::string& prefix, bool whole) const;

  bool listed_ = false;
  std::vector<FolderEntry> entries_;
  // Lower-cased names and the positions of the entries that have them, made
  // on the first look-up that ignores case.
  mutable std::once_flag lowered_once_;
  mutable std::vector<std::pair<std::string, size_t>> lowered_;
};

// The folders of one run, each listed the first time it is asked for and then
// kept: a folder is read once however many look-ups go to it, and every
// look-up sees it as it was then.  "a/b", "a/b/" name the same listing, as do
// "", "." and "./".  Safe to use from several threads.
class FolderListings {
 public:
  FolderListings();
  ~FolderListings();
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;
  const FolderListing& Get(const std::string& folder) const;
  // Sets what folder holds, for a folder that is none on disk (one inside an
  // archive), unless it has been listed already.
  void Provide(const std::string& folder, std::vector<FolderEntry> entries) const;
  // How many folders have been read so far.
  size_t Count() const;
  // The current folder (CurrentFolder), looked up the first time: a run
  // does not change folders, and a path is made absolute once a file.
  const std::string& CurrentFolder() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
// Whether a folder can be listed: Missing also when the path is no folder.
enum class FolderCheck { Readable, Missing, Unreadable };
FolderCheck CheckFolder(const std::string& folder);
// Folder identity for cycle detection: false when the path is no folder.
bool FolderIdentity(const std::string& path, uint64_t& device, uint64_t& inode);
// What tells one file and its state from another: the device and inode it
// lives at, its size, and its modification and status-change times
// (nanoseconds since the epoch).  A file replaced, moved in, copied with its
// time or written to in place differs in at least one of them.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified == other.modified && changed == other.changed;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
// When the entry at path was last modified, links followed: nanoseconds
// since the epoch, and whether it is a regular file, with its identity.
// kind Missing when nothing (or a dangling link) is there.
struct FileStamp {
  EntryKind kind = EntryKind::Missing;
  int64_t modified = 0;
  FileIdentity identity;
};
FileStamp StampOf(const std::string& path);
// The system's clock now: nanoseconds since the epoch.
int64_t WallClockNow();

// Small notes kept with a file (extended attributes in the "user."
// namespace), which travel with it when it is renamed and are not files of
// their own.  Reading follows links.  False when there is no such note, the
// file system keeps none, or it cannot be read (value then empty).
bool ReadFileNote(const std::string& path, const std::string& name, std::string& value);
// Sets the note, links followed; false when the file system keeps no notes,
// has no room for it, or the file is not the running user's to change.
bool WriteFileNote(const std::string& path, const std::string& name, const std::string& value);
// Makes the folder at path and every missing folder above it.  Ok when it
// is (or already was) a folder; otherwise WriteFailed with the system's text
// ("Not a directory" when something else stands on the way, "File name too
// long" for a path the system cannot take), or DanglingLink for a link on
// the way that leads nowhere; the folders it made are then removed again.
// The status's message is empty: the caller names what could not be written.
Status MakeFolders(const std::string& path);

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

// A regular file open for reading; closed when the object goes.  A folder, a
// FIFO or a device is never opened (and a FIFO cannot block the open).  A
// failed open says why: NotFound, NoHandle, Folder, NotRegular, or Io with
// the system's text (": unable to read! (...)" for the path).
class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  Status Open(const std::string& path);
  // Makes the open file's bytes from offset, length long, the whole file:
  // Length() is length and ReadAt counts from offset (a file stored inside
  // an archive).  False, with the file left as it was, when that part is
  // not inside it.
  bool Narrow(uint64_t offset, uint64_t length);
  // Makes bytes in memory the file (one unpacked from an archive), with the
  // identity given.
  void Hold(ByteBuffer bytes, const FileIdentity& identity);
  bool IsOpen() const { return fd_ >= 0 || holding_; }
  // The length when the file was opened; -1 when it is not open.
  int64_t Length() const { return IsOpen() ? length_ : -1; }
  // The file as it was when it was opened.
  const FileIdentity& Identity() const { return identity_; }
  // Bytes transferred from offset (counted from 0); short at the end.
  size_t ReadAt(uint64_t offset, void* destination, size_t count) const;

 private:
  int fd_ = -1;
  int64_t length_ = -1;
  uint64_t start_ = 0;
  FileIdentity identity_;
  bool holding_ = false;
  ByteBuffer held_;
};

// The whole of a regular file when it holds at most maxBytes, into a buffer
// that keeps its room from one file to the next.  Besides the reasons of an
// open: TooLarge (more than maxBytes), NoMemory, Io.
// When identity is given, it receives the file as it was when opened.
Status ReadWholeFile(const std::string& path, ByteBuffer& bytes, uint64_t maxBytes,
                     FileIdentity* identity = nullptr);

// ---------------------------------------------------------------------------
// Writing: safe replacement of a file.  The new content goes to a temporary
// file in the target's folder, which is renamed over the target only when
// complete.  The temporary file is removed on failure, when the object goes
// without a commit, and on every signal that ends the program (Ctrl-C,
// SIGTERM, SIGHUP, a closed pipe, timers, SIGUSR1/2, CPU and file-size
// limits).  It is named "." + the target's name + ".kaltex-" + six letters
// and locked while it is written; the first replacement in a folder removes
// the temporary files there that no running program holds (left by a run
// that was killed).  Make replacements on the main thread (the one that
// handles those signals); the writes and the commit may then go on in a
// worker.  Only a regular file (or a link to
// one) that the running user may write is ever replaced; the new file keeps
// its permission bits and, for root, its owner and group.
// ---------------------------------------------------------------------------

enum class TargetState {
  Absent,       // nothing at the path, not even a dangling link
  Replaceable,  // a regular file, or a link to one, that may be replaced
  Protected,    // anything else: a folder, a link to one, a dangling link, a
                // FIFO, a socket, a device, a file whose owner may not write
                // it or one the running user may not write
};
TargetState InspectTarget(const std::string& path);

class Replacement {
 public:
  explicit Replacement(const std::string& target);
  ~Replacement();  // abandons an uncommitted replacement
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // False when the temporary file could not be made.
  bool IsOpen() const { return fd_ >= 0; }
  // Appends bytes; a short or failed write fails the commit.
  bool Write(const void* bytes, size_t count);
  // Flushes what was written to disk now (fsync), so that the commit has
  // nothing left to fail but the rename; false (and the commit fails) when
  // it cannot be.
  bool Flush();
  // Flushes the files written so far to disk at once: one syncfs for each
  // file system they are on, and where that reports an error, each of its
  // files one by one (Flush), so that the error is its file's.  A file
  // flushed so is not flushed again by its commit.  Any thread; the files
  // must not be written to meanwhile.
  static void FlushTogether(const std::vector<Replacement*>& files);
  // The file's modification time (nanoseconds since the epoch), kept by the
  // rename.
  void SetModified(int64_t nanoseconds);
  // Sets a note (ReadFileNote) on the new file, kept by the rename; false
  // when the file system keeps none or has no room for it (the commit does
  // not fail for that).
  bool SetNote(const std::string& name, const std::string& value);
  // Flushes (fsync), closes and renames over the target; on any error,
  // including an earlier failed write, the temporary file is removed and the
  // status says why (": unable to write! (...)" for the target): Folder,
  // NotRegular or NotWritable for what stands at the target, else
  // WriteFailed with the system's text.
  Status Commit();
  // The same, for a target that must not exist: nothing is replaced, even
  // when a file of that name appeared meanwhile.
  enum class NewFile { Created, Exists, Failed };
  NewFile CommitAsNew();
  // Two files put in place as one: both flushed and closed, then first
  // renamed over its target and second over its own.  When either cannot be
  // written whole, or either target may not be replaced, neither is put in
  // place and the status is the first failure's (first's before second's).
  // A terminating signal between the two renames makes both before the
  // program ends; only a crash of the machine can leave first alone in
  // place, which is why the file that tells whether the pair is up to date
  // goes second.
  static Status CommitBoth(Replacement& first, Replacement& second);
  // Why the replacement failed so far (Ok while it has not).
  const Status& status() const { return status_; }

 private:
  bool Finish();
  void Discard();
  void Fail(Reason reason, int error = 0);
  void Release();
  int fd_ = -1;
  bool flushed_ = false;  // on disk as written (FlushTogether)
  int lockFd_ = -1;  // holds the lock on the temporary file until it is renamed or removed
  int registrySlot_ = -1;
  bool failed_ = false;
  Status status_;
  std::string tempPath_;
  std::string targetPath_;
};

}  // namespace kaltex
