// A Wayland output as the program's monitor. The compositor places outputs
// in its logical pixels and draws them in device pixels; the program's
// desktop pixels are device pixels with each output's corner at its logical
// position, as the toolkit gives screens on X11, so that a sprite drawn at
// the output's scale lands pixel for pixel.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace buzzmote::x11 {

// What the compositor told of one output.
struct OutputFacts {
  int x = 0, y = 0;   // wl_output's geometry: the corner where xdg-output is missing
  int transform = 0;  // wl_output's transform: odd ones turn it a quarter
  int modeWidth = 0, modeHeight = 0;  // the current mode, before the transform
  int scale = 1;                      // wl_output's whole scale
  bool haveLogical = false;           // xdg-output's logical place and size came
  int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
  // The scale in 120ths from wp_fractional_scale_v1, 0 until one came: the
  // compositor's own word, where whole scales and logical sizes round.
  std::uint32_t preferred120 = 0;
  // The logical size left to windows once panels took their strips, from a
  // layer surface that keeps clear of them; 0 until the compositor told.
  int usableWidth = 0, usableHeight = 0;
};

platform::MonitorInfo MonitorOfOutput(const OutputFacts& output);

// The monitor's work area, narrowed to what the X window manager of the same
// session gives its windows there (`xScreen` and `xAvailable`: an X screen
// and its work area, in root pixels, which Xwayland lays out like the
// compositor's logical pixels). KWin gives a layer surface the whole output
// as the room Plasma's panel leaves, since the panel is no layer surface;
// as the window manager of its Xwayland it leaves the panel out. Unchanged
// where the X screen is not the monitor's output or leaves it all.
platform::Rect NarrowedWorkArea(const platform::MonitorInfo& monitor, platform::Rect xScreen,
                                platform::Rect xAvailable);

// Where a window whose corner is at `topLeft` (desktop pixels) sits on the
// monitor's output, in the output's logical pixels from its corner.
platform::Point LogicalOffset(const platform::MonitorInfo& monitor, platform::Point topLeft);

}  // namespace buzzmote::x11
