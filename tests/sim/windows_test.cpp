// Windows of the simulated desktop: z-order, the topmost band, layered
// content and hit-testing by alpha.
#include <gtest/gtest.h>

#include "tests/sim/recording_sink.h"

namespace buzzmote::sim {
namespace {

using platform::Point;
using platform::Size;
using platform::WindowId;
using platform::WindowKind;

// A 4x4 premultiplied image whose left half is fully transparent.
std::vector<std::uint8_t> HalfImage() {
  // The pixel at x, y starts at byte (y * 4 + x) * 4 and its alpha is the fourth byte. Columns 0
  // and 1 stay all zero.
  std::vector<std::uint8_t> px(4 * 4 * 4, 0);
  for (int y = 0; y < 4; ++y) {
    for (int x = 2; x < 4; ++x) {
      std::uint8_t* p = &px[(y * 4 + x) * 4];
      p[0] = p[1] = p[2] = 10;
      // Column 2 gets alpha 1, the faintest visible value, and column 3 is opaque; the hit-test
      // cases depend on this split.
      p[3] = x == 2 ? 1 : 255;
    }
  }
  return px;
}

// Each test gets a fresh Desktop, so window ids start at 1 in creation order, and its own copy of
// the half image.
class Windows : public ::testing::Test {
 protected:
  // UpdateLayeredWindow places the window at `at` and sizes it 4x4 from the image, so no separate
  // move or resize is needed. It only succeeds after SetLayeredStyle.
  WindowId Fly(Point at, bool show = true) {
    WindowId id = desk.CreateWindow(WindowKind::Fly, nullptr);
    EXPECT_TRUE(desk.SetLayeredStyle(id));
    EXPECT_TRUE(desk.UpdateLayeredWindow(id, at, {image.data(), {4, 4}, 0}, 255));
    if (show) desk.ShowWindow(id, true);
    return id;
  }
  // A plain, non-layered window whose whole rectangle can be hit.
  WindowId Panel(Point at, Size size) {
    WindowId id = desk.CreateWindow(WindowKind::MainForm, nullptr);
    desk.SetWindowPos(id, at);
    desk.SetWindowSize(id, size);
    desk.ShowWindow(id, true);
    return id;
  }
  // ZOrder lists the front window first, so three new flies read {3, 2, 1}.
  std::vector<std::uint32_t> Z() {
    std::vector<std::uint32_t> out;
    for (WindowId id : desk.ZOrder())
      out.push_back(id.value);
    return out;
  }

  Desktop desk;
  std::vector<std::uint8_t> image = HalfImage();
};

// a, b and c are ids 1, 2 and 3. Moving a window into the topmost band puts it at the top of that
// band. Showing a window, calling SetForegroundWindow or creating a window puts it at the top of
// the normal band. Leaving the band puts a window at the top of the normal band.
TEST_F(Windows, TopmostBandStaysAboveTheRest) {
  WindowId a = Fly({0, 0}), b = Fly({0, 0}), c = Fly({0, 0});
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{3, 2, 1}));
  desk.SetTopmost(a, true);
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{1, 3, 2}));
  desk.ShowWindow(b, true);  // showing: top of its own band, still below the topmost one
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{1, 2, 3}));
  desk.SetTopmost(c, false);  // never topmost: stays where it is
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{1, 2, 3}));
  desk.SetTopmost(c, true);
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{3, 1, 2}));
  desk.SetTopmost(a, true);  // already topmost: to the top of the band
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{1, 3, 2}));
  desk.SetTopmost(a, false);  // leaves the band, on top of the others
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{3, 1, 2}));
  WindowId d = Fly({0, 0});  // new windows: top of the normal band
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{3, 4, 1, 2}));
  desk.SetForegroundWindow(b);
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{3, 2, 4, 1}));
  desk.DestroyWindow(d);
  EXPECT_EQ(Z(), (std::vector<std::uint32_t>{3, 2, 1}));
  EXPECT_EQ(desk.FindWindow(d), nullptr);
}

// The fly covers x and y 10 to 13. At (11, 11) the image column is 1 (alpha 0), at (12, 11) it is
// 2 (alpha 1), and x = 14 is past its width. The empty WindowId stands for the bare desktop.
TEST_F(Windows, HitTestGoesThroughTransparentPixels) {
  WindowId panel = Panel({0, 0}, {100, 100});
  WindowId fly = Fly({10, 10});
  struct Case {
    Point at;
    WindowId expected;
  } cases[] = {
      {{11, 11}, panel},         // alpha 0: the panel below
      {{12, 11}, fly},           // alpha 1 is enough
      {{13, 13}, fly},           // opaque
      {{14, 10}, panel},         // just right of the image
      {{200, 200}, WindowId{}},  // the bare desktop
  };
  for (const Case& c : cases) {
    EXPECT_EQ(desk.WindowAt(c.at), c.expected) << c.at.x << "," << c.at.y;
  }
}

// high is created later, so it starts above low. Making low topmost lifts it over high. Hidden
// windows are skipped even when they are above.
TEST_F(Windows, HitTestTakesTheTopmostBandFirstAndSkipsHiddenWindows) {
  WindowId low = Fly({10, 10});
  WindowId high = Fly({10, 10});
  desk.SetTopmost(low, true);
  EXPECT_EQ(desk.WindowAt({13, 10}), low);
  desk.ShowWindow(low, false);
  EXPECT_EQ(desk.WindowAt({13, 10}), high);
  desk.ShowWindow(high, false);
  EXPECT_EQ(desk.WindowAt({13, 10}), WindowId{});
}

