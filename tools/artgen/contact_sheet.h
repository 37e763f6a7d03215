// One picture with every sprite and image on a light and a dark background, at 1x and 4x,
// for people to look at the artwork.
#pragma once

#include <vector>

#include "image.h"

namespace artgen {

// `sprites`: the 88 sprites in AllSprites() order; `others`: the remaining images.
Image ContactSheet(const std::vector<Image>& sprites, const std::vector<Image>& others);

}  // namespace artgen
