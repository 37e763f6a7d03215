// tray_probe delete | broadcast | exists: what Explorer does to the running
// buzzmote.exe's tray icon when it restarts, done from outside.
//   delete     removes the icon (NIM_DELETE on the program's window, id 1)
//   broadcast  sends "TaskbarCreated" to every top-level window
//   exists     prints 1 when the notification area holds the icon, else 0
// Exit status 1 when no buzzmote.exe runs.
#include "backends/win32/system.h"

#include <shellapi.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "backends/win32/program_window.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: tray_probe delete|broadcast|exists\n", stderr);
    return 2;
  }
  const std::wstring_view what = argv[1];
  if (what == L"broadcast") {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0,
                        SMTO_ABORTIFHUNG, 5000, &result);
    return 0;
  }
  const std::vector<HWND> windows = buzzmote::win32::FindProgramWindows();
  if (windows.empty()) return 1;
  NOTIFYICONDATAW nid{};
  nid.cbSize = NOTIFYICONDATAW_V1_SIZE;
  nid.hWnd = windows.front();
  nid.uID = 1;
  if (what == L"delete") return Shell_NotifyIconW(NIM_DELETE, &nid) ? 0 : 1;
  if (what == L"exists") {
    // A modify that changes nothing succeeds only for an icon that is there.
    std::printf("%d\n", Shell_NotifyIconW(NIM_MODIFY, &nid) ? 1 : 0);
    return 0;
  }
  return 2;
}
