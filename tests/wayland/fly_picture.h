// Flies in a screenshot of a desktop whose background is one colour: where each of the
// program's sprites, premultiplied and laid over the background, matches every pixel of a
// 60 x 60 square. What the tests on a real compositor see of the flies.
#pragma once

#include <string>
#include <vector>

namespace buzzmote::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;  // rows from the top
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A binary PPM with 8-bit samples (`grim -t ppm`); false for anything else.
bool ReadPpm(const std::string& path, Picture& picture);
// The colour most pixels have.
Rgb Commonest(const Picture& picture);

// One patch of pixels that differ from the background (8-connected).
struct Sighting {
  bool fly = false;  // a whole fly, matched pixel for pixel
  // A fly: its square's corner, its sprite, the screen pixel of the square farthest from
  // any visible pixel of the sprite, and its opaque pixel farthest from any pixel that is not.
  int x = 0, y = 0;
  std::string name;
  int clearX = 0, clearY = 0, bodyX = 0, bodyY = 0;
  // Anything else: the patch's bounds, inclusive.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// In the order of each patch's first pixel, row by row.
std::vector<Sighting> FindFlies(const Picture& picture, Rgb background);

// The sprite's pixels, premultiplied, laid over `background`: what a compositor shows.
std::vector<Rgb> SpriteOver(const std::string& name, Rgb background);
inline constexpr int kSpriteSide = 60;

}  // namespace buzzmote::testing
