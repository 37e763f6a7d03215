// Sprites at the scale of a monitor other than 1 or 2, made from the nearest
// larger set that artgen drew.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::clFly {

// Side of a sprite at `scale`: 60 at 1, 90 at 1.5, 120 at 2.
int SpriteSide(double scale);

// Resamples premultiplied BGRA pixels to `to`, with a tent filter as wide as
// a source pixel or a target pixel, whichever is wider: an average over the
// pixels a target pixel covers when shrinking, a linear blend when growing.
// Premultiplied, so that the colour under transparent pixels bleeds nowhere.
std::vector<std::uint8_t> ResampleSprite(std::span<const std::uint8_t> bgra, platform::Size from,
                                         platform::Size to);

}  // namespace buzzmote::clFly
