// The compositor: what a person would see, pixel by pixel where it matters.
#include <gtest/gtest.h>

#include "backends/sim/compositor.h"

namespace buzzmote::sim {
namespace {

std::array<int, 3> Pixel(const Frame& f, int x, int y) {
  const std::uint8_t* p = &f.rgba[(static_cast<std::size_t>(y) * f.size.width + x) * 4];
  EXPECT_EQ(p[3], 255);
  return {p[0], p[1], p[2]};
}

TEST(Compositor, LayeredWindowsBlendPremultipliedInZOrder) {
  DesktopOptions o;
  o.screen = {64, 48};
  Desktop desk(o);
  Compositor compositor;
  Frame empty, frame;
  compositor.Paint(desk, {64, 48}, empty);

  // A 2x1 image: opaque red at the left, half-covering blue at the right
  // (premultiplied: blue 128 with alpha 128).
  std::uint8_t px[] = {0, 0, 255, 255, 128, 0, 0, 128};
  platform::WindowId low = desk.CreateWindow(platform::WindowKind::Fly, nullptr);
  desk.SetLayeredStyle(low);
  desk.UpdateLayeredWindow(low, {10, 10}, {px, {2, 1}, 0}, 255);
  desk.ShowWindow(low, true);
  compositor.Paint(desk, {64, 48}, frame);
  EXPECT_EQ(Pixel(frame, 10, 10), (std::array<int, 3>{255, 0, 0}));
  auto under = Pixel(empty, 11, 10);
  auto blended = Pixel(frame, 11, 10);
  for (int k = 0; k < 3; ++k) {
    int src = k == 2 ? 128 : 0;
    EXPECT_NEAR(blended[k], src + under[k] * 127 / 255, 1) << k;
  }
  EXPECT_EQ(Pixel(frame, 12, 10), Pixel(empty, 12, 10));  // beyond the image

  // An opaque white pixel in a window above covers the red one.
  std::uint8_t white[] = {255, 255, 255, 255};
  platform::WindowId high = desk.CreateWindow(platform::WindowKind::Fly, nullptr);
  desk.SetLayeredStyle(high);
  desk.UpdateLayeredWindow(high, {10, 10}, {white, {1, 1}, 0}, 255);
  desk.ShowWindow(high, true);
  compositor.Paint(desk, {64, 48}, frame);
  EXPECT_EQ(Pixel(frame, 10, 10), (std::array<int, 3>{255, 255, 255}));
  desk.SetTopmost(low, true);  // now red is above
  compositor.Paint(desk, {64, 48}, frame);
  EXPECT_EQ(Pixel(frame, 10, 10), (std::array<int, 3>{255, 0, 0}));
  desk.ShowWindow(low, false);
  compositor.Paint(desk, {64, 48}, frame);
  EXPECT_EQ(Pixel(frame, 10, 10), (std::array<int, 3>{255, 255, 255}));
}

TEST(Compositor, WindowsPartlyOffTheScreenAreCut) {
  DesktopOptions o;
  o.screen = {8, 8};
  Desktop desk(o);
  std::vector<std::uint8_t> px(4 * 4 * 4, 255);
  platform::WindowId w = desk.CreateWindow(platform::WindowKind::Fly, nullptr);
  desk.SetLayeredStyle(w);
  desk.UpdateLayeredWindow(w, {-2, 6}, {px.data(), {4, 4}, 0}, 255);
  desk.ShowWindow(w, true);
  Compositor compositor;
  Frame frame;
  compositor.Paint(desk, {8, 8}, frame);
  EXPECT_EQ(Pixel(frame, 0, 7), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(Pixel(frame, 1, 6), (std::array<int, 3>{255, 255, 255}));
  EXPECT_NE(Pixel(frame, 2, 6), (std::array<int, 3>{255, 255, 255}));
}

TEST(Compositor, TaskbarFillsTheScreenBelowTheWorkArea) {
  DesktopOptions o;
  o.screen = {100, 100};
  Desktop desk(o);
  Compositor compositor;
  Frame frame;
  compositor.Paint(desk, {100, 100}, frame);
  EXPECT_EQ(Pixel(frame, 50, 60), Pixel(frame, 50, 99));  // both taskbar
  EXPECT_NE(Pixel(frame, 50, 59), Pixel(frame, 50, 60));
  desk.SetWorkAreaSize({100, 100});  // no taskbar
  compositor.Paint(desk, {100, 100}, frame);
  EXPECT_NE(Pixel(frame, 50, 70), Pixel(frame, 50, 99));  // the gradient goes on
}

}  // namespace
}  // namespace buzzmote::sim
