// The 88 fly sprites: 48 crawl frames ("3_4") and 40 grooming frames ("L3_4").
#pragma once

#include <string>
#include <vector>

#include "canvas.h"

namespace artgen {

constexpr int kSpriteSize = 60;

struct SpriteId {
  bool grooming = false;
  int direction = 1;  // 1..8
  int frame = 1;      // 1..6 crawling, 1..5 grooming
  std::string Name() const;
};

// All 88, crawl frames first, each family by direction then frame.
std::vector<SpriteId> AllSprites();

// Bearing of the body axis of a direction, degrees clockwise from straight up.
double DirectionBearing(int direction);

// The sprite drawn at `scale` times its size (60 x scale pixels a side): the
// same drawing, not an enlargement, so that a fly on a monitor of 1.5 or 2
// times 96 dpi is as crisp as at 1.
Canvas RenderSprite(const SpriteId& id, double scale = 1);

// The scales drawn ahead and committed besides 1: the program makes every
// other one from the nearest larger set.
constexpr int kLargeScale = 2;

}  // namespace artgen
