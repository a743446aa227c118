// Placeholder prompt.
#include "intake/intake.h"

// Asks nobody: overwriting is always declined and every choice answers 2.
bool ConfirmOverwrite(const std::string&, uint32_t&, uint32_t, uint32_t) { return false; }
int ChoicePrompt(const std::string&, const std::string&) { return 2; }
