// The finder that the sway tests read screenshots with: it must find a fly only where the
// screen shows the program's sprite blended pixel for pixel with what is below, and say
// "patch" for every other way a fly can look wrong.
#include "tests/wayland/fly_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace buzzmote::testing {
namespace {

constexpr Rgb kBackground{0x30, 0x70, 0xB0};
constexpr Rgb kBlack{0, 0, 0};
constexpr int kSide = kSpriteSide;

Picture Blank() {
  Picture p;
  p.width = 320;
  p.height = 200;
  p.pixels.assign(static_cast<std::size_t>(p.width) * p.height, kBackground);
  return p;
}

// Lays a square of pixels at x, y, cut by the picture's edges; `keep` says which pixels of
// the square are drawn (all of them by default).
void Put(
    Picture& p, const std::vector<Rgb>& square, int x, int y,
    const std::function<bool(int)>& keep = [](int) { return true; }) {
  const int side = static_cast<int>(std::lround(std::sqrt(square.size())));
  for (int i = 0; i < side * side; ++i) {
    const int px = x + i % side, py = y + i / side;
    if (px < 0 || py < 0 || px >= p.width || py >= p.height || !keep(i)) continue;
    p.at(px, py) = square[i];
  }
}

// A fly over what is there: its clear pixels leave the picture as it is.
void Fly(Picture& p, const char* name, int x, int y) {
  const std::vector<Rgb> blended = SpriteOver(name, kBackground);
  Put(p, blended, x, y, [&](int i) { return blended[i] != kBackground; });
}

std::string Describe(const Sighting& s) {
  return s.fly ? "fly " + std::to_string(s.x) + " " + std::to_string(s.y) + " " + s.name
               : "patch " + std::to_string(s.x0) + " " + std::to_string(s.y0) + " " +
                     std::to_string(s.x1) + " " + std::to_string(s.y1);
}

struct Case {
  const char* what;
  std::function<void(Picture&)> draw;
  std::vector<std::string> seen;  // "patch" alone: any bounds
};

const Case kCases[] = {
    {"nothing on the screen", [](Picture&) {}, {}},
    {"a fly blended with what is below",
     [](Picture& p) { Fly(p, "3_4", 100, 50); },
     {"fly 100 50 3_4"}},
    {"two flies apart, found in the order of their first rows",
     [](Picture& p) {
       Fly(p, "L7_2", 200, 120);
       Fly(p, "1_1", 10, 5);
     },
     {"fly 10 5 1_1", "fly 200 120 L7_2"}},
    {"a compositor's rounding, a level off in every blended pixel",
     [](Picture& p) {
       Fly(p, "5_6", 30, 40);
       for (int y = 40; y < 100; ++y)
         for (int x = 30; x < 90; ++x)
           if (p.at(x, y) != kBackground) {
             Rgb& c = p.at(x, y);
             c = {std::min(c.r + 1, 255), std::min(c.g + 1, 255), std::min(c.b + 1, 255)};
           }
     },
     {"fly 30 40 5_6"}},
    {"a window without alpha: the sprite on a black square",
     [](Picture& p) { Put(p, SpriteOver("3_4", kBlack), 100, 50); },
     {"patch 100 50 159 109"}},
    {"hard edges: the soft pixels drawn as they are, not blended",
     [](Picture& p) {
       const std::vector<Rgb> blended = SpriteOver("3_4", kBackground);
       Put(p, SpriteOver("3_4", kBlack), 100, 50, [&](int i) { return blended[i] != kBackground; });
     },
     {"patch"}},
    {"a fly cut by the screen's left edge", [](Picture& p) { Fly(p, "3_4", -20, 50); }, {"patch"}},
    {"two flies lying on each other",
     [](Picture& p) {
       Fly(p, "3_4", 100, 50);
       Fly(p, "3_4", 112, 58);
     },
     {"patch"}},
};

TEST(FlyPicture, FindsWholeBlendedFliesAndNothingElse) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Picture p = Blank();
    c.draw(p);
    std::vector<std::string> seen;
    for (const Sighting& s : FindFlies(p, kBackground)) {
      const std::string line = Describe(s);
      seen.push_back(
          s.fly || std::find(c.seen.begin(), c.seen.end(), line) != c.seen.end() ? line : "patch");
    }
    EXPECT_EQ(seen, c.seen);
  }
}

