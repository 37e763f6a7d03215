// Paints the simulated desktop as a person would see it: a calm background,
// the taskbar below the work area, the tray icon, and every visible window in
// z-order, layered windows blended by their per-pixel alpha.
#pragma once

#include <cstdint>
#include <vector>

#include "backends/sim/desktop.h"

namespace buzzmote::sim {

// An opaque RGBA picture, rows from the top.
struct Frame {
  platform::Size size;
  std::vector<std::uint8_t> rgba;
};

class Compositor {
 public:
  // Paints onto a canvas of `canvas` pixels; what lies outside it is cut off.
  void Paint(const Desktop& desk, platform::Size canvas, Frame& out);

 private:
  void PaintBackground(const Desktop& desk, platform::Size canvas);

  Frame background_;  // kept while the screen and work area stay the same
  platform::Size backgroundScreen_;
  platform::Size backgroundWork_;
  bool backgroundTray_ = false;
};

}  // namespace buzzmote::sim
