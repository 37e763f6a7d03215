/*
 * Looks up a top-level window by class and title, skipping windows that belong to other processes;
 * when several of this process match, the last one enumerated is returned.
 */
#include "tests/win32/win32_fixture.h"

namespace buzzmote::win32test {

HWND FindOwnWindow(const wchar_t* className, const wchar_t* title) {
  HWND found = nullptr;
  for (HWND w = FindWindowExW(nullptr, nullptr, className, title); w;
       w = FindWindowExW(nullptr, w, className, title)) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == GetCurrentProcessId()) found = w;
  }
  return found;
}

}  // namespace buzzmote::win32test
