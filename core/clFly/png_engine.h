// The PNG libraries a SpriteDecoder can run on. Both give the same pixels:
// 8-bit samples as stored (16-bit ones cut to their high byte, no gamma),
// grey and palette expanded to red, green and blue, and a fourth channel only
// for images that carry alpha themselves.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace buzzmote::clFly {

struct DecodedPng {
  int width = 0;
  int height = 0;
  int colorType = 0;                 // as the PNG header gives it
  int channels = 0;                  // 3, or 4 with alpha
  std::vector<std::uint8_t> pixels;  // rows from the top, `channels` bytes a pixel
  // The engines' own scratch, kept between decodes.
  std::vector<std::uint8_t*> rows;
  std::vector<std::uint8_t> compressed;
  std::vector<std::uint8_t> inflated;
};

// Decodes a PNG whose signature has been checked; throws Error with the
// reason when the data is not a valid PNG, wider or taller than `maxSide`
// included.
using PngEngine = void (*)(std::span<const std::uint8_t> png, DecodedPng& out, int maxSide);

void DecodeWithLibpng(std::span<const std::uint8_t> png, DecodedPng& out, int maxSide);
void DecodeWithStb(std::span<const std::uint8_t> png, DecodedPng& out, int maxSide);

}  // namespace buzzmote::clFly