// The pixels the tests click: the clear one shows what is below and lies in the fly's
// square, as far from the fly as the square allows; the body pixel is the fly's own.
TEST(FlyPicture, ClearAndBodyPixelsAreWhatTheirNamesSay) {
  for (const char* name : {"1_1", "3_4", "L6_3", "8_2"}) {
    SCOPED_TRACE(name);
    Picture p = Blank();
    Fly(p, name, 100, 50);
    const std::vector<Sighting> found = FindFlies(p, kBackground);
    ASSERT_EQ(found.size(), 1u);
    const Sighting& s = found[0];
    ASSERT_TRUE(s.fly);
    EXPECT_GE(s.clearX, 100);
    EXPECT_LT(s.clearX, 100 + kSide);
    EXPECT_GE(s.clearY, 50);
    EXPECT_LT(s.clearY, 50 + kSide);
    // Clear, and no visible pixel within ten pixels of it.
    for (int y = std::max(s.clearY - 10, 50); y <= std::min(s.clearY + 10, 50 + kSide - 1); ++y)
      for (int x = std::max(s.clearX - 10, 100); x <= std::min(s.clearX + 10, 100 + kSide - 1); ++x)
        EXPECT_EQ(p.at(x, y), kBackground) << x << " " << y;
    // The body pixel and its neighbours are the fly's: none of them shows the background.
    for (int y = s.bodyY - 1; y <= s.bodyY + 1; ++y)
      for (int x = s.bodyX - 1; x <= s.bodyX + 1; ++x)
        EXPECT_NE(p.at(x, y), kBackground) << x << " " << y;
  }
}

// A screen that is no one colour (KWin's, with a wallpaper and windows): what lies below
// the flies is a screenshot of the same screen without them, pixel by pixel.
Picture Desktop() {
  Picture p = Blank();
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      p.at(x, y) = x >= 150 ? Rgb{0xF0, 0xF0, 0xF0} : Rgb{0x20 + y / 4, 0x40, 0x60 + x / 4};
  for (int x = 150; x < p.width; ++x)
    p.at(x, 100) = kBlack;  // a window's edge
  return p;
}

// A fly over each pixel of what is there, as a compositor blends it.
void FlyOver(Picture& p, const char* name, int x, int y, double scale = 1) {
  const std::vector<std::uint8_t> bgra = SpritePremultiplied(name, scale);
  const int side = static_cast<int>(std::lround(kSide * scale));
  for (int i = 0; i < side * side; ++i) {
    const int a = bgra[4 * i + 3];
    if (a == 0) continue;
    Rgb& c = p.at(x + i % side, y + i / side);
    auto over = [&](int premultiplied, int below) {
      return premultiplied + (below * (255 - a) + 127) / 255;
    };
    c = {over(bgra[4 * i + 2], c.r), over(bgra[4 * i + 1], c.g), over(bgra[4 * i], c.b)};
  }
}

struct BelowCase {
  const char* what;
  std::function<void(Picture&)> draw;
  std::vector<std::string> seen;  // "patch" alone: any bounds
};

