// Small PNG files made on the spot, so each test shows the pixels it checks.
#pragma once

#include <cstdint>
#include <vector>

namespace buzzmote::clFly::testing {

struct PngSpec {
  int width = 1;
  int height = 1;
  int colorType = 6;  // as the PNG header numbers it
  int bitDepth = 8;
  bool interlaced = false;
  // Samples row by row, as the colour type and bit depth lay them out
  // (16-bit samples high byte first); palette indices for colour type 3.
  std::vector<std::uint8_t> samples = {};
  std::vector<std::uint8_t> paletteRgb = {};    // colour type 3: red, green, blue per entry
  std::vector<std::uint8_t> transparency = {};  // a tRNS chunk, as stored, when not empty
};

std::vector<std::uint8_t> MakePng(const PngSpec& spec);

// A w by h image of colour type 6 with every pixel the same.
std::vector<std::uint8_t> SolidRgba(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t a);

}  // namespace buzzmote::clFly::testing
