/*
 * Passes screen, cursor and window calls straight to the platform, and turns monitor data into a
 * fly's monitor in logical pixels. ToDesktop maps logical positions back to desktop pixels with
 * saturating rounding, and ParkingPlace finds a spot up and left of every monitor.
 */
#include "core/desktop/desktop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace buzzmote::desktop {

int ScreenWidth(platform::Platform& os) {
  return os.ScreenSize().width;
}
int ScreenHeight(platform::Platform& os) {
  return os.ScreenSize().height;
}
int WorkAreaWidth(platform::Platform& os) {
  return os.WorkAreaSize().width;
}
int WorkAreaHeight(platform::Platform& os) {
  return os.WorkAreaSize().height;
}
platform::Point CursorPos(platform::Platform& os) {
  return os.CursorPos();
}

void SetDesktopOwner(platform::Platform& os, platform::WindowId window) {
  os.SetOwnerToDesktop(window);
}

void SetTopmost(platform::Platform& os, platform::WindowId window, bool topmost) {
  os.SetTopmost(window, topmost);
}

void HideWindow(platform::Platform& os, platform::WindowId window) {
  os.ShowWindow(window, false);
}

void PutBelowFullScreen(platform::Platform& os, platform::WindowId window, int monitor) {
  os.PutBelowFullScreen(window, monitor);
}

int MonitorCount(platform::Platform& os) {
  // A platform that reports no monitor still counts as one.
  return std::max(os.MonitorCount(), 1);
}

FlyMonitor MonitorOf(platform::Platform& os, int index) {
  const platform::MonitorInfo info = os.Monitor(index);
  // A scale the desktop cannot mean is taken as 1 rather than divided by.
  const double scale = info.scale >= 0.25 && info.scale <= 16 ? info.scale : 1.0;
  // Division truncates toward zero: 2560 desktop pixels at scale 1.5 give 1706.
  auto logical = [scale](int pixels) { return static_cast<int>(pixels / scale); };
  return {{info.bounds.left, info.bounds.top}, scale,
          logical(info.bounds.width),          logical(info.bounds.height),
          logical(info.workArea.width),        logical(info.workArea.height)};
}

int RoundToPixel(double v) {
  // nearbyint follows the current rounding mode, whose default sends halves to the even neighbour:
  // 2.5 gives 2, 3.5 gives 4.
  const double r = std::nearbyint(v);
  // A NaN fails this test too and gives the lowest int; values past either end saturate instead of
  // overflowing the cast.
  if (!(r > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (!(r < std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return static_cast<int>(r);
}

platform::Point ToDesktop(const FlyMonitor& monitor, double x, double y) {
  // Example: origin (1920, 0), scale 1.5 and x = 100.5 give 150.75, rounded to 151, so 2071.
  return {monitor.origin.x + RoundToPixel(x * monitor.scale),
          monitor.origin.y + RoundToPixel(y * monitor.scale)};
}

platform::Point ParkingPlace(platform::Platform& os, platform::Size size) {
  constexpr int kCorner = 10;
  constexpr int kSprite = 60;
  int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
  // Corners can be negative, as for a monitor left of or above the main one.
  for (int i = 0, n = MonitorCount(os); i < n; ++i) {
    const platform::Rect bounds = os.Monitor(i).bounds;
    left = std::min(left, bounds.left);
    top = std::min(top, bounds.top);
  }
  // A size with no positive width or height falls back to the sprite's 60.
  const int width = size.width > 0 ? size.width : kSprite;
  const int height = size.height > 0 ? size.height : kSprite;
  // Monitors at (0, 0) and (-1920, 0) and a 60 by 60 window give (-1920 + 10 - 60, 0 + 10 - 60) =
  // (-1970, -50).
  return {left + kCorner - width, top + kCorner - height};
}

}  // namespace buzzmote::desktop
