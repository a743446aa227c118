// The one-key question and the overwrite policy behind it (driver-internal).
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kaltex {

// Shows message + "? [" + choices + "]" and returns the 1-based answer
// number.  At end of input it answers with the choice whose letter is "n"
// (0 when there is none).
// ended, when given, tells whether the answer came from the end of input.
int ChoicePrompt(const std::string& message, const std::string& choices, bool* ended = nullptr);

// Decides about existing targets for the whole run: asks, unless -Replace,
// -SKip or an earlier "Always" / "Skip all" decided already.
class OverwritePolicy {
 public:
  OverwritePolicy(bool replaceAll, bool skipAll) : replaceAll_(replaceAll), skipAll_(skipAll) {}
  // True = write (the writer replaces the file by renaming over it).  An
  // absent target needs no question; with -SKip (or "Skip all") anything at
  // the path is kept silently; a target that may not be replaced (a folder,
  // a special entry, a file the user may not write) is not asked about: true,
  // so that the writer reports it as "unable to write!".
  // beforeQuestion runs just before a question is shown (not when the
  // answer is already decided).
  bool Confirm(const std::string& path, const std::function<void()>& beforeQuestion = {});
  // The same for files written as one (a texture and its picture): absent
  // when none is there, asked once about the first that is, and true when
  // any may not be replaced, so that the writer refuses them all.
  bool Confirm(const std::vector<std::string>& paths,
               const std::function<void()>& beforeQuestion = {});
  // Whether the last Confirm kept its files because the input ended before
  // an answer (a script that gave neither -Replace, -SKip nor -Update).
  bool KeptUnasked() const { return keptUnasked_; }

 private:
  bool replaceAll_;
  bool skipAll_;
  bool keptUnasked_ = false;
};

}  // namespace kaltex
