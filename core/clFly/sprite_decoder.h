// The PNG decoder that every draw shares: one sprite at a time, as 8-bit
// red, green and blue per pixel, plus one alpha row per image row when the
// image carries alpha.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/clFly/png_engine.h"
#include "platform/platform.h"

namespace buzzmote::clFly {

class SpriteDecoder {
 public:
  // On the PNG library this build decodes with.
  SpriteDecoder();
  explicit SpriteDecoder(PngEngine engine);

  // Finds the sprite among the program's resources and decodes it. Throws
  // Error when there is no such sprite or its data is not a valid PNG; the
  // decoder then holds nothing.
  void Load(platform::Platform& os, std::string_view name);
  // The same, from PNG bytes at hand.
  void Decode(std::span<const std::uint8_t> png);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // As the PNG header gives it: 0 grey, 2 truecolour, 3 palette, 4 grey with
  // alpha, 6 truecolour with alpha.
  int ColorType() const { return colorType_; }
  bool HasAlpha() const { return colorType_ == 4 || colorType_ == 6; }

  // Red, green, blue of every pixel of row y, left to right; grey and
  // palette images come expanded to that.
  std::span<const std::uint8_t> RgbRow(int y) const;
  // One alpha byte per pixel of row y; only for images that carry alpha.
  std::span<const std::uint8_t> AlphaRow(int y) const;

  // Larger images are refused rather than decoded: sprites are 60 by 60.
  static constexpr int kMaxSide = 4096;

 private:
  void Clear();

  int width_ = 0;
  int height_ = 0;
  int colorType_ = 0;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> alpha_;
  PngEngine engine_;
  // Kept from one decode to the next, so a decode allocates nothing once
  // the first sprite has been seen.
  DecodedPng image_;
};

}  // namespace buzzmote::clFly
