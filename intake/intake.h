// Image intake through FreeImage (the only code that calls it) and the
// overwrite prompt.
#pragma once
#include <cstdint>
#include <string>

#include "intake/source_image.h"

// 0 = loaded, 1 = not loaded (the record is then empty).  Pictures over the
// size ceiling of intake/decoders.h, pictures whose data does not cover what
// their header claims, and formats other than TGA, PCX, BMP, PNG, JPEG and
// GIF are not loaded (see LoadSourceImageFromBytes).
int LoadSourceImage(SourceImage& image, const std::string& path);
void FreeSourceImage(SourceImage& image);
// The entry up to and including its last "." in the file-name part, then
// "wal"; an entry whose file name has no "." gets ".wal" appended.
std::string OutputNameFor(const std::string& entry);
// Loads and checks one entry; prints its message and returns false when it
// is rejected.  flags: the OptionFlags word (FLAG_NOCHECK is read).
bool IntakeEntry(const std::string& entry, SourceImage& image, uint32_t flags,
                 std::string& outputName);

// Decides about an existing target (a plain, read-only or hidden file; a
// folder or system entry counts as absent).  True = write (the writer
// replaces the file by renaming over it), false = leave it.  May set
// replaceMask or skipMask in flags.
bool ConfirmOverwrite(const std::string& path, uint32_t& flags, uint32_t replaceMask,
                      uint32_t skipMask);
// Shows message + "? [" + choices + "]" and returns the 1-based answer
// number.  At end of input it answers with the choice whose letter is "n"
// (0 when there is none).
int ChoicePrompt(const std::string& message, const std::string& choices);
