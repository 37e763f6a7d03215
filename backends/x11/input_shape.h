// Which pixels of a fly take the pointer: those that show. The X input
// shape and the Wayland input region are both cut from this mask, so a
// click lands on the same pixels whichever display server draws the fly.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::x11 {

// A premultiplied pixel's alpha after the window's constant alpha.
constexpr std::uint8_t ShownAlpha(std::uint8_t alpha, std::uint8_t constantAlpha) {
  return static_cast<std::uint8_t>(alpha * constantAlpha / 255);
}

// Anything drawn at all catches the pointer: a faint wing still belongs to
// the fly the user sees.
constexpr bool TakesInput(std::uint8_t alpha, std::uint8_t constantAlpha) {
  return ShownAlpha(alpha, constantAlpha) > 0;
}

// One byte per pixel, rows from the top: 1 where the pixel takes input.
std::vector<std::uint8_t> InputMask(const platform::LayeredImage& image,
                                    std::uint8_t constantAlpha);

// The mask as rectangles that cover exactly its set pixels and never
// overlap: runs of each row, with a run carried down while the rows below
// repeat it. A sprite's outline comes to a few dozen rectangles rather than
// one per pixel.
std::vector<platform::Rect> MaskRectangles(int width, int height,
                                           const std::vector<std::uint8_t>& mask);

}  // namespace buzzmote::x11
