// The monitors as the X server's Xinerama extension names them, for servers
// with heads but no RandR 1.2: there the toolkit makes one screen of the
// whole root, and the flies would count the gaps between heads as desktop.
#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::x11 {

// The heads in root pixels, in the server's order (the first is the
// primary); empty where the server has no Xinerama or has it inactive.
std::vector<platform::Rect> XineramaHeads(xcb_connection_t* c);

// The window manager's work area of the current desktop (_NET_WORKAREA);
// nullopt where it publishes none.
std::optional<platform::Rect> NetWorkArea(xcb_connection_t* c, xcb_window_t root);

// One monitor per head, each with the desktop's work area cut to it (the
// whole head where the two do not meet), all at one scale.
std::vector<platform::MonitorInfo> HeadMonitors(const std::vector<platform::Rect>& heads,
                                                platform::Rect workArea, double scale);

}  // namespace buzzmote::x11
