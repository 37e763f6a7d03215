/*
 * Composites, clears and exports Canvas pixels, which stay premultiplied doubles until ToRgba8
 * divides the alpha back out and rounds to bytes.
 */
#include "canvas.h"

#include <cmath>

namespace artgen {

void Canvas::Composite(const Canvas& top, int dx, int dy) {
  for (int y = 0; y < top.height(); ++y) {
    for (int x = 0; x < top.width(); ++x) {
      const int tx = x + dx;
      const int ty = y + dy;
      if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
      const Premul& s = top.at(x, y);
      // Fully transparent pixels of `top` are skipped, as Over would leave the destination
      // unchanged.
      if (s.a > 0) Over(tx, ty, s);
    }
  }
}

void Canvas::Clear(Color c) {
  for (Premul& p : px_)
    p = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
}

namespace {
std::uint8_t To8(double v) {
  // Clamps to 0..1 and rounds: 0.5 becomes 128.
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}
}  // namespace

std::vector<std::uint8_t> Canvas::ToRgba8() const {
  std::vector<std::uint8_t> out;
  out.reserve(px_.size() * 4);
  for (const Premul& p : px_) {
    const std::uint8_t a = To8(p.a);
    // Tested after rounding, so an alpha under 1/510 reads as transparent and is never divided by.
    if (a == 0) {
      out.insert(out.end(), {0, 0, 0, 0});
      continue;
    }
    out.push_back(To8(p.r / p.a));
    out.push_back(To8(p.g / p.a));
    out.push_back(To8(p.b / p.a));
    out.push_back(a);
  }
  return out;
}

}  // namespace artgen
