#include "tests/wayland/fly_picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>

#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "core/clFly/sprite_scale.h"
#include "resources/resources.h"

namespace buzzmote::testing {
namespace {

constexpr int kSide = kSpriteSide;
// pixman's OVER rounds where this sum may not: a pixel within this many levels of the
// expected one is the same pixel.
constexpr int kTolerance = 3;

int Distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct Box {
  int x0 = std::numeric_limits<int>::max(), y0 = std::numeric_limits<int>::max();
  int x1 = -1, y1 = -1;
  void Add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  bool empty() const { return x1 < x0; }
};

// What lies under the flies: one colour, or a picture of the same screen without them.
struct Below {
  Rgb colour;
  const Picture* picture = nullptr;
  Rgb at(int x, int y) const { return picture ? picture->at(x, y) : colour; }
  Rgb at(int i) const { return picture ? picture->pixels[static_cast<std::size_t>(i)] : colour; }
};

// One sprite at one size, and where it differs from what is below.
struct Sprite {
  std::string name;
  int side = kSide;
  std::vector<std::uint8_t> bgra;  // premultiplied
  std::vector<Rgb> shown;          // over the one colour below, where there is one
  // Over one colour: the pixels that differ from it by more than the tolerance. Over a
  // picture: the pixels that are not clear, a few of which may still not differ.
  Box differs;
  std::uint8_t alpha(int i) const { return bgra[4 * static_cast<std::size_t>(i) + 3]; }
};

std::vector<std::string> SpriteNames() {
  std::vector<std::string> names;
  for (int heading = 1; heading <= 8; ++heading) {
    for (int frame = 1; frame <= 6; ++frame)
      names.push_back(std::to_string(heading) + "_" + std::to_string(frame));
    for (int frame = 1; frame <= 5; ++frame)
      names.push_back("L" + std::to_string(heading) + "_" + std::to_string(frame));
  }
  return names;
}

// The premultiplied blue, green, red, alpha of the sprite, as the program draws it at `side`
// pixels a side: 60 and (where the large set has the sprite) 120 as drawn, any other side
// resampled from the large set.
std::vector<std::uint8_t> Premultiplied(const std::string& name, int side) {
  clFly::SpriteDecoder decoder;
  clFly::SpriteBitmap bitmap;
  const std::string large = name + "@2x";
  const bool fromLarge = side > kSide && !resources::Find(large).empty();
  decoder.Decode(resources::Find(fromLarge ? large : name));
  bitmap.Build(decoder);
  const platform::Size drawn = bitmap.Size();
  if (drawn.width == side && drawn.height == side)
    return {bitmap.Pixels().begin(), bitmap.Pixels().end()};
  if (drawn.width <= 0 || drawn.height <= 0) return {};
  return clFly::ResampleSprite(bitmap.Pixels(), drawn, {side, side});
}

// One premultiplied pixel laid over what is below it.
Rgb OverPixel(const std::uint8_t* bgra, Rgb below) {
  const int a = bgra[3];
  auto over = [&](int premultiplied, int under) {
    return premultiplied + (under * (255 - a) + 127) / 255;
  };
  return {over(bgra[2], below.r), over(bgra[1], below.g), over(bgra[0], below.b)};
}

std::vector<Rgb> Over(const std::vector<std::uint8_t>& bgra, Rgb background) {
  std::vector<Rgb> shown(bgra.size() / 4);
  for (std::size_t i = 0; i < shown.size(); ++i)
    shown[i] = OverPixel(&bgra[4 * i], background);
  return shown;
}

bool LoadSprite(const std::string& name, int side, const Below& below, Sprite& s) {
  s.bgra = Premultiplied(name, side);
  if (s.bgra.size() != 4 * static_cast<std::size_t>(side) * side) return false;
  s.name = name;
  s.side = side;
  if (!below.picture) s.shown = Over(s.bgra, below.colour);
  for (int i = 0; i < side * side; ++i) {
    const bool differs =
        below.picture ? s.alpha(i) != 0 : Distance(s.shown[i], below.colour) > kTolerance;
    if (differs) s.differs.Add(i % side, i / side);
  }
  return !s.differs.empty();
}

// The pixel of `pick` farthest (squared distance) from every pixel of `avoid`.
int Farthest(const Sprite& s, bool (*pick)(std::uint8_t), bool (*avoid)(std::uint8_t)) {
  std::vector<int> avoided;
  const int side = s.side;
  for (int j = 0; j < side * side; ++j)
    if (avoid(s.alpha(j))) avoided.push_back(j);
  int best = -1;
  long bestDistance = -1;
  for (int i = 0; i < side * side; ++i) {
    if (!pick(s.alpha(i))) continue;
    long nearest = std::numeric_limits<long>::max();
    for (int j : avoided) {
      const long dx = i % side - j % side, dy = i / side - j / side;
      nearest = std::min(nearest, dx * dx + dy * dy);
    }
    if (nearest > bestDistance) bestDistance = nearest, best = i;
  }
  return best;
}

std::vector<Box> Patches(const Picture& picture, const Below& below) {
  std::vector<Box> patches;
  std::vector<char> seen(picture.pixels.size(), 0);
  std::vector<int> stack;
  auto differs = [&](int i) { return Distance(picture.pixels[i], below.at(i)) > kTolerance; };
  for (int start = 0; start < static_cast<int>(picture.pixels.size()); ++start) {
    if (seen[start] || !differs(start)) continue;
    Box box;
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % picture.width, y = i / picture.width;
      box.Add(x, y);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height) continue;
          const int n = ny * picture.width + nx;
          if (seen[n] || !differs(n)) continue;
          seen[n] = 1;
          stack.push_back(n);
        }
      }
    }
    patches.push_back(box);
  }
  return patches;
}

