// The sprite names and the drawn bearing of each direction, written out as the tests expect
// them (not taken from artgen, so a mistake there cannot hide).
#pragma once

#include <string>
#include <vector>

namespace buzzmote::testing {

constexpr double kDrawnBearing[9] = {0, 330, 19, 62, 106, 151, 198, 241, 287};

inline std::string CrawlName(int direction, int frame) {
  return std::to_string(direction) + "_" + std::to_string(frame);
}
inline std::string GroomName(int direction, int frame) {
  return "L" + CrawlName(direction, frame);
}

inline std::vector<std::string> AllSpriteNames() {
  std::vector<std::string> names;
  for (int d = 1; d <= 8; ++d)
    for (int f = 1; f <= 6; ++f)
      names.push_back(CrawlName(d, f));
  for (int d = 1; d <= 8; ++d)
    for (int f = 1; f <= 5; ++f)
      names.push_back(GroomName(d, f));
  return names;
}

}  // namespace buzzmote::testing
