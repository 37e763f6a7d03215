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

// Every monitor is painted, from the desktop's top-left corner, which lies
// left of the primary here; what no monitor covers is black, and the
// primary alone has the taskbar.
TEST(Compositor, PaintsEveryMonitorAtItsPlaceOnTheDesktop) {
  DesktopOptions o;
  o.monitors = {{{0, 0, 40, 30}, 1.0}, {{-20, 10, 20, 10}, 1.5}};
  o.workArea = platform::Size{40, 24};
  Desktop desk(o);
  std::uint8_t white[] = {255, 255, 255, 255};
  platform::WindowId w = desk.CreateWindow(platform::WindowKind::Fly, nullptr);
  desk.SetLayeredStyle(w);
  desk.UpdateLayeredWindow(w, {-15, 12}, {white, {1, 1}, 0}, 255);
  desk.ShowWindow(w, true);
  Compositor compositor;
  Frame frame;
  compositor.Paint(desk, {60, 30}, frame);
  const std::array<int, 3> black{0, 0, 0};
  EXPECT_EQ(Pixel(frame, 5, 2), black);   // above the left monitor: no monitor
  EXPECT_EQ(Pixel(frame, 5, 25), black);  // below it
  EXPECT_EQ(Pixel(frame, 5, 12), (std::array<int, 3>{255, 255, 255}));  // the window
  EXPECT_NE(Pixel(frame, 6, 12), black);                                // the left monitor
  EXPECT_EQ(Pixel(frame, 6, 10), Pixel(frame, 30, 0));    // each sky starts at its top
  EXPECT_NE(Pixel(frame, 40, 29), Pixel(frame, 40, 20));  // the primary's taskbar
  EXPECT_EQ(Pixel(frame, 19, 19), Pixel(frame, 10, 19));  // none on the other
}

}  // namespace
}  // namespace buzzmote::sim

namespace buzzmote::sim {
namespace {

TEST(Compositor, SettingsWindowShowsItsControlsInsideItsClientArea) {
  DesktopOptions o;
  o.screen = {200, 150};
  Desktop desk(o);
  platform::ControlSpec controls[2];
  controls[0].name = "chbOnTop";
  controls[0].kind = platform::ControlKind::CheckBox;
  controls[0].left = 10;
  controls[0].top = 10;
  controls[0].width = 60;
  controls[0].height = 17;
  controls[0].checked = true;
  controls[1].name = "Button1";
  controls[1].kind = platform::ControlKind::Button;
  controls[1].left = 10;
  controls[1].top = 60;  // below the 50-pixel client area
  controls[1].width = 40;
  controls[1].height = 25;
  platform::FormLayout layout;
  layout.name = "frmMain";
  layout.position = {20, 40};
  layout.clientSize = {100, 50};
  layout.controls = controls;
  platform::WindowId form = desk.CreateWindow(platform::WindowKind::MainForm, &layout);
  Compositor compositor;
  Frame hidden, shown;
  compositor.Paint(desk, {200, 150}, hidden);
  desk.ShowWindow(form, true);
  compositor.Paint(desk, {200, 150}, shown);
  auto face = Pixel(shown, 20 + 90, 40 + 45);
  EXPECT_NE(face, Pixel(hidden, 20 + 90, 40 + 45));
  auto mark = Pixel(shown, 20 + 16, 40 + 18);  // inside the box, where the tick goes
  EXPECT_NE(mark, face);
  desk.SetControlChecked(form, 0, false);
  compositor.Paint(desk, {200, 150}, shown);
  EXPECT_NE(Pixel(shown, 20 + 16, 40 + 18), mark);
  // Button1 would be at y 100..124: the desktop shows there, not the button.
  EXPECT_EQ(Pixel(shown, 20 + 30, 40 + 70), Pixel(hidden, 20 + 30, 40 + 70));
}

}  // namespace
}  // namespace buzzmote::sim