// Whether the sprite at x, y, whole on the screen, matches every pixel of its square.
bool Matches(const Picture& picture, const Below& below, const Sprite& s, int x, int y) {
  const int side = s.side;
  if (x < 0 || y < 0 || x + side > picture.width || y + side > picture.height) return false;
  for (int i = 0; i < side * side; ++i) {
    const int px = x + i % side, py = y + i / side;
    const Rgb expected = below.picture
                             ? OverPixel(&s.bgra[4 * static_cast<std::size_t>(i)], below.at(px, py))
                             : s.shown[i];
    if (Distance(picture.at(px, py), expected) > kTolerance) return false;
  }
  return true;
}

std::vector<Sighting> Find(const Picture& picture, const Below& below, double scale) {
  const int side = clFly::SpriteSide(scale);
  std::vector<Sprite> sprites;
  for (const std::string& name : SpriteNames()) {
    Sprite s;
    if (LoadSprite(name, side, below, s)) sprites.push_back(std::move(s));
  }
  // The patch's corner is the sprite's differing corner, give or take the pixels that
  // rounding puts on either side of the tolerance; over a picture, a sprite's faintest
  // pixels may match what is below them, so its corner may lie further up and left.
  const int before = below.picture ? std::max(6, side / 8) : 2;
  std::vector<Sighting> found;
  for (const Box& patch : Patches(picture, below)) {
    Sighting sighting;
    for (const Sprite& s : sprites) {
      for (int dy = -before; dy <= 2 && !sighting.fly; ++dy) {
        for (int dx = -before; dx <= 2 && !sighting.fly; ++dx) {
          const int x = patch.x0 - s.differs.x0 + dx, y = patch.y0 - s.differs.y0 + dy;
          if (!Matches(picture, below, s, x, y)) continue;
          const int clear = Farthest(
              s, [](std::uint8_t a) { return a == 0; }, [](std::uint8_t a) { return a != 0; });
          const int body = Farthest(
              s, [](std::uint8_t a) { return a == 255; }, [](std::uint8_t a) { return a != 255; });
          sighting = {
              true,           x, y, s.name, x + clear % side, y + clear / side, x + body % side,
              y + body / side};
        }
      }
      if (sighting.fly) break;
    }
    if (!sighting.fly) {
      sighting.x0 = patch.x0, sighting.y0 = patch.y0;
      sighting.x1 = patch.x1, sighting.y1 = patch.y1;
    }
    found.push_back(sighting);
  }
  return found;
}

}  // namespace

bool ReadPpm(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(in >> magic >> picture.width >> picture.height >> maxValue) || magic != "P6" ||
      maxValue != 255 || picture.width <= 0 || picture.height <= 0 || picture.width > 16384 ||
      picture.height > 16384)
    return false;
  in.get();  // the one white-space byte before the pixels
  std::vector<unsigned char> raw(static_cast<std::size_t>(picture.width) * picture.height * 3);
  if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size())))
    return false;
  picture.pixels.resize(raw.size() / 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
  return true;
}

Rgb Commonest(const Picture& picture) {
  std::map<std::uint32_t, int> counts;
  for (const Rgb& p : picture.pixels)
    ++counts[(p.r << 16) | (p.g << 8) | p.b];
  if (counts.empty()) return {};
  const auto most = std::max_element(counts.begin(), counts.end(),
                                     [](auto& a, auto& b) { return a.second < b.second; });
  return {static_cast<int>(most->first >> 16), static_cast<int>((most->first >> 8) & 255),
          static_cast<int>(most->first & 255)};
}

std::vector<Rgb> SpriteOver(const std::string& name, Rgb background, double scale) {
  const std::vector<std::uint8_t> bgra = Premultiplied(name, clFly::SpriteSide(scale));
  return bgra.empty() ? std::vector<Rgb>{} : Over(bgra, background);
}

std::vector<std::uint8_t> SpritePremultiplied(const std::string& name, double scale) {
  return Premultiplied(name, clFly::SpriteSide(scale));
}

std::vector<Sighting> FindFlies(const Picture& picture, Rgb background, double scale) {
  return Find(picture, {background, nullptr}, scale);
}

std::vector<Sighting> FindFlies(const Picture& picture, const Picture& below, double scale) {
  if (below.width != picture.width || below.height != picture.height) return {};
  return Find(picture, {{}, &below}, scale);
}

}  // namespace buzzmote::testing
