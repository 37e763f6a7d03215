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

// An icon of `side` pixels made from an .ico file's bytes: from its smallest
// image at least that big (scaled down, never a small one blown up), or its
// largest; null when the bytes hold no icon.
HICON IconFromFile(std::span<const std::uint8_t> ico, int side);

// The system's metric `index` (SM_CXSMICON, SM_CXICON, ...) at `dpi`, where
// the system knows per-monitor dpi; at the system's own dpi elsewhere.
int SystemMetricForDpi(int index, unsigned dpi);

// The side of the icon the notification area shows: the small icon at the
// system's dpi, 32 pixels at 200 percent.
int TrayIconSide();

// The tray's icon, drawn from the image of `side` pixels.
HICON TrayIcon(platform::IconId icon, int side);

}  // namespace buzzmote::win32
