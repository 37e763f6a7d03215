#include "core/clFly/sprite_bitmap.h"

#include "core/clFly/sprite_decoder.h"

namespace buzzmote::clFly {

void SpriteBitmap::Build(const SpriteDecoder& decoder) {
  size_ = {decoder.Width(), decoder.Height()};
  const auto width = static_cast<std::size_t>(size_.width);
  bgra_.resize(width * static_cast<std::size_t>(size_.height) * 4);

  // Colour, in the bitmap's order, with a fourth byte of 0.
  for (int y = 0; y < size_.height; ++y) {
    std::span<const std::uint8_t> rgb = decoder.RgbRow(y);
    std::uint8_t* out = &bgra_[static_cast<std::size_t>(y) * width * 4];
    for (std::size_t x = 0; x < width; ++x, out += 4) {
      out[0] = rgb[x * 3 + 2];
      out[1] = rgb[x * 3 + 1];
      out[2] = rgb[x * 3];
      out[3] = 0;
    }
  }
  // Alpha, only from images that carry it: any other image stays fully
  // transparent, and so cannot be clicked either.
  if (decoder.HasAlpha()) {
    for (int y = 0; y < size_.height; ++y) {
      std::span<const std::uint8_t> alpha = decoder.AlphaRow(y);
      std::uint8_t* out = &bgra_[static_cast<std::size_t>(y) * width * 4];
      for (std::size_t x = 0; x < width; ++x)
        out[x * 4 + 3] = alpha[x];
    }
  }
  Premultiply(bgra_);
}

void Premultiply(std::span<std::uint8_t> bgra) {
  for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
    const unsigned a = bgra[i + 3];
    bgra[i] = static_cast<std::uint8_t>(bgra[i] * a / 255);
    bgra[i + 1] = static_cast<std::uint8_t>(bgra[i + 1] * a / 255);
    bgra[i + 2] = static_cast<std::uint8_t>(bgra[i + 2] * a / 255);
  }
}

}  // namespace buzzmote::clFly
