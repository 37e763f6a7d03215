// Which monitor the foreground window covers full-screen, as the system
// tells it and nothing polled: a change of the foreground window
// (EVENT_SYSTEM_FOREGROUND) and of its place (EVENT_OBJECT_LOCATIONCHANGE,
// for that window only), through out-of-context event hooks that the
// thread's own message loop delivers. The foreground window covers its
// monitor when its rectangle holds the monitor's, or when the shell says a
// full-screen program or a presentation is on (SHQueryUserNotificationState):
// a game in exclusive mode need not have a window of the monitor's size.
// The desktop's own windows (the shell's, and this program's) never count.
#pragma once

#include <functional>
#include <vector>

#include "backends/win32/system.h"
#include "platform/platform.h"

namespace buzzmote::win32 {

class FullScreenWatch {
 public:
  struct Hooks {
    // The monitors' bounds, the primary first.
    std::function<std::vector<platform::Rect>()> monitors;
    // A monitor came to be covered, or no longer is.
    std::function<void(int monitor, bool covered)> changed;
  };

  // Reads the foreground window at once; tells nothing from inside. One
  // watch at a time per thread: the hooks carry no data of their own.
  explicit FullScreenWatch(Hooks hooks);
  ~FullScreenWatch();
  FullScreenWatch(const FullScreenWatch&) = delete;
  FullScreenWatch& operator=(const FullScreenWatch&) = delete;

  // The monitors changed, or a hook fired: what the foreground window
  // covers is worked out again, and each change told.
  void Update();
  // The full-screen window over monitor `monitor`; null when none is.
  HWND Covering(int monitor) const;

 private:
  static void CALLBACK Hooked(HWINEVENTHOOK hook, DWORD event, HWND window, LONG object, LONG child,
                              DWORD thread, DWORD time);
  // The monitor's bounds that the foreground window covers, if any.
  bool CoveredBounds(HWND window, platform::Rect& out) const;

  Hooks hooks_;
  HWINEVENTHOOK foregroundHook_ = nullptr;
  HWINEVENTHOOK locationHook_ = nullptr;
  HWND foreground_ = nullptr;
  bool covers_ = false;
  platform::Rect covered_;
};

}  // namespace buzzmote::win32
