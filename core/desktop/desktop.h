// Desktop services: asked afresh at every use, since the display or the
// taskbar may change between two calls.
#pragma once

#include "platform/platform.h"

namespace buzzmote::desktop {

int ScreenWidth(platform::Platform& os);
int ScreenHeight(platform::Platform& os);
// Only the extent of the work area counts: bounds are tested as if it began
// at the screen's top-left corner.
int WorkAreaWidth(platform::Platform& os);
int WorkAreaHeight(platform::Platform& os);
platform::Point CursorPos(platform::Platform& os);
// No taskbar button of its own, and it does not follow the application's window.
void SetDesktopOwner(platform::Platform& os, platform::WindowId window);
// Callers make the desktop the owner first, at every call site.
void SetTopmost(platform::Platform& os, platform::WindowId window, bool topmost);
void HideWindow(platform::Platform& os, platform::WindowId window);
// Out of the topmost band and below the full-screen window of the monitor.
void PutBelowFullScreen(platform::Platform& os, platform::WindowId window, int monitor);

// --- A fly's own monitor --------------------------------------------------------
// A fly lives on one monitor at a time, in that monitor's logical pixels
// (desktop pixels / scale) counted from its top-left corner, so that it
// crosses any monitor at the same physical size and speed. On one monitor at
// scale 1 these are the screen and work-area reads above, unchanged.
struct FlyMonitor {
  platform::Point origin;  // desktop pixels
  double scale = 1.0;
  int screenWidth = 0;
  int screenHeight = 0;
  // Only the extent of the work area counts, as if it began at the
  // monitor's top-left corner.
  int workAreaWidth = 0;
  int workAreaHeight = 0;
};

int MonitorCount(platform::Platform& os);
FlyMonitor MonitorOf(platform::Platform& os, int index);
// Halves go to the even neighbour.
int RoundToPixel(double v);
// The desktop pixel where a position in the monitor's logical pixels lands.
platform::Point ToDesktop(const FlyMonitor& monitor, double x, double y);
// Where a window of `size` waits while its fly is away: up and left of every
// monitor but for a corner of 10 by 10 pixels, which falls on the sprite's
// transparent margin (today's (-50, -50) on a lone monitor at (0, 0)).
platform::Point ParkingPlace(platform::Platform& os, platform::Size size);

}  // namespace buzzmote::desktop
