// The monitors of the simulated desktop, as a command line or a script gives
// them: "WxH+X+Y" in desktop pixels, with "@S" for a scale other than 1.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::sim {

struct MonitorSpec {
  platform::Rect bounds;
  double scale = 1.0;
  friend bool operator==(const MonitorSpec&, const MonitorSpec&) = default;
};

// "1280x720+1920+0@1.5"; X and Y may be negative ("+-1280+0" or "-1280+0").
// Sizes 1 to 16384, origins within +-32768, scales from 0.5 to 4.
std::optional<MonitorSpec> ParseMonitor(std::string_view text);

// Why a layout cannot be a desktop (no monitor, two that overlap), if so.
std::optional<std::string> LayoutError(std::span<const MonitorSpec> monitors);

// The smallest rectangle that holds every monitor.
platform::Rect DesktopBounds(std::span<const MonitorSpec> monitors);

}  // namespace buzzmote::sim
