#include "backends/x11/way.h"

#include <string_view>

namespace buzzmote::x11 {
namespace {

bool Set(const char* value) {
  return value && *value;
}

}  // namespace

WayChoice ChooseWay(const WayEnvironment& env, const std::function<bool()>& layerShell) {
  const std::string_view forced = Set(env.forced) ? env.forced : "";
  if (forced.empty()) {
    if (Set(env.waylandDisplay) && layerShell()) return {FlyServer::Wayland, {}};
    if (Set(env.xDisplay)) return {FlyServer::X11, {}};
    if (Set(env.waylandDisplay))
      return {FlyServer::X11,
              "the Wayland compositor offers no layer surfaces (zwlr_layer_shell_v1) and "
              "DISPLAY is not set: the flies need Xwayland there"};
    return {FlyServer::X11,
            "no display: neither WAYLAND_DISPLAY nor DISPLAY is set. The flies need a desktop "
            "(buzzmote-sim runs them on a simulated one)."};
  }
  if (forced == "x11") {
    if (Set(env.xDisplay)) return {FlyServer::X11, {}};
    return {FlyServer::X11, "BUZZMOTE_PLATFORM=x11, but DISPLAY is not set"};
  }
  if (forced == "wayland") {
    if (!Set(env.waylandDisplay))
      return {FlyServer::Wayland, "BUZZMOTE_PLATFORM=wayland, but WAYLAND_DISPLAY is not set"};
    if (!layerShell())
      return {FlyServer::Wayland,
              "BUZZMOTE_PLATFORM=wayland, but the compositor offers no layer surfaces "
              "(zwlr_layer_shell_v1)"};
    return {FlyServer::Wayland, {}};
  }
  return {FlyServer::X11,
          "BUZZMOTE_PLATFORM must be x11 or wayland, not \"" + std::string(forced) + "\""};
}

}  // namespace buzzmote::x11
