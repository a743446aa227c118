// The overwrite question and the one-key choice prompt.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "prompt.h"
#include "platform/platform.h"

namespace kaltex {
namespace {

constexpr const char* kOverwriteChoices = "Yes/No/Always/Skip all";
constexpr int kAnswerYes = 1;
constexpr int kAnswerAlways = 3;
constexpr int kAnswerSkipAll = 4;

char LowerByte(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The answers of a "/"-separated list, as typed: the lower-cased first
// character of each.  An empty answer has no letter (0) and cannot be typed.
std::vector<char> AnswerLetters(const std::string& list) {
  std::vector<char> letters;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('/', start);
    if (end == std::string::npos) end = list.size();
    letters.push_back(end > start ? LowerByte(list[start]) : '\0');
    start = end + 1;
  }
  return letters;
}

// Answer number (from 1) of the first answer whose letter is key, or 0.
int AnswerForKey(const std::vector<char>& letters, const std::string& key) {
  if (key.size() != 1) return 0;
  char typed = LowerByte(key[0]);
  for (size_t i = 0; i < letters.size(); ++i) {
    if (letters[i] != '\0' && letters[i] == typed) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Waits for a key that names an answer.  At the end of input, the answer
// whose letter is "n" (0 when the list has none).
int ReadAnswer(const std::vector<char>& letters, bool& ended) {
  ended = false;
  for (;;) {
    std::string key = PollKey();
    if (!key.empty()) {
      int answer = AnswerForKey(letters, key);
      if (answer != 0) return answer;
      continue;
    }
    if (KeyInputEnded()) {
      ended = true;
      return AnswerForKey(letters, "n");
    }
    WaitForKey();  // sleeps until a key is queued or input ends
  }
}

}  // namespace

int ChoicePrompt(const std::string& message, const std::string& choices, bool* ended) {
  // Key mode for the question only: the cursor query, the key and the wipe.
  KeyWait keys;
  // Wiped afterwards where the cursor can be moved back over it; elsewhere
  // (a file, a pipe, a "dumb" terminal) the answer ends its line.
  bool terminal = OutputMovesCursor();
  // Typed at a terminal while the output goes elsewhere: the question is
  // shown on standard error too, so that it is never invisible.
  bool alsoOnErrorStream = !OutputIsTerminal() && InputIsTerminal();
  PromptMark mark;
  if (terminal) mark = MarkPrompt();
  std::string list = choices;
  if (!list.empty() && list.back() == '/') list.pop_back();
  std::vector<char> letters = AnswerLetters(list);
  std::string prompt = message + "? [" + list + "]";
  if (terminal) MoveCursor(mark.row, mark.column);
  Print(prompt);
  if (alsoOnErrorStream) Print(prompt, Stream::Error);
  bool inputEnded = false;
  int answer = ReadAnswer(letters, inputEnded);
  if (ended != nullptr) *ended = inputEnded;
  if (terminal) {
    WipePrompt(mark, prompt);
  } else {
    NewLine();
    if (alsoOnErrorStream) Print("\n", Stream::Error);
  }
  return answer;
}

bool OverwritePolicy::Confirm(const std::string& path,
                              const std::function<void()>& beforeQuestion) {
  return Confirm(std::vector<std::string>{path}, beforeQuestion);
}

bool OverwritePolicy::Confirm(const std::vector<std::string>& paths,
                              const std::function<void()>& beforeQuestion) {
  keptUnasked_ = false;
  // Hidden files count: the writer's rename would replace them, so they are
  // asked about like any other file.
  const std::string* there = nullptr;
  bool protectedThere = false;
  for (const std::string& path : paths) {
    const TargetState state = InspectTarget(path);
    if (state == TargetState::Absent) continue;
    if (there == nullptr) there = &path;
    if (state == TargetState::Protected) protectedThere = true;
  }
  if (there == nullptr) return true;
  // Whatever stands there is kept without a word when skipping.
  if (skipAll_) return false;
  // A folder, a special entry or a file the user may not write is never
  // replaced and so never asked about: the writer refuses it and says so.
  if (protectedThere) return true;
  if (replaceAll_) return true;
  if (beforeQuestion) beforeQuestion();
  bool ended = false;
  int answer = ChoicePrompt("\"" + *there + "\" already exists, replace", kOverwriteChoices, &ended);
  keptUnasked_ = ended;
  if (answer == kAnswerAlways) replaceAll_ = true;
  if (answer == kAnswerSkipAll) skipAll_ = true;
  return answer == kAnswerYes || answer == kAnswerAlways;
}

}  // namespace kaltex
