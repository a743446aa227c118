#include "support/frame_sets.h"

namespace support {

std::string StemOf(const std::string& file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string RuleNext(const std::set<std::string>& files, const std::string& stem) {
  if (stem.size() < 2 || stem[0] != '+' || stem[1] < '0' || stem[1] > '9') return "";
  const char next = stem[1] == '9' ? '0' : char(stem[1] + 1);
  for (const char digit : {next, '0'}) {
    std::string candidate = stem;
    candidate[1] = digit;
    if (files.count(candidate) != 0) return candidate;
    // Names that start with candidate + "." stand together in byte order.
    const std::string dotted = candidate + ".";
    auto it = files.lower_bound(dotted);
    if (it != files.end() && it->compare(0, dotted.size(), dotted) == 0) return candidate;
  }
  return "";
}

FrameSet MakeFrameSet(int bases) {
  FrameSet set;
  for (int k = 0; k < bases; ++k) {
    // "_" ends every base, so that no name of one base is a name of another.
    const std::string b = "b" + std::to_string(k) + "_";
    auto image = [&](const std::string& name) { set.images.push_back(name + ".tga"); };
    switch (k % 12) {
      case 0:  // a chain of four
        for (const char* d : {"0", "1", "2", "3"}) image("+" + std::string(d) + b);
        break;
      case 1: image("+0" + b); break;  // frame 0 alone: itself
      case 2: image("+9" + b); image("+0" + b); break;  // 9 wraps to 0
      case 3: image("+3" + b); break;  // neither +4 nor +0
      case 4: image("+0" + b); set.others.push_back("+1" + b + ".wal"); break;  // any extension
      case 5:  // longer and shorter names are other textures
        image("+0" + b);
        image("+1" + b + "x");
        image("+1" + b.substr(0, b.size() - 1));
        break;
      case 6: image("+0" + b); set.others.push_back("+1" + b); break;  // no extension
      case 7: image("+0" + b); set.folders.push_back("+1" + b + ".d"); break;  // a folder
      case 8: image("+0B" + b); image("+1b" + b); break;  // case counts
      case 9: image("+0" + b + ".x"); image("+1" + b + ".x"); image("+2" + b + ".y"); break;
      case 10: image(b); image("+a" + b); image("+1" + b + "\xc3\xa9"); break;  // no frames
      case 11: image("+4" + b + "*"); image("+5" + b + "?"); image("+0" + b + "*"); break;
    }
  }
  return set;
}

std::set<std::string> RegularFiles(const FrameSet& set) {
  std::set<std::string> files(set.images.begin(), set.images.end());
  files.insert(set.others.begin(), set.others.end());
  return files;
}

}  // namespace support
