// The one housefly model that every fly image is drawn from: seen from straight above,
// head towards -y in its own coordinates (1 unit = 1 sprite pixel at scale 1), lit from the
// upper right of the screen so that its soft shadow falls to the lower left.
#pragma once

#include <array>

#include "canvas.h"
#include "geometry.h"

namespace artgen {

// One leg as four joints in model coordinates: where it leaves the thorax, knee, ankle, tip.
struct Leg {
  std::array<Vec2, 4> joints;
  bool lifted = false;  // held up off the ground: it casts no shadow of its own
};

// Right front, right middle, right hind, then the same on the left.
using LegSet = std::array<Leg, 6>;

// Where and how the fly lands on a canvas.
struct FlyPlacement {
  Vec2 body_centre;    // screen point that the centre of the opaque body goes to
  double bearing = 0;  // head direction, degrees clockwise from straight up
  double scale = 1;    // screen pixels per model unit
  Vec2 shadow_offset{-5, 4};
  double shadow_alpha = 0.55;
  int shadow_blur = 3;   // passes of a 5-pixel blur: how soft the shadow is
  double leg_width = 1;  // multiplies the leg thickness (small icons need stouter legs)
  double leg_tone = 1;   // multiplies the leg colour (darker legs stand out on a rim)
};

// The centre of the opaque part of the body, in model coordinates.
Vec2 BodyCentre();

// Walking pose `phase` (0..5) of the six-step tripod gait.
LegSet WalkingLegs(int phase);
// The grooming stance; `rub` (0..4) moves only the lifted front legs.
LegSet GroomingLegs(int rub);

void DrawFly(Canvas& canvas, const FlyPlacement& at, const LegSet& legs);

}  // namespace artgen
