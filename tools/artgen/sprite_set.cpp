#include "sprite_set.h"

#include "fly_model.h"

#include <cmath>

namespace artgen {
namespace {

// The headings are not evenly spaced: they follow the crawl steps of the eight directions.
constexpr double kBearings[8] = {330, 19, 62, 106, 151, 198, 241, 287};

// Frame 5 repeats the pose of frame 2, so a crawl through frames 1..6 shows poses
// 1, 2, 3, 4, 2, 6.
constexpr int kWalkPhase[6] = {0, 1, 2, 3, 1, 5};

// Where the centre of the body sits: left of the image centre, so that the shadow, which
// falls to the lower left, stays inside the transparent margins.
constexpr Vec2 kBodyCentre{28.0, 29.0};

}  // namespace

std::string SpriteId::Name() const {
  return (grooming ? "L" : "") + std::to_string(direction) + "_" + std::to_string(frame);
}

std::vector<SpriteId> AllSprites() {
  std::vector<SpriteId> all;
  for (bool grooming : {false, true})
    for (int d = 1; d <= 8; ++d)
      for (int f = 1; f <= (grooming ? 5 : 6); ++f)
        all.push_back({grooming, d, f});
  return all;
}

double DirectionBearing(int direction) {
  return kBearings[direction - 1];
}

Canvas RenderSprite(const SpriteId& id, double scale) {
  const int size = static_cast<int>(std::lround(kSpriteSize * scale));
  Canvas canvas(size, size);
  FlyPlacement at;
  at.body_centre = {kBodyCentre.x * scale, kBodyCentre.y * scale};
  if (scale != 1) {
    at.scale = scale;
    at.shadow_offset = {at.shadow_offset.x * scale, at.shadow_offset.y * scale};
    // Blur passes add up as variances: the spread grows with the square.
    at.shadow_blur = static_cast<int>(std::lround(at.shadow_blur * scale * scale));
  }
  at.bearing = DirectionBearing(id.direction);
  const LegSet legs =
      id.grooming ? GroomingLegs(id.frame - 1) : WalkingLegs(kWalkPhase[id.frame - 1]);
  DrawFly(canvas, at, legs);
  return canvas;
}

}  // namespace artgen
