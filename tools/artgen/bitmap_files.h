// Windows icon (.ico) and 8-bit palette bitmap (.bmp) files.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image.h"

namespace artgen {

// An icon file with one 32-bit entry per image, in the given order: a BMP with its AND mask,
// or a PNG for a 256-pixel image.
std::vector<std::uint8_t> EncodeIco(const std::vector<Image>& images);

struct PaletteImage {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;  // RGB
  std::vector<std::uint8_t> index;                   // rows top to bottom
};

// A bottom-up 8-bit BMP whose colour table holds exactly the palette's colours.
std::vector<std::uint8_t> EncodeBmp8(const PaletteImage& img);

// A bottom-up 24-bit BMP of an opaque image; throws if any pixel is not opaque, since the
// file has no alpha to keep it in.
std::vector<std::uint8_t> EncodeBmp24(const Image& img);

}  // namespace artgen
