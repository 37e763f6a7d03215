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

// One sprite as the screen shows it over the background.
struct Sprite {
  std::string name;
  std::vector<Rgb> shown;
  std::array<std::uint8_t, kSide * kSide> alpha{};
  Box differs;  // pixels that differ from the background by more than the tolerance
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

// The premultiplied blue, green, red, alpha of the sprite, as the program draws it.
std::vector<std::uint8_t> Premultiplied(const std::string& name) {
  clFly::SpriteDecoder decoder;
  clFly::SpriteBitmap bitmap;
  decoder.Decode(resources::Find(name));
  bitmap.Build(decoder);
  if (bitmap.Size().width != kSide || bitmap.Size().height != kSide) return {};
  return {bitmap.Pixels().begin(), bitmap.Pixels().end()};
}

std::vector<Rgb> Over(const std::vector<std::uint8_t>& bgra, Rgb background) {
  std::vector<Rgb> shown(kSide * kSide);
  for (int i = 0; i < kSide * kSide; ++i) {
    const int a = bgra[4 * i + 3];
    auto over = [&](int premultiplied, int below) {
      return premultiplied + (below * (255 - a) + 127) / 255;
    };
    shown[i] = {over(bgra[4 * i + 2], background.r), over(bgra[4 * i + 1], background.g),
                over(bgra[4 * i], background.b)};
  }
  return shown;
}

bool LoadSprite(const std::string& name, Rgb background, Sprite& s) {
  const std::vector<std::uint8_t> bgra = Premultiplied(name);
  if (bgra.empty()) return false;
  s.name = name;
  s.shown = Over(bgra, background);
  for (int i = 0; i < kSide * kSide; ++i) {
    s.alpha[i] = bgra[4 * i + 3];
    if (Distance(s.shown[i], background) > kTolerance) s.differs.Add(i % kSide, i / kSide);
  }
  return !s.differs.empty();
}

// The pixel of `pick` farthest (squared distance) from every pixel of `avoid`.
int Farthest(const Sprite& s, bool (*pick)(std::uint8_t), bool (*avoid)(std::uint8_t)) {
  std::vector<int> avoided;
  for (int j = 0; j < kSide * kSide; ++j)
    if (avoid(s.alpha[j])) avoided.push_back(j);
  int best = -1;
  long bestDistance = -1;
  for (int i = 0; i < kSide * kSide; ++i) {
    if (!pick(s.alpha[i])) continue;
    long nearest = std::numeric_limits<long>::max();
    for (int j : avoided) {
      const long dx = i % kSide - j % kSide, dy = i / kSide - j / kSide;
      nearest = std::min(nearest, dx * dx + dy * dy);
    }
    if (nearest > bestDistance) bestDistance = nearest, best = i;
  }
  return best;
}

std::vector<Box> Patches(const Picture& picture, Rgb background) {
  std::vector<Box> patches;
  std::vector<char> seen(picture.pixels.size(), 0);
  std::vector<int> stack;
  auto differs = [&](int i) { return Distance(picture.pixels[i], background) > kTolerance; };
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
bool Matches(const Picture& picture, const Sprite& s, int x, int y) {
  if (x < 0 || y < 0 || x + kSide > picture.width || y + kSide > picture.height) return false;
  for (int i = 0; i < kSide * kSide; ++i)
    if (Distance(picture.at(x + i % kSide, y + i / kSide), s.shown[i]) > kTolerance) return false;
  return true;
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

std::vector<Rgb> SpriteOver(const std::string& name, Rgb background) {
  const std::vector<std::uint8_t> bgra = Premultiplied(name);
  return bgra.empty() ? std::vector<Rgb>{} : Over(bgra, background);
}

std::vector<Sighting> FindFlies(const Picture& picture, Rgb background) {
  std::vector<Sprite> sprites;
  for (const std::string& name : SpriteNames()) {
    Sprite s;
    if (LoadSprite(name, background, s)) sprites.push_back(std::move(s));
  }
  std::vector<Sighting> found;
  for (const Box& patch : Patches(picture, background)) {
    Sighting sighting;
    for (const Sprite& s : sprites) {
      // The patch's corner is the sprite's differing corner, give or take the pixels that
      // rounding puts on either side of the tolerance.
      for (int dy = -2; dy <= 2 && !sighting.fly; ++dy) {
        for (int dx = -2; dx <= 2 && !sighting.fly; ++dx) {
          const int x = patch.x0 - s.differs.x0 + dx, y = patch.y0 - s.differs.y0 + dy;
          if (!Matches(picture, s, x, y)) continue;
          const int clear = Farthest(
              s, [](std::uint8_t a) { return a == 0; }, [](std::uint8_t a) { return a != 0; });
          const int body = Farthest(
              s, [](std::uint8_t a) { return a == 255; }, [](std::uint8_t a) { return a != 255; });
          sighting = {true,
                      x,
                      y,
                      s.name,
                      x + clear % kSide,
                      y + clear / kSide,
                      x + body % kSide,
                      y + body / kSide};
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

}  // namespace buzzmote::testing
