// The 32-bit bitmap that every draw shares: rows from the top, each pixel
// blue, green, red and alpha, the colours premultiplied by the alpha.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::clFly {

class SpriteDecoder;

class SpriteBitmap {
 public:
  // Rebuilds the whole bitmap from what the decoder holds: its colours in
  // the order blue, green, red; the fourth byte from the alpha rows where the
  // image has them and 0 where it has none; then every colour times alpha
  // divided by 255, in integers, so the result is exact and repeatable.
  void Build(const SpriteDecoder& decoder);

  platform::Size Size() const { return size_; }
  std::span<const std::uint8_t> Pixels() const { return bgra_; }

 private:
  platform::Size size_;
  std::vector<std::uint8_t> bgra_;
};

// Colour times alpha divided by 255, dropping the remainder, for every pixel.
void Premultiply(std::span<std::uint8_t> bgra);

}  // namespace buzzmote::clFly
