// The finder that the sway tests read screenshots with: it must find a fly only where the
// screen shows the program's sprite blended pixel for pixel with what is below, and say
// "patch" for every other way a fly can look wrong.
#include "tests/wayland/fly_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Lays 60 x 60 pixels at x, y, cut by the picture's edges; `keep` says which pixels of the
// square are drawn (all of them by default).
void Put(
    Picture& p, const std::vector<Rgb>& square, int x, int y,
    const std::function<bool(int)>& keep = [](int) { return true; }) {
  for (int i = 0; i < kSide * kSide; ++i) {
    const int px = x + i % kSide, py = y + i / kSide;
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

}  // namespace
}  // namespace buzzmote::testing
