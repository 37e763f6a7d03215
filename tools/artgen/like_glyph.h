// The like button's glyph (LIKEGLYPH): 49 x 23 pixels in exactly 60 palette colours. Pure
// white appears only in the four corner pixels, which the button draws transparent.
#pragma once

#include "bitmap_files.h"
#include "image.h"

namespace artgen {

constexpr int kGlyphWidth = 49;
constexpr int kGlyphHeight = 23;
constexpr int kGlyphColors = 60;

// At `scale` times the size (2: 98 x 46, its corners 2 x 2 blocks), in as many colours.
PaletteImage LikeGlyph(int scale = 1);
Image ToImage(const PaletteImage& img);

}  // namespace artgen
