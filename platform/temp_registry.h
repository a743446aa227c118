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
// that ends the program between the two renames finishes both first.
// False when the table is full or a path too long (the renames then go
// unguarded).
bool RegisterRenamePair(const char* firstTemp, const char* firstTarget, const char* secondTemp,
                        const char* secondTarget, int& slot);
void ForgetRenamePair(int slot);
// Async-signal-safe: renames every registered pair's files that are still
// there, first then second.  Before RemoveRegisteredTemporaryFiles.
void FinishRegisteredRenamePairs();

}  // namespace kaltex
