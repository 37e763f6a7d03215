// The fly windows of the Linux desktop, driven in this process on a virtual
// X server: the shape a fly takes clicks with (and, without a compositing
// manager, is seen in) is always that of the sprite it shows, also when
// sprites share a shape and the shape is not sent again.
#include <gtest/gtest.h>
#include <xcb/shape.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends/x11/flies.h"
#include "tests/x11/xfixture.h"

namespace buzzmote::x11test {
namespace {

constexpr int kSide = 8;

// One sprite: premultiplied B, G, R, A, opaque where `inside` says so.
struct Sprite {
  std::vector<std::uint8_t> bgra;
  std::vector<std::uint8_t> mask;
  std::uint64_t key;
};

Sprite MakeSprite(bool (*inside)(int x, int y), std::uint8_t blue, std::uint64_t key) {
  Sprite s{std::vector<std::uint8_t>(kSide * kSide * 4, 0),
           std::vector<std::uint8_t>(kSide * kSide, 0), key};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      if (!inside(x, y)) continue;
      const int i = y * kSide + x;
      s.mask[i] = 1;
      s.bgra[i * 4 + 0] = blue;
      s.bgra[i * 4 + 3] = 255;
    }
  }
  return s;
}

// Makes the server say a compositing manager runs, as one would.
void OwnCompositorSelection(xcb_connection_t* c, xcb_window_t root) {
  const char name[] = "_NET_WM_CM_S0";
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_window_t w = xcb_generate_id(c);
  xcb_create_window(c, 0, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, 0, nullptr);
  xcb_set_selection_owner(c, w, atom->atom, XCB_CURRENT_TIME);
  std::free(atom);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

class FlyShapes : public testing::TestWithParam<bool> {};

TEST_P(FlyShapes, FollowTheSpriteShownAlsoWhenSpritesShareAShape) {
  const bool composited = GetParam();
  XServer x;
  REQUIRE_XVFB(x);
  if (composited) OwnCompositorSelection(x.Connection(), x.Root());
  x11::FlyWindows flies(x.Connection(), 0, {});
  ASSERT_EQ(flies.Composited(), composited);

  const Sprite left = MakeSprite([](int x, int) { return x < 4; }, 200, 11);
  const Sprite leftOtherColour = MakeSprite([](int x, int) { return x < 4; }, 90, 12);
  const Sprite top = MakeSprite([](int, int y) { return y < 3; }, 200, 13);
  const Sprite rightUnkeyed = MakeSprite([](int x, int) { return x >= 5; }, 200, 0);
  const Sprite leftUnkeyed = MakeSprite([](int x, int) { return x < 4; }, 60, 0);

  struct Step {
    const char* what;
    const Sprite& sprite;
  };
  const Step steps[] = {
      {"first sprite", left},
      {"same shape, other pixels", leftOtherColour},
      {"other shape", top},
      {"back to the first", left},
      {"same shape again", leftOtherColour},
      {"a sprite without a key", rightUnkeyed},
      {"an unkeyed sprite of a kept shape", leftUnkeyed},
      {"a kept sprite of that shape", left},
  };
  const platform::WindowId fly{1};
  flies.Create(fly);
  flies.Show(fly, true);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const platform::LayeredImage image{step.sprite.bgra.data(), {kSide, kSide}, step.sprite.key};
    ASSERT_TRUE(flies.Update(fly, {100, 100}, image, 255));
    flies.Flush();
    const xcb_window_t w = flies.NativeWindow(fly);
    EXPECT_EQ(ShapeMask(x.Connection(), w, XCB_SHAPE_SK_INPUT, kSide, kSide), step.sprite.mask);
    if (!composited) {
      EXPECT_EQ(ShapeMask(x.Connection(), w, XCB_SHAPE_SK_BOUNDING, kSide, kSide),
                step.sprite.mask);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(X11, FlyShapes, testing::Values(false, true), [](const auto& info) {
  return std::string(info.param ? "Composited" : "CutOut");
});

}  // namespace
}  // namespace buzzmote::x11test
