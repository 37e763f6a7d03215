#include "icons.h"

#include <algorithm>
#include <cmath>

#include "fly_model.h"
#include "sprite_set.h"

namespace artgen {
namespace {

// The rim round a small icon's fly: a grey that stands 3:1 from a black panel and from a
// white one alike (relative luminance 0.24), so the fly reads on GNOME's black bar and on a
// light taskbar; a white rim would vanish on the light one.
const Color kRim = Rgb(140, 134, 124);
// A fly pixel fainter than this (the far edge of a hair-thin leg) gets no rim of its own.
constexpr double kShownAlpha = 0.3;
// Legs as grey as the rim would be lost in it.
constexpr double kRimmedLegTone = 0.4;

// The fly's shown pixels widened by `radius` pixels, hard-edged: a half-covered rim pixel
// would be too faint to stand out from either panel.
Canvas Rim(const Canvas& fly, double radius) {
  const int w = fly.width(), h = fly.height();
  const int reach = static_cast<int>(std::floor(radius + 0.5));
  Canvas rim(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool near = false;
      for (int j = -reach; j <= reach && !near; ++j)
        for (int i = -reach; i <= reach && !near; ++i) {
          const int sx = x + i, sy = y + j;
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          const double a = fly.at(sx, sy).a;
          // Every pixel of the fly lies on the rim itself, so none of it is left faint.
          near =
              (i == 0 && j == 0 && a > 0) || (a >= kShownAlpha && std::hypot(i, j) <= radius + 0.5);
        }
      if (near) rim.at(x, y) = {kRim.r, kRim.g, kRim.b, 1.0};
    }
  return rim;
}

// Up to this size an icon is what a panel or taskbar shows (the tray asks 16 to 32 pixels
// at 100 to 200 percent): drawn without a shadow, which is lost on a dark panel and greys
// the fly on a light one, and with the rim instead.
constexpr int kLargestPanelIcon = 32;

Image Finish(Canvas fly) {
  if (fly.width() > kLargestPanelIcon) return Image::From(fly);
  Canvas c = Rim(fly, fly.width() / 21.0);
  c.Composite(fly);
  return Image::From(c);
}

}  // namespace

Image MainIcon(int size) {
  Canvas c(size, size);
  FlyPlacement at;
  at.bearing = DirectionBearing(1);
  if (size > kLargestPanelIcon) {
    at.scale = size / 46.0;
    at.body_centre = {size * 0.52, size * 0.48};
    // The shadow keeps its 48-pixel look: as far off and as soft for the fly's size.
    at.shadow_offset = {-3.0 * size / 48, 2.0 * size / 48};
    at.shadow_blur = std::max(2, static_cast<int>(std::lround(2.0 * size / 48)));
  } else {
    // At 16 pixels a leg is a fraction of a pixel: draw them stouter so they still show.
    // The rim takes a pixel on each side, so the fly is a little smaller.
    at.scale = size / 50.0;
    at.body_centre = {size * 0.5, size * 0.5};
    at.shadow_alpha = 0;
    at.leg_width = size <= 16 ? 1.8 : 1.4;
    at.leg_tone = kRimmedLegTone;
  }
  DrawFly(c, at, WalkingLegs(1));
  return Finish(std::move(c));
}

Image FormIcon(int size) {
  Canvas c(size, size);
  FlyPlacement at;
  at.bearing = 45;
  if (size > kLargestPanelIcon) {
    // Lying diagonally, the fly may be drawn larger than the upright one and still fit.
    at.scale = size / 38.0;
    at.body_centre = {size * 0.5, size * 0.5125};
    at.shadow_offset = {-3.0 * size / 48, 2.0 * size / 48};
    at.shadow_blur = std::max(2, static_cast<int>(std::lround(2.0 * size / 48)));
  } else {
    at.scale = size / 42.0;
    at.body_centre = {size * 0.5, size * 0.5};
    at.shadow_alpha = 0;
    at.leg_width = size <= 16 ? 1.8 : 1.4;
    at.leg_tone = kRimmedLegTone;
  }
  DrawFly(c, at, WalkingLegs(1));
  return Finish(std::move(c));
}

}  // namespace artgen
