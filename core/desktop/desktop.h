// Desktop services: asked afresh at every use, since the display or the
// taskbar may change between two calls.
#pragma once

#include "platform/platform.h"

namespace buzzmote::desktop {

int ScreenWidth(platform::Platform& os);
int ScreenHeight(platform::Platform& os);
// Only the extent of the work area counts: bounds are tested as if it began
// at the screen's top-left corner.
int WorkAreaWidth(platform::Platform& os);
int WorkAreaHeight(platform::Platform& os);
platform::Point CursorPos(platform::Platform& os);
// No taskbar button of its own, and it does not follow the application's window.
void SetDesktopOwner(platform::Platform& os, platform::WindowId window);
// Callers make the desktop the owner first, at every call site.
void SetTopmost(platform::Platform& os, platform::WindowId window, bool topmost);
void HideWindow(platform::Platform& os, platform::WindowId window);

}  // namespace buzzmote::desktop
