// fly_finder SCREENSHOT.ppm [RRGGBB]: finds the flies in a screenshot (binary PPM, as
// `grim -t ppm` writes it) of a desktop whose background is one colour (RRGGBB; the
// commonest colour of the screenshot when not given). One line per patch of pixels that
// differ from the background:
//   fly X Y NAME CLEAR_X CLEAR_Y BODY_X BODY_Y
//       a whole fly: the program's sprite NAME, premultiplied and laid over the background,
//       matches every pixel of the 60 x 60 square at X, Y (so its clear pixels show the
//       background and its soft edges blend into it); CLEAR_* is the screen pixel of that
//       square farthest from any visible pixel of the sprite, BODY_* the opaque pixel
//       farthest from any pixel that is not
//   patch X0 Y0 X1 Y1
//       anything else (a fly cut by the screen's edge or lying on another, a square drawn
//       without alpha), inclusive bounds
// Exits 0 after reading a screenshot, 2 on a bad command line, 1 on a file it cannot read.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "resources/resources.h"

namespace {

constexpr int kSide = 60;
// pixman's OVER rounds where this program's exact sum may not: a pixel within this many
// levels of the expected one is the same pixel.
constexpr int kTolerance = 3;

struct Rgb {
  int r = 0, g = 0, b = 0;
};
int Distance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

bool ReadPpm(const char* path, Image& image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  if (!(in >> magic >> image.width >> image.height >> maxValue) || magic != "P6" ||
      maxValue != 255 || image.width <= 0 || image.height <= 0 || image.width > 16384 ||
      image.height > 16384)
    return false;
  in.get();  // the one white-space byte before the pixels
  std::vector<unsigned char> raw(static_cast<std::size_t>(image.width) * image.height * 3);
  if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size())))
    return false;
  image.pixels.resize(raw.size() / 3);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
  return true;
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
  std::array<Rgb, kSide * kSide> shown;
  std::array<std::uint8_t, kSide * kSide> alpha;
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

bool LoadSprite(const std::string& name, Rgb background, Sprite& s) {
  buzzmote::clFly::SpriteDecoder decoder;
  buzzmote::clFly::SpriteBitmap bitmap;
  decoder.Decode(buzzmote::resources::Find(name));
  bitmap.Build(decoder);
  if (bitmap.Size().width != kSide || bitmap.Size().height != kSide) return false;
  const auto bgra = bitmap.Pixels();
  s.name = name;
  for (int i = 0; i < kSide * kSide; ++i) {
    const int a = bgra[4 * i + 3];
    auto over = [&](int premultiplied, int below) {
      return premultiplied + (below * (255 - a) + 127) / 255;
    };
    s.alpha[i] = static_cast<std::uint8_t>(a);
    s.shown[i] = {over(bgra[4 * i + 2], background.r), over(bgra[4 * i + 1], background.g),
                  over(bgra[4 * i], background.b)};
    if (Distance(s.shown[i], background) > kTolerance) s.differs.Add(i % kSide, i / kSide);
  }
  return !s.differs.empty();
}

// Patches of pixels that differ from the background, 8-connected.
std::vector<Box> Patches(const Image& image, Rgb background) {
  std::vector<Box> patches;
  std::vector<char> seen(image.pixels.size(), 0);
  std::vector<int> stack;
  for (int start = 0; start < static_cast<int>(image.pixels.size()); ++start) {
    if (seen[start] || Distance(image.pixels[start], background) <= kTolerance) continue;
    Box box;
    seen[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % image.width, y = i / image.width;
      box.Add(x, y);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
          const int n = ny * image.width + nx;
          if (seen[n] || Distance(image.pixels[n], background) <= kTolerance) continue;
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
bool Matches(const Image& image, const Sprite& s, int x, int y) {
  if (x < 0 || y < 0 || x + kSide > image.width || y + kSide > image.height) return false;
  for (int i = 0; i < kSide * kSide; ++i)
    if (Distance(image.at(x + i % kSide, y + i / kSide), s.shown[i]) > kTolerance) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: fly_finder SCREENSHOT.ppm [RRGGBB]\n");
    return 2;
  }
  Image image;
  if (!ReadPpm(argv[1], image)) {
    std::fprintf(stderr, "fly_finder: %s is not a binary PPM with 8-bit samples\n", argv[1]);
    return 1;
  }
  Rgb background;
  if (argc == 3) {
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(argv[2], &end, 16);
    if (*end != '\0' || end - argv[2] != 6) {
      std::fprintf(stderr, "fly_finder: %s is not a colour RRGGBB\n", argv[2]);
      return 2;
    }
    background = {static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 255),
                  static_cast<int>(rgb & 255)};
  } else {
    std::map<std::uint32_t, int> counts;
    for (const Rgb& p : image.pixels)
      ++counts[(p.r << 16) | (p.g << 8) | p.b];
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](auto& a, auto& b) { return a.second < b.second; });
    background = {static_cast<int>(commonest->first >> 16),
                  static_cast<int>((commonest->first >> 8) & 255),
                  static_cast<int>(commonest->first & 255)};
  }

  std::vector<Sprite> sprites;
  for (const std::string& name : SpriteNames()) {
    Sprite s;
    if (LoadSprite(name, background, s)) sprites.push_back(std::move(s));
  }
  for (const Box& patch : Patches(image, background)) {
    bool found = false;
    for (const Sprite& s : sprites) {
      // The patch's corner is the sprite's differing corner, give or take the pixels that
      // rounding puts on either side of the tolerance.
      for (int dy = -2; dy <= 2 && !found; ++dy) {
        for (int dx = -2; dx <= 2 && !found; ++dx) {
          const int x = patch.x0 - s.differs.x0 + dx, y = patch.y0 - s.differs.y0 + dy;
          if (!Matches(image, s, x, y)) continue;
          found = true;
          const int clear = Farthest(
              s, [](std::uint8_t a) { return a == 0; }, [](std::uint8_t a) { return a != 0; });
          const int body = Farthest(
              s, [](std::uint8_t a) { return a == 255; }, [](std::uint8_t a) { return a != 255; });
          std::printf("fly %d %d %s %d %d %d %d\n", x, y, s.name.c_str(), x + clear % kSide,
                      y + clear / kSide, x + body % kSide, y + body / kSide);
        }
      }
      if (found) break;
    }
    if (!found) std::printf("patch %d %d %d %d\n", patch.x0, patch.y0, patch.x1, patch.y1);
  }
  return 0;
}
