// Which display server shows the flies. A Wayland compositor that offers
// layer surfaces gets them as its own surfaces, so that a click on a clear
// pixel reaches the window below; any other desktop (GNOME's among them,
// which offers none) gets X windows, through Xwayland where there is one.
// BUZZMOTE_PLATFORM=x11 or =wayland forces the one named.
#pragma once

#include <functional>
#include <string>

namespace buzzmote::x11 {

enum class FlyServer { X11, Wayland };

struct WayEnvironment {
  const char* forced = nullptr;          // BUZZMOTE_PLATFORM
  const char* waylandDisplay = nullptr;  // WAYLAND_DISPLAY
  const char* xDisplay = nullptr;        // DISPLAY
};

struct WayChoice {
  FlyServer server = FlyServer::X11;
  std::string error;  // not empty: the program cannot start, and this says why
};

enum class Compositor { Unreachable, WithoutLayerShell, WithLayerShell };

// `compositor` is asked only when the choice hangs on it: it connects to the
// compositor of WAYLAND_DISPLAY, and says what it found there.
WayChoice ChooseWay(const WayEnvironment& env, const std::function<Compositor()>& compositor);

}  // namespace buzzmote::x11
