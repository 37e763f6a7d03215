#include "backends/x11/wayland_outputs.h"

#include <algorithm>
#include <cmath>

namespace buzzmote::x11 {

platform::MonitorInfo MonitorOfOutput(const OutputFacts& o) {
  const bool turned = o.transform % 2 == 1;  // 90 and 270 degrees, flipped or not
  const int deviceWidth = turned ? o.modeHeight : o.modeWidth;
  const int deviceHeight = turned ? o.modeWidth : o.modeHeight;
  double s = o.scale > 0 ? o.scale : 1;
  if (o.preferred120) {
    s = o.preferred120 / 120.0;
  } else if (o.haveLogical && o.logicalWidth > 0 && deviceWidth > 0) {
    // A fractional scale shows only here: the logical size is the mode's
    // divided by it.
    s = double(deviceWidth) / o.logicalWidth;
  }
  int width = deviceWidth, height = deviceHeight;
  if ((width <= 0 || height <= 0) && o.haveLogical) {
    width = int(std::lround(o.logicalWidth * s));
    height = int(std::lround(o.logicalHeight * s));
  }
  platform::MonitorInfo info;
  info.bounds = {o.haveLogical ? o.logicalX : o.x, o.haveLogical ? o.logicalY : o.y, width, height};
  // Only the size is told, not on which side the panels are: the work area
  // starts at the output's corner, as the program's bounds test takes it anyway.
  info.workArea = info.bounds;
  if (o.usableWidth > 0 && o.usableHeight > 0) {
    info.workArea.width = std::min(width, int(std::lround(o.usableWidth * s)));
    info.workArea.height = std::min(height, int(std::lround(o.usableHeight * s)));
  }
  info.scale = s;
  return info;
}

platform::Rect NarrowedWorkArea(const platform::MonitorInfo& monitor, platform::Rect xScreen,
                                platform::Rect xAvailable) {
  const double s = monitor.scale > 0 ? monitor.scale : 1.0;
  const platform::Rect& b = monitor.bounds;
  const platform::Rect logical{b.left, b.top, int(std::lround(b.width / s)),
                               int(std::lround(b.height / s))};
  if (xScreen != logical) return monitor.workArea;
  // Both in desktop pixels: the output's logical corner, device pixels on.
  const auto device = [&](const platform::Rect& r) {
    return platform::Rect{b.left + int(std::lround((r.left - b.left) * s)),
                          b.top + int(std::lround((r.top - b.top) * s)),
                          int(std::lround(r.width * s)), int(std::lround(r.height * s))};
  };
  const platform::Rect x = device(xAvailable), w = monitor.workArea;
  const int left = std::max(x.left, w.left), top = std::max(x.top, w.top);
  const int right = std::min(x.left + x.width, w.left + w.width);
  const int bottom = std::min(x.top + x.height, w.top + w.height);
  if (right <= left || bottom <= top) return monitor.workArea;
  return {left, top, right - left, bottom - top};
}

platform::Point LogicalOffset(const platform::MonitorInfo& monitor, platform::Point topLeft) {
  const double s = monitor.scale > 0 ? monitor.scale : 1.0;
  return {int(std::lround((topLeft.x - monitor.bounds.left) / s)),
          int(std::lround((topLeft.y - monitor.bounds.top) / s))};
}

}  // namespace buzzmote::x11
