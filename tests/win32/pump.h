// Delivers what waits in the test thread's queue, and what the display
// server sends back meanwhile, for a while.
#pragma once

#include "backends/win32/system.h"

namespace buzzmote::win32test {

inline void Pump(DWORD forMs = 30) {
  const DWORD until = GetTickCount() + forMs;
  for (;;) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    const DWORD now = GetTickCount();
    if (static_cast<LONG>(until - now) <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, until - now, QS_ALLINPUT);
  }
}

}  // namespace buzzmote::win32test
