// The notification-area icon and the popup menu.
#pragma once

#include <span>

#include "backends/win32/system.h"
#include "platform/platform.h"

namespace buzzmote::win32 {

// The icon record of the shell's first version, which every shell takes.
bool NotifyIcon(platform::TrayAction action, HWND window, const platform::TrayIconData& data);

// Shows the menu at `at` and returns the index of the chosen item, or -1.
// Hidden items are left out; the default item is drawn in bold.
int TrackPopupMenu(HWND owner, std::span<const platform::MenuItem> items, platform::Point at);

// An icon made from an .ico file's bytes, the image nearest to `side` pixels; null when
// the bytes hold no icon.
HICON IconFromFile(std::span<const std::uint8_t> ico, int side);

}  // namespace buzzmote::win32
