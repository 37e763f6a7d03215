#include "icons.h"

#include <algorithm>
#include <cmath>

#include "fly_model.h"
#include "sprite_set.h"

namespace artgen {

Image MainIcon(int size) {
  Canvas c(size, size);
  FlyPlacement at;
  at.bearing = DirectionBearing(1);
  if (size >= 32) {
    at.scale = size / 46.0;
    at.body_centre = {size * 0.52, size * 0.48};
    // The shadow keeps its 48-pixel look: as far off and as soft for the fly's size.
    at.shadow_offset = {-3.0 * size / 48, 2.0 * size / 48};
    at.shadow_blur = std::max(2, static_cast<int>(std::lround(2.0 * size / 48)));
  } else {
    // At 16 pixels a leg is a fraction of a pixel: draw them stouter so they still show.
    at.scale = size / 44.0;
    at.body_centre = {size * 0.53, size * 0.48};
    at.shadow_offset = {-1, 1};
    at.shadow_blur = 1;
    at.shadow_alpha = 0.4;
    at.leg_width = size <= 16 ? 1.8 : 1.4;
  }
  DrawFly(c, at, WalkingLegs(1));
  return Image::From(c);
}

Image FormIcon(int size) {
  Canvas c(size, size);
  FlyPlacement at;
  at.bearing = 45;
  // Lying diagonally, the fly may be drawn larger than the upright one and still fit.
  at.scale = size / 38.0;
  at.body_centre = {size * 0.5, size * 0.5125};
  if (size >= 32) {
    at.shadow_offset = {-3.0 * size / 48, 2.0 * size / 48};
    at.shadow_blur = std::max(2, static_cast<int>(std::lround(2.0 * size / 48)));
  } else {
    at.shadow_offset = {-1, 1};
    at.shadow_blur = 1;
    at.shadow_alpha = 0.4;
    at.leg_width = size <= 16 ? 1.8 : 1.4;
  }
  DrawFly(c, at, WalkingLegs(1));
  return Image::From(c);
}

}  // namespace artgen
