/*
 * Updates the lock, connection and display flags from session and power notifications; each
 * handler samples Seen() first and returns whether the update flipped it, so a repeated or unknown
 * event reports no change.
 */
#include "backends/win32/visibility.h"

namespace buzzmote::win32 {
namespace {

// WM_WTSSESSION_CHANGE's events, as Windows numbers them.
enum : std::uintptr_t {
  kConsoleConnect = 1,
  kConsoleDisconnect = 2,
  kRemoteConnect = 3,
  kRemoteDisconnect = 4,
  kSessionLock = 7,
  kSessionUnlock = 8,
};

}  // namespace

bool Visibility::SessionChange(std::uintptr_t event) {
  const bool seen = Seen();
  switch (event) {
    case kConsoleConnect:
    case kRemoteConnect:
      connected_ = true;
      break;
    case kConsoleDisconnect:
    case kRemoteDisconnect:
      connected_ = false;
      break;
    case kSessionLock:
      locked_ = true;
      break;
    case kSessionUnlock:
      locked_ = false;
      break;
    default:
      break;
  }
  return Seen() != seen;
}

bool Visibility::DisplayState(std::uint32_t state) {
  const bool seen = Seen();
  // Any nonzero state counts as on, so dimming alone never hides the desktop.
  displayOn_ = state != 0;  // 1 on, 2 dimmed
  return Seen() != seen;
}

}  // namespace buzzmote::win32
