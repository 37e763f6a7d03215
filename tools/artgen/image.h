// A finished picture: 8-bit straight RGBA, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "canvas.h"

namespace artgen {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  static Image From(const Canvas& c) { return {c.width(), c.height(), c.ToRgba8()}; }
  const std::uint8_t* at(int x, int y) const { return rgba.data() + (y * width + x) * 4; }
};

}  // namespace artgen
