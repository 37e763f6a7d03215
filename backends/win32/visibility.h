// Whether anyone can see the desktop, from the session's notifications
// (WM_WTSSESSION_CHANGE: lock and unlock, the console or a remote client
// disconnecting and connecting) and the display's power
// (GUID_CONSOLE_DISPLAY_STATE: off, on, dimmed; dimmed is still seen).
#pragma once

#include <cstdint>

namespace buzzmote::win32 {

class Visibility {
 public:
  // Each returns whether Seen() changed.
  bool SessionChange(std::uintptr_t event);
  bool DisplayState(std::uint32_t state);
  bool Seen() const { return !locked_ && connected_ && displayOn_; }

 private:
  bool locked_ = false;
  bool connected_ = true;
  bool displayOn_ = true;
};

}  // namespace buzzmote::win32
