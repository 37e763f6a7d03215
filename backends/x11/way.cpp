/*
 * Picks the display server for the flies from three environment variables and returns an error
 * text whenever the program cannot start. Without a forced choice, a compositor offering layer
 * surfaces wins, else DISPLAY gives X11; a forced choice checks only the server it names.
 */
#include "backends/x11/way.h"

#include <string_view>

namespace buzzmote::x11 {
namespace {

// A null pointer and an empty string both count as unset.
bool Set(const char* value) {
  return value && *value;
}

}  // namespace

WayChoice ChooseWay(const WayEnvironment& env, const std::function<Compositor()>& compositor) {
  // An empty BUZZMOTE_PLATFORM is treated like an unset one.
  const std::string_view forced = Set(env.forced) ? env.forced : "";
  if (forced.empty()) {
    // The compositor is asked only when WAYLAND_DISPLAY is set; with it unset and DISPLAY set, X11
    // is chosen without asking.
    const Compositor found = Set(env.waylandDisplay) ? compositor() : Compositor::Unreachable;
    if (found == Compositor::WithLayerShell) return {FlyServer::Wayland, {}};
    if (Set(env.xDisplay)) return {FlyServer::X11, {}};
    // Reached only with DISPLAY unset, so the layer shell's absence is fatal here.
    if (found == Compositor::WithoutLayerShell)
      return {FlyServer::X11,
              "the Wayland compositor offers no layer surfaces (zwlr_layer_shell_v1) and "
              "DISPLAY is not set: the flies need Xwayland there"};
    if (Set(env.waylandDisplay))
      return {FlyServer::X11, "cannot reach the Wayland compositor \"" +
                                  std::string(env.waylandDisplay) + "\", and DISPLAY is not set"};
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
    switch (compositor()) {
      case Compositor::WithLayerShell:
        return {FlyServer::Wayland, {}};
      case Compositor::WithoutLayerShell:
        return {FlyServer::Wayland,
                "BUZZMOTE_PLATFORM=wayland, but the compositor offers no layer surfaces "
                "(zwlr_layer_shell_v1)"};
      // An unreachable compositor falls through to the error after the switch.
      case Compositor::Unreachable:
        break;
    }
    return {FlyServer::Wayland, "BUZZMOTE_PLATFORM=wayland, but the Wayland compositor \"" +
                                    std::string(env.waylandDisplay) + "\" cannot be reached"};
  }
  // Any other value is rejected; the comparison is case-sensitive, so "X11" fails too.
  return {FlyServer::X11,
          "BUZZMOTE_PLATFORM must be x11 or wayland, not \"" + std::string(forced) + "\""};
}

}  // namespace buzzmote::x11
