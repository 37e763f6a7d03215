// Wayland outputs as the program's monitors, and where a fly lands on one:
// the sprite drawn at the monitor's scale must fill the fly's surface pixel
// for pixel, and a fly must land where the program put it.
#include <gtest/gtest.h>

#include "backends/x11/wayland_outputs.h"

namespace buzzmote::x11 {
namespace {

// Gives the facts of an output known from its mode and integer scale alone; every other field
// keeps its default.
OutputFacts Mode(int w, int h, int scale = 1) {
  OutputFacts o;
  o.modeWidth = w;
  o.modeHeight = h;
  o.scale = scale;
  return o;
}

// Adds logical geometry and marks it present, as the cases with xdg-output need.
OutputFacts Logical(OutputFacts o, int x, int y, int w, int h) {
  o.haveLogical = true;
  o.logicalX = x;
  o.logicalY = y;
  o.logicalWidth = w;
  o.logicalHeight = h;
  return o;
}

// MonitorOfOutput takes the monitor's corner from the logical position, or from x and y when there
// is none. Its size comes from the mode, in device pixels. The scale is preferred120 over 120 when
// that is set, otherwise mode width over logical width, otherwise the integer scale. Traced: 2880
// over 1920 gives 1.5, and 180 over 120 gives exactly 1.5, where 2560 over 1707 would not.
TEST(WaylandOutputs, AnOutputIsAMonitorInDevicePixelsAtItsLogicalCorner) {
  // Transform 1 swaps the mode's sides, so 1920 by 1080 becomes bounds of 1080 by 1920.
  auto turned = Logical(Mode(1920, 1080), 0, 0, 1080, 1920);
  turned.transform = 1;  // 90 degrees
  auto preferred = Logical(Mode(2560, 1440, 2), 0, 0, 1707, 960);
  preferred.preferred120 = 180;
  auto noLogicalGeometry = Mode(1280, 800);
  noLogicalGeometry.x = 1920;
  struct Case {
    const char* what;
    OutputFacts output;
    platform::Rect bounds;
    double scale;
  } cases[] = {
      {"one plain monitor", Mode(1920, 1080), {0, 0, 1920, 1080}, 1.0},
      {"whole scale, from wl_output alone", Mode(3840, 2160, 2), {0, 0, 3840, 2160}, 2.0},
      {"whole scale with xdg-output",
       Logical(Mode(3840, 2160, 2), 0, 0, 1920, 1080),
       {0, 0, 3840, 2160},
       2.0},
      {"fractional: only the logical size tells",
       Logical(Mode(2880, 1800, 2), 0, 0, 1920, 1200),
       {0, 0, 2880, 1800},
       1.5},
      {"right of another, at its logical corner",
       Logical(Mode(2880, 1800, 2), 1920, 0, 1920, 1200),
       {1920, 0, 2880, 1800},
       1.5},
      {"above another: a negative corner",
       Logical(Mode(1920, 1080), 0, -1080, 1920, 1080),
       {0, -1080, 1920, 1080},
       1.0},
      {"turned a quarter: the mode's sides swap", turned, {0, 0, 1080, 1920}, 1.0},
      {"the compositor's preferred scale wins", preferred, {0, 0, 2560, 1440}, 1.5},
      {"without xdg-output, wl_output's corner", noLogicalGeometry, {1920, 0, 1280, 800}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::MonitorInfo m = MonitorOfOutput(c.output);
    EXPECT_EQ(m.bounds, c.bounds);
    // With no usable size set, the work area is the whole output.
    EXPECT_EQ(m.workArea, c.bounds);
    EXPECT_DOUBLE_EQ(m.scale, c.scale);
  }
}

// The usable size is in logical pixels, is multiplied by the scale and is placed at the output's
// corner: 800 by 570 at scale 2 gives 1600 by 1140. Zero means not yet known and yields the whole
// output, and anything larger is cut down to the output.
TEST(WaylandOutputs, TheWorkAreaIsWhatPanelsLeaveInDevicePixelsFromTheOutputsCorner) {
  auto usable = [](OutputFacts o, int w, int h) {
    o.usableWidth = w;
    o.usableHeight = h;
    return o;
  };
  struct Case {
    const char* what;
    OutputFacts output;
    platform::Rect workArea;
  } cases[] = {
      {"a bar of 23 at the bottom",
       usable(Logical(Mode(800, 600), 0, 0, 800, 600), 800, 577),
       {0, 0, 800, 577}},
      {"at scale 2 the strip is twice as high",
       usable(Logical(Mode(1600, 1200, 2), 0, 0, 800, 600), 800, 570),
       {0, 0, 1600, 1140}},
      {"on a second output",
       usable(Logical(Mode(1280, 800), 800, 0, 1280, 800), 1240, 800),
       {800, 0, 1240, 800}},
      {"not told yet: the whole output",
       usable(Logical(Mode(800, 600), 0, 0, 800, 600), 0, 0),
       {0, 0, 800, 600}},
      {"never more than the output",
       usable(Logical(Mode(800, 600), 0, 0, 800, 600), 900, 700),
       {0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MonitorOfOutput(c.output).workArea, c.workArea);
  }
}

// KWin gives layer surfaces the whole output whatever Plasma's panel holds;
// as the window manager of its Xwayland it leaves the panel out.
TEST(WaylandOutputs, TheXWindowManagersWorkAreaNarrowsTheOutputsOnTheSamePlace) {
  auto monitor = [](platform::Rect bounds, double scale, platform::Rect workArea) {
    platform::MonitorInfo m;
    m.bounds = bounds;
    m.workArea = workArea;
    m.scale = scale;
    return m;
  };
  // NarrowedWorkArea uses the X work area only when the X screen rectangle matches the monitor's
  // place with its size taken as bounds over scale, so 1920 by 1200 at 1.5 matches 1280 by 800.
  // The X area is then scaled to device pixels and intersected with the monitor's own work area.
  // Traced: 756 times 1.5 is 1134, and rows 30 to 800 against 0 to 777 leave 30 to 777, a height
  // of 747. An X area that misses the screen, or another output's screen, leaves the work area as
  // it was.
  const platform::Rect whole{0, 0, 1280, 800};
  struct Case {
    const char* what;
    platform::MonitorInfo monitor;
    platform::Rect xScreen, xAvailable, workArea;
  } cases[] = {
      {"a panel of 44 at the bottom",
       monitor(whole, 1, whole),
       whole,
       {0, 0, 1280, 756},
       {0, 0, 1280, 756}},
      {"a panel at the top",
       monitor(whole, 1, whole),
       whole,
       {0, 30, 1280, 770},
       {0, 30, 1280, 770}},
      {"at scale 1.5 in device pixels",
       monitor({0, 0, 1920, 1200}, 1.5, {0, 0, 1920, 1200}),
       whole,
       {0, 0, 1280, 756},
       {0, 0, 1920, 1134}},
      {"on the second output",
       monitor({1280, 0, 1280, 800}, 1, {1280, 0, 1280, 800}),
       {1280, 0, 1280, 800},
       {1280, 0, 1240, 800},
       {1280, 0, 1240, 800}},
      {"another output's X screen leaves it alone",
       monitor(whole, 1, whole),
       {1280, 0, 1280, 800},
       {1280, 0, 1280, 756},
       whole},
      {"an X side that leaves it all (sway publishes none)",
       monitor(whole, 1, {0, 0, 1280, 777}),
       whole,
       whole,
       {0, 0, 1280, 777}},
      {"both narrow: what both leave",
       monitor(whole, 1, {0, 0, 1280, 777}),
       whole,
       {0, 30, 1280, 770},
       {0, 30, 1280, 747}},
      {"an X work area off the screen leaves it alone",
       monitor(whole, 1, whole),
       whole,
       {2000, 0, 100, 100},
       whole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NarrowedWorkArea(c.monitor, c.xScreen, c.xAvailable), c.workArea);
  }
}

// LogicalOffset subtracts the monitor's corner and divides by its scale, so a fly above or left of
// the monitor gets a negative result. Traced: a y of -1200 on a monitor whose top is -1080 gives
// -120, which over 2 is -60; an x of 1920 + 90 at scale 1.5 gives 60.
TEST(WaylandOutputs, AFlyLandsAtItsDesktopPlaceInTheOutputsLogicalPixels) {
  const platform::MonitorInfo plain{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0};
  const platform::MonitorInfo half{{1920, 0, 2880, 1800}, {1920, 0, 2880, 1800}, 1.5};
  const platform::MonitorInfo twice{{0, -1080, 3840, 2160}, {0, -1080, 3840, 2160}, 2.0};
  struct Case {
    platform::MonitorInfo monitor;
    platform::Point desktop, logical;
  } cases[] = {
      {plain, {930, 510}, {930, 510}},    // at scale 1 nothing changes
      {plain, {-30, 1050}, {-30, 1050}},  // half off the screen
      {half, {1920, 0}, {0, 0}},          // the output's own corner
      {half, {1920 + 1440, 900}, {960, 600}},
      {half, {1920 + 90, 3}, {60, 2}},  // 3 / 1.5 is 2
      {twice, {100, -1080 + 200}, {50, 100}},
      {twice, {0, -1080 - 120}, {0, -60}},  // above it, on its way in
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.desktop.x << "," << c.desktop.y << " at " << c.monitor.scale);
    EXPECT_EQ(LogicalOffset(c.monitor, c.desktop), c.logical);
  }
}

}  // namespace
}  // namespace buzzmote::x11
