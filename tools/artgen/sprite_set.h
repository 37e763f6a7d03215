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

Canvas RenderSprite(const SpriteId& id);

}  // namespace artgen
