// Temporary files that a terminating signal must remove (platform-internal).
// The table is fixed in size and written so that a signal handler can walk it.
#pragma once

namespace kaltex {

// Records path; false when the table is full or the path too long.
bool RegisterTemporaryFile(const char* path, int& slot);
void ForgetTemporaryFile(int slot);
// Async-signal-safe: unlinks every registered temporary file.
void RemoveRegisteredTemporaryFiles();

// Two temporary files being renamed over their targets as one: a signal
// that ends the program between the two renames finishes both first.  The
// handler runs while other threads go on, so a pair registered once the
// program has begun to end is Ending: its caller renames nothing and waits
// for the end (the handler removes the files).  Unguarded when the table is
// full or a path too long: the renames then go unguarded.
enum class PairRegistration { Registered, Unguarded, Ending };
PairRegistration RegisterRenamePair(const char* firstTemp, const char* firstTarget,
                                    const char* secondTemp, const char* secondTarget, int& slot);
void ForgetRenamePair(int slot);
// Async-signal-safe: marks the program as ending, then renames every
// registered pair's files that are still there, first then second.  Before
// RemoveRegisteredTemporaryFiles.
void FinishRegisteredRenamePairs();

}  // namespace kaltex
