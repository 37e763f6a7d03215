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
  // Paints the whole desktop, every monitor, in desktop pixels onto a canvas
  // of `canvas` pixels from the desktop's top-left corner; what lies outside
  // it is cut off.
  void Paint(const Desktop& desk, platform::Size canvas, Frame& out);

 private:
  void PaintBackground(const Desktop& desk, platform::Size canvas);

  Frame background_;  // kept while the monitors and work area stay the same
  std::vector<MonitorSpec> backgroundMonitors_;
  platform::Size backgroundWork_;
  bool backgroundTray_ = false;
};

}  // namespace buzzmote::sim
