// Which display server gets the flies, from the environment, and the pixels
// of a fly that take the pointer, as both display servers cut them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "backends/x11/input_shape.h"
#include "backends/x11/way.h"

namespace buzzmote::x11 {
namespace {

// ChooseWay takes the forced choice, WAYLAND_DISPLAY and DISPLAY, with an empty string counting as
// unset. It calls the probe only when a Wayland display is to be tried. With no forced name it
// tries Wayland first and falls back to X11 when the compositor lacks layer surfaces or cannot be
// reached. "x11" never probes, and "wayland" probes but never falls back. Any other name is an
// error, including a different case of a valid one.
TEST(Way, TheEnvironmentAndTheCompositorChooseTheFliesDisplayServer) {
  // kUnasked marks cases where any call to the probe is itself a failure.
  constexpr int kUnasked = -1, kUnreachable = 2;
  struct Case {
    const char* what;
    const char *forced, *wayland, *x;
    int found;  // 1 layer surfaces, 0 none, kUnreachable; kUnasked: it must not be asked
    FlyServer server;
    const char* error;  // a part of the error; "" when the choice stands
  } cases[] = {
      {"KDE or sway: native", nullptr, "wayland-1", ":1", 1, FlyServer::Wayland, ""},
      {"native without Xwayland", nullptr, "wayland-1", nullptr, 1, FlyServer::Wayland, ""},
      {"GNOME: no layer surfaces, Xwayland", nullptr, "wayland-0", ":0", 0, FlyServer::X11, ""},
      {"a compositor gone, X still there", nullptr, "wayland-9", ":0", kUnreachable, FlyServer::X11,
       ""},
      {"an X session", nullptr, nullptr, ":0", kUnasked, FlyServer::X11, ""},
      {"empty counts as unset", "", "", ":0", kUnasked, FlyServer::X11, ""},
      {"no layer surfaces and no X", nullptr, "wayland-0", nullptr, 0, FlyServer::X11,
       "zwlr_layer_shell_v1"},
      {"a compositor gone and no X", nullptr, "wayland-9", nullptr, kUnreachable, FlyServer::X11,
       "cannot reach the Wayland compositor \"wayland-9\""},
      {"nothing at all", nullptr, nullptr, nullptr, kUnasked, FlyServer::X11, "no display"},
      {"forced X on sway", "x11", "wayland-1", ":1", kUnasked, FlyServer::X11, ""},
      {"forced X without X", "x11", "wayland-1", nullptr, kUnasked, FlyServer::X11,
       "DISPLAY is not set"},
      {"forced Wayland", "wayland", "wayland-1", ":1", 1, FlyServer::Wayland, ""},
      {"forced Wayland on GNOME", "wayland", "wayland-0", ":0", 0, FlyServer::Wayland,
       "offers no layer surfaces"},
      {"forced Wayland, compositor gone", "wayland", "wayland-9", ":0", kUnreachable,
       FlyServer::Wayland, "\"wayland-9\" cannot be reached"},
      {"forced Wayland without Wayland", "wayland", nullptr, ":0", kUnasked, FlyServer::Wayland,
       "WAYLAND_DISPLAY is not set"},
      {"an unknown name", "xcb", "wayland-1", ":1", kUnasked, FlyServer::X11,
       "must be x11 or wayland, not \"xcb\""},
      {"names are exact", "Wayland", "wayland-1", ":1", kUnasked, FlyServer::X11,
       "must be x11 or wayland"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int asked = 0;
    // The probe counts its calls and answers from found, so the test checks both the choice and
    // whether the compositor was asked.
    const WayChoice choice = ChooseWay({c.forced, c.wayland, c.x}, [&] {
      ++asked;
      return c.found == 1   ? Compositor::WithLayerShell
             : c.found == 0 ? Compositor::WithoutLayerShell
                            : Compositor::Unreachable;
    });
    // There must be exactly one probe when one is expected, and none for kUnasked.
    EXPECT_EQ(asked, c.found == kUnasked ? 0 : 1);
    EXPECT_EQ(std::string(c.error).empty(), choice.error.empty()) << choice.error;
    // find("") is 0 on any string, so this line passes trivially when no error is expected;
    // otherwise the error must contain the listed text.
    EXPECT_NE(choice.error.find(c.error), std::string::npos) << choice.error;
    // The server is compared only when the choice stands; for the error cases it is not checked.
    if (choice.error.empty()) {
      EXPECT_EQ(choice.server, c.server);
    }
  }
}

// Turns rows of '#' and '.' into a row-major mask of 1 and 0 bytes; all rows are expected to share
// one width.
std::vector<std::uint8_t> Mask(const std::vector<std::string>& rows) {
  std::vector<std::uint8_t> mask;
  for (const std::string& row : rows)
    for (char c : row)
      mask.push_back(c == '#');
  return mask;
}

// Each set pixel is covered exactly once, each clear pixel never.
void ExpectExactCover(int w, int h, const std::vector<std::uint8_t>& mask,
                      const std::vector<platform::Rect>& rects) {
  std::vector<int> covered(mask.size());
  for (const platform::Rect& r : rects) {
    ASSERT_GT(r.width, 0);
    ASSERT_GT(r.height, 0);
    ASSERT_GE(r.left, 0);
    ASSERT_GE(r.top, 0);
    ASSERT_LE(r.left + r.width, w);
    ASSERT_LE(r.top + r.height, h);
    for (int y = r.top; y < r.top + r.height; ++y)
      for (int x = r.left; x < r.left + r.width; ++x)
        ++covered[std::size_t(y) * w + x];
  }
  for (std::size_t i = 0; i < mask.size(); ++i)
    ASSERT_EQ(covered[i], mask[i]) << "pixel " << i % w << "," << i / w;
}

// The expected lists show how MaskRectangles works. Each row is cut into runs of set pixels. A run
// with the same left and width as a rectangle ending in the row above extends that rectangle down,
// and any other run starts a new rectangle. Rectangles come ordered by top, then left. Traced:
// "##." over "###" gives two rectangles, because the run widens from 2 to 3.
TEST(InputShape, ShownPixelsBecomeFewRectanglesThatCoverThemExactly) {
  using R = platform::Rect;
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    std::vector<R> rects;
  } cases[] = {
      {"nothing shows", {"...", "..."}, {}},
      {"a full block is one", {"###", "###"}, {{0, 0, 3, 2}}},
      {"a hole in the middle",
       {"###", "#.#", "###"},
       {{0, 0, 3, 1}, {0, 1, 1, 1}, {2, 1, 1, 1}, {0, 2, 3, 1}}},
      {"two legs carried down", {"#.#", "#.#", "#.#"}, {{0, 0, 1, 3}, {2, 0, 1, 3}}},
      {"a run that widens starts anew", {"##.", "###"}, {{0, 0, 2, 1}, {0, 1, 3, 1}}},
      {"a run that moves starts anew", {"##..", ".##."}, {{0, 0, 2, 1}, {1, 1, 2, 1}}},
      {"a gap between rows", {"##", "..", "##"}, {{0, 0, 2, 1}, {0, 2, 2, 1}}},
      {"the last column", {"..#", "..#"}, {{2, 0, 1, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Width comes from the first row, so each case needs at least one row.
    const int w = int(c.rows[0].size()), h = int(c.rows.size());
    const auto mask = Mask(c.rows);
    const auto rects = MaskRectangles(w, h, mask);
    EXPECT_EQ(rects, c.rects);
    ExpectExactCover(w, h, mask, rects);
  }
}

// A fixed seed repeats the same 200 masks, each 1 to 17 wide and 1 to 13 high. Density 0 gives an
// empty mask, and density 3 sets each pixel with a chance of three in four.
TEST(InputShape, RandomShapesAreCoveredExactly) {
  std::mt19937 random(21);
  for (int round = 0; round < 200; ++round) {
    const int w = 1 + int(random() % 17), h = 1 + int(random() % 13);
    const unsigned density = random() % 4;  // from sparse to mostly set
    std::vector<std::uint8_t> mask(std::size_t(w) * h);
    for (auto& m : mask)
      m = random() % 4 < density;
    SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h);
    ExpectExactCover(w, h, mask, MaskRectangles(w, h, mask));
  }
}

TEST(InputShape, AFlyShapedBlobTakesFarFewerRectanglesThanPixels) {
  // A 60 by 60 disc stands in for a fly's body: its rows change width only
  // near the top and bottom, where runs cannot be carried down.
  const int n = 60;
  std::vector<std::uint8_t> mask(n * n);
  int set = 0;
  // A centre of 29.5 makes the radius-25 disc symmetric on the 60 pixel grid. Each comparison's
  // result is stored in the mask and also added to set.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      set += mask[y * n + x] = (x - 29.5) * (x - 29.5) + (y - 29.5) * (y - 29.5) < 25 * 25;
  const auto rects = MaskRectangles(n, n, mask);
  ExpectExactCover(n, n, mask, rects);
  // The disc's area is about 1963 pixels, so more than 1900 set pixels shows the disc was really
  // drawn, while at most 50 rectangles shows that runs carried down do most of the work.
  EXPECT_LE(rects.size(), 50u);
  EXPECT_GT(set, 1900);
}

// InputMask marks a pixel when its alpha, scaled by the window's constant alpha, stays above zero.
// The cases fit the product over 255 with the fraction dropped: 1 times 128 is 128, under 255, so
// 0; 2 times 128 is 256, so 1; 255 times 1 is 255, so 1.
TEST(InputShape, APixelTakesInputWhenAnythingOfItShowsAfterTheWindowsAlpha) {
  struct Case {
    std::uint8_t alpha, constantAlpha;
    bool takes;
  } cases[] = {
      {0, 255, false}, {1, 255, true},  {255, 255, true},
      {255, 0, false}, {1, 128, false},  // 1 * 128 / 255 rounds to nothing: nothing shows
      {2, 128, true},  {255, 1, true},  {128, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.alpha) << " at " << int(c.constantAlpha));
    // A single four-byte pixel whose last byte is the alpha under test; the other three bytes are
    // filler.
    const std::uint8_t pixel[4] = {9, 9, 9, c.alpha};
    const platform::LayeredImage image{pixel, {1, 1}, 0};
    EXPECT_EQ(InputMask(image, c.constantAlpha), std::vector<std::uint8_t>{c.takes});
  }
}

}  // namespace
}  // namespace buzzmote::x11
