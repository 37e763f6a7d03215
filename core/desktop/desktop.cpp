#include "core/desktop/desktop.h"

namespace buzzmote::desktop {

int ScreenWidth(platform::Platform& os) {
  return os.ScreenSize().width;
}
int ScreenHeight(platform::Platform& os) {
  return os.ScreenSize().height;
}
int WorkAreaWidth(platform::Platform& os) {
  return os.WorkAreaSize().width;
}
int WorkAreaHeight(platform::Platform& os) {
  return os.WorkAreaSize().height;
}
platform::Point CursorPos(platform::Platform& os) {
  return os.CursorPos();
}

void SetDesktopOwner(platform::Platform& os, platform::WindowId window) {
  os.SetOwnerToDesktop(window);
}

void SetTopmost(platform::Platform& os, platform::WindowId window, bool topmost) {
  os.SetTopmost(window, topmost);
}

void HideWindow(platform::Platform& os, platform::WindowId window) {
  os.ShowWindow(window, false);
}

}  // namespace buzzmote::desktop
