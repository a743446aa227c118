// Folders of animation frames for the frame-chain tests, and the chain rule
// worked out here from a set of names on its own: shared by the tests of the
// next-frame look-up and by those of the program on the same folders.
#pragma once
#include <set>
#include <string>
#include <vector>

namespace support {

// The name of a .wal without its extension, from its last ".".
std::string StemOf(const std::string& file);

// The next frame of the texture whose file name (without extension) is stem,
// among the regular files of its folder: "+" and a digit start a frame; the
// next digit (9 wraps to 0), else 0, when a file is called candidate or
// candidate + "." + anything.  "" when none.
std::string RuleNext(const std::set<std::string>& files, const std::string& stem);

// A folder of frames of every kind the rule knows, per base name: chains that
// wrap, frame 0 alone, 9 wrapping to 0, a last frame without frame 0, other
// extensions and none, longer names that share a start, a folder in place of
// a frame, letter case, dots in the name, names that are no frame.  Images
// are .tga files; files of other extensions count for the chain but are not
// converted.  The folder "+1<base>.d" is returned in folders.
struct FrameSet {
  std::vector<std::string> images;     // converted by the program
  std::vector<std::string> others;     // regular files that are no image
  std::vector<std::string> folders;    // folders that look like frames
};

// The frames of `bases` base names, each of the kinds above in turn.
FrameSet MakeFrameSet(int bases);

// The images and the other regular files of a frame set.
std::set<std::string> RegularFiles(const FrameSet& set);

}  // namespace support
