// Flies in a screenshot: where one of the program's sprites, premultiplied and laid over
// what is below (one colour, or a screenshot of the same screen without the flies),
// matches every pixel of its square (60 x 60 at scale 1, 60 x scale a side at others).
// What the tests on a real compositor see of the flies.
#pragma once

#include <cstdint>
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

// In the order of each patch's first pixel, row by row. `scale` is the screen's: the
// program's sprites at that scale (60 x scale pixels a side) are looked for.
std::vector<Sighting> FindFlies(const Picture& picture, Rgb background, double scale = 1);
// The same where what lies below is no one colour: `below` is the same screen without the
// flies (of the same size; nothing is found in a picture of another size).
std::vector<Sighting> FindFlies(const Picture& picture, const Picture& below, double scale = 1);

// The sprite's pixels at `scale`, premultiplied, laid over `background`: what a compositor
// shows.
std::vector<Rgb> SpriteOver(const std::string& name, Rgb background, double scale = 1);
// The same, premultiplied blue, green, red and alpha, as the program draws it at `scale`.
std::vector<std::uint8_t> SpritePremultiplied(const std::string& name, double scale = 1);
inline constexpr int kSpriteSide = 60;

}  // namespace buzzmote::testing