const BelowCase kBelowCases[] = {
    {"nothing drawn over the desktop", [](Picture&) {}, {}},
    {"a fly over the wallpaper's gradient",
     [](Picture& p) { FlyOver(p, "3_4", 20, 30); },
     {"fly 20 30 3_4"}},
    {"a fly across a window's corner and edge",
     [](Picture& p) { FlyOver(p, "L2_3", 130, 75); },
     {"fly 130 75 L2_3"}},
    {"a fly over the window, found by its faint shadow's corner too",
     [](Picture& p) { FlyOver(p, "8_2", 200, 120); },
     {"fly 200 120 8_2"}},
    {"a fly blended over one colour, not over what is below",
     [](Picture& p) {
       const std::vector<Rgb> blended = SpriteOver("3_4", kBackground);
       Put(p, blended, 200, 20, [&](int i) { return blended[i] != kBackground; });
     },
     {"patch"}},
    {"the flies' canvas shown grey where it should be clear",
     [](Picture& p) {
       for (int y = 20; y < 80; ++y)
         for (int x = 200; x < 260; ++x)
           p.at(x, y) = {0x80, 0x80, 0x80};
       FlyOver(p, "3_4", 200, 20);
     },
     {"patch"}},
};

TEST(FlyPicture, FindsFliesOverAScreenshotOfWhatIsBelow) {
  const Picture below = Desktop();
  for (const BelowCase& c : kBelowCases) {
    SCOPED_TRACE(c.what);
    Picture p = below;
    c.draw(p);
    std::vector<std::string> seen;
    for (const Sighting& s : FindFlies(p, below)) {
      const std::string line = Describe(s);
      seen.push_back(
          s.fly || std::find(c.seen.begin(), c.seen.end(), line) != c.seen.end() ? line : "patch");
    }
    EXPECT_EQ(seen, c.seen);
  }
  // A picture of another screen tells nothing of this one.
  Picture p = below;
  FlyOver(p, "3_4", 20, 30);
  Picture small = Blank();
  small.width = 100;
  small.pixels.resize(static_cast<std::size_t>(small.width) * small.height);
  EXPECT_TRUE(FindFlies(p, small).empty());
}

// At a fractional scale a crisp fly is the sprite made for that scale, pixel for pixel;
// the smaller sprite enlarged, or the right one drawn half a pixel off (blurred), is not.
struct ScaleCase {
  const char* what;
  double drawnAt;
  bool halfPixelOff;
  double lookedForAt;
  bool found;
};

const ScaleCase kScaleCases[] = {
    {"the 1.5x sprite, looked for at 1.5", 1.5, false, 1.5, true},
    {"the 2x sprite, looked for at 2", 2, false, 2, true},
    {"the 1.5x sprite, looked for at 1", 1.5, false, 1, false},
    {"the 1.5x sprite drawn half a pixel off", 1.5, true, 1.5, false},
};

TEST(FlyPicture, FindsFliesAtTheScreensScaleOnlyWhenCrisp) {
  for (const ScaleCase& c : kScaleCases) {
    SCOPED_TRACE(c.what);
    std::vector<Rgb> square = SpriteOver("3_4", kBackground, c.drawnAt);
    ASSERT_FALSE(square.empty());
    if (c.halfPixelOff) {
      // What a compositor's linear filter makes of a sprite placed between two pixels.
      const int side = static_cast<int>(std::lround(std::sqrt(square.size())));
      std::vector<Rgb> blurred = square;
      for (int i = 0; i < side * side; ++i) {
        const Rgb a = square[i], b = i % side + 1 < side ? square[i + 1] : kBackground;
        blurred[i] = {(a.r + b.r + 1) / 2, (a.g + b.g + 1) / 2, (a.b + b.b + 1) / 2};
      }
      square = blurred;
    }
    Picture p = Blank();
    Put(p, square, 100, 40, [&](int i) { return square[i] != kBackground; });
    const std::vector<Sighting> found = FindFlies(p, kBackground, c.lookedForAt);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fly, c.found) << Describe(found[0]);
    if (c.found) {
      EXPECT_EQ(Describe(found[0]), "fly 100 40 3_4");
    }
  }
}

}  // namespace
}  // namespace buzzmote::testing