// Once a window is layered, only pixels it was given through a layered update can be hit, so with
// no image it is never found.
TEST_F(Windows, LayeredWindowWithoutAnImageCannotBeHit) {
  WindowId id = desk.CreateWindow(WindowKind::Fly, nullptr);
  desk.SetWindowSize(id, {60, 60});
  desk.ShowWindow(id, true);
  EXPECT_EQ(desk.WindowAt({5, 5}), id);  // a plain window is its rectangle
  desk.SetLayeredStyle(id);
  EXPECT_EQ(desk.WindowAt({5, 5}), WindowId{});
}

// Index 15 is the alpha of pixel (3, 0), opaque in the half image. Changing the caller's buffer
// afterwards shows that the window holds its own copy.
TEST_F(Windows, LayeredUpdateMovesAndSizesTheWindowAndCopiesTheImage) {
  WindowId id = Fly({5, 6});
  const Window* w = desk.FindWindow(id);
  EXPECT_EQ(w->pos, (Point{5, 6}));
  EXPECT_EQ(w->size, (Size{4, 4}));
  image[3 * 4 + 3] = 200;                 // the caller's buffer changes after the update...
  EXPECT_EQ(w->content[3 * 4 + 3], 255);  // ...the window keeps what it was given
}

// Errors are reported through LastErrorText in the system's message wording. A failed update
// leaves no content behind. The unknown id 99 fails as well.
TEST_F(Windows, LayeredCallsFailAsWindowsFailsThem) {
  WindowId plain = desk.CreateWindow(WindowKind::Fly, nullptr);
  platform::LayeredImage img{image.data(), {4, 4}, 0};
  EXPECT_FALSE(desk.UpdateLayeredWindow(plain, {0, 0}, img, 255));  // not layered yet
  EXPECT_EQ(desk.LastErrorText(), "The parameter is incorrect.");

  desk.SetFault(Fault::LayeredStyle, true);
  EXPECT_FALSE(desk.SetLayeredStyle(plain));
  EXPECT_EQ(desk.LastErrorText(), "Access is denied.");
  desk.SetFault(Fault::LayeredStyle, false);
  EXPECT_TRUE(desk.SetLayeredStyle(plain));

  desk.SetFault(Fault::LayeredUpdate, true);
  EXPECT_FALSE(desk.UpdateLayeredWindow(plain, {0, 0}, img, 255));
  EXPECT_FALSE(desk.FindWindow(plain)->HasContent());
  desk.SetFault(Fault::LayeredUpdate, false);
  EXPECT_TRUE(desk.UpdateLayeredWindow(plain, {0, 0}, img, 255));
  EXPECT_FALSE(desk.UpdateLayeredWindow(WindowId{99}, {0, 0}, img, 255));
}

// For a fly window, show and a repeated topmost or hide write no trace line. Only the first
// topmost, the first hide and destroy appear, each named by the text set with SetWindowText.
TEST_F(Windows, FlyEventsAreTracedByWindowName) {
  desk.KeepTrace();
  WindowId id = desk.CreateWindow(WindowKind::Fly, nullptr);
  desk.SetWindowText(id, "frmPngFly1001");
  desk.ShowWindow(id, true);
  desk.SetTopmost(id, true);
  desk.SetTopmost(id, true);  // already in the band: no change to trace
  desk.ShowWindow(id, false);
  desk.ShowWindow(id, false);  // already hidden: nothing happens
  desk.DestroyWindow(id);
  EXPECT_EQ(desk.TraceLines(),
            (std::vector<std::string>{R"({"t":0,"ev":"topmost","fly":"frmPngFly1001","on":true})",
                                      R"({"t":0,"ev":"hide","fly":"frmPngFly1001"})",
                                      R"({"t":0,"ev":"destroy","fly":"frmPngFly1001"})"}));
}

// Controls are addressed by their index in the layout's array, and parent = 0 points at the group
// box. Calls with an index past the end are ignored. Show and hide of the main form trace "show"
// and "hideform" with no fly field.
TEST_F(Windows, SettingsWindowIsBuiltFromItsLayout) {
  platform::ControlSpec controls[2];
  controls[0].name = "GroupBox1";
  controls[0].kind = platform::ControlKind::GroupBox;
  controls[1].name = "chbOnTop";
  controls[1].kind = platform::ControlKind::CheckBox;
  controls[1].parent = 0;
  controls[1].checked = true;
  platform::FormLayout layout;
  layout.name = "frmMain";
  layout.position = {527, 339};
  layout.clientSize = {427, 188};
  layout.controls = controls;
  desk.KeepTrace();
  WindowId id = desk.CreateWindow(WindowKind::MainForm, &layout);
  const Window* w = desk.MainFormWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->pos, (Point{527, 339}));
  EXPECT_EQ(w->FindControl("chbOnTop"), 1);
  EXPECT_TRUE(w->controls[1].checked);
  desk.SetControlChecked(id, 1, false);
  desk.SetControlText(id, 1, "x");
  desk.SetControlTop(id, 1, 55);
  desk.FocusControl(id, 1);
  EXPECT_FALSE(w->controls[1].checked);
  EXPECT_EQ(w->controls[1].text, "x");
  EXPECT_EQ(w->controls[1].top, 55);
  EXPECT_EQ(w->focusedControl, 1);
  desk.SetControlChecked(id, 7, true);  // no such control: nothing happens
  desk.ShowWindow(id, true);
  desk.ShowWindow(id, false);
  EXPECT_EQ(desk.TraceLines(),
            (std::vector<std::string>{R"({"t":0,"ev":"show"})", R"({"t":0,"ev":"hideform"})"}));
}

}  // namespace
}  // namespace buzzmote::sim
