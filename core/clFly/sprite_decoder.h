// The PNG decoder that every draw shares: one sprite at a time, as 8-bit
// red, green and blue per pixel, plus one alpha row per image row when the
// image carries alpha.
#pragma once

#include <cstddef>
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
  // For an image that may be larger than a sprite (up to `maxSide` pixels
  // a side), such as the settings window's picture.
  explicit SpriteDecoder(int maxSide);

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

  // What a sprite can be: 60 by 60, or 120 by 120 in the set drawn at twice
  // the size, its chunks a few kilobytes. Anything larger is refused before
  // libpng allocates for it; a 49-byte file could otherwise make it ask for 2 GB.
  static constexpr int kMaxSide = 128;
  static constexpr std::size_t kMaxChunkBytes = 64 * 1024;
  static constexpr int kMaxAncillaryChunks = 32;
  // The settings window's picture is 128 by 175, and 256 by 350 drawn at twice the size.
  static constexpr int kMaxPictureSide = 512;

 private:
  void Clear();

  int width_ = 0;
  int height_ = 0;
  int colorType_ = 0;
  std::vector<std::uint8_t> rgb_;
  std::vector<std::uint8_t> alpha_;
  PngEngine engine_;
  int maxSide_ = kMaxSide;
  // Kept from one decode to the next, so a decode allocates nothing once
  // the first sprite has been seen.
  DecodedPng image_;
};

}  // namespace buzzmote::clFly
