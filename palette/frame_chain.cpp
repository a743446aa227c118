// Placeholder frame chain.
#include "palette/palette.h"

// Reports no next frame: both outputs come back empty, whatever the input.
void FindNextFrame(const std::string&, std::string& textureName, std::string& nextFrame) {
  textureName.clear();
  nextFrame.clear();
}
