// Which monitors the active window covers full-screen, from what the window
// manager publishes and nothing polled: the root's _NET_ACTIVE_WINDOW, and
// the active window's _NET_WM_STATE and place, each heard as it changes
// (property and configure notifications). A window covers a monitor when it
// is in the full-screen state and its rectangle holds the monitor's bounds.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::x11 {

class FullScreenWatch {
 public:
  struct Hooks {
    // The monitors' bounds in root pixels, the primary first.
    std::function<std::vector<platform::Rect>()> monitors;
    // A monitor came to be covered, or no longer is.
    std::function<void(int monitor, bool covered)> changed;
  };

  // Reads the active window at once; tells nothing from inside.
  FullScreenWatch(xcb_connection_t* connection, xcb_window_t root, Hooks hooks);
  ~FullScreenWatch();
  FullScreenWatch(const FullScreenWatch&) = delete;
  FullScreenWatch& operator=(const FullScreenWatch&) = delete;

  // For the native event filter: takes what concerns the active window and
  // says whether the event was the active window's own (the root's changes
  // go on to the other filters too).
  bool Take(const xcb_generic_event_t* event);
  // The monitors changed: what the window covers is worked out again.
  void Update();
  // The top-level window (the window manager's frame, or the window itself)
  // that covers monitor `monitor`; 0 when none does.
  xcb_window_t Covering(int monitor) const;

 private:
  void FollowActive();
  bool OwnWindow(xcb_window_t window) const;
  // The active window's rectangle in root pixels, when it is full-screen.
  bool FullScreenRect(platform::Rect& out);

  xcb_connection_t* c_;
  xcb_window_t root_;
  Hooks hooks_;
  xcb_atom_t activeAtom_ = 0, stateAtom_ = 0, fullScreenAtom_ = 0;
  xcb_window_t active_ = 0;              // the client window that is active; 0: none
  xcb_window_t topLevel_ = 0;            // its ancestor just below the root
  std::vector<platform::Rect> covered_;  // the bounds of the monitors it covers
};

}  // namespace buzzmote::x11
