// tray_probe delete | broadcast | exists | logoff-cancelled: what Explorer
// and the session do to the running buzzmote.exe, done from outside.
//   delete     removes the icon (NIM_DELETE on the program's window, id 1)
//   broadcast  sends "TaskbarCreated" to every top-level window
//   exists     prints 1 when the notification area holds the icon, else 0
//   logoff-cancelled
//              asks the program's windows whether the user may log off, then
//              tells them the log-off does not go ahead (another program
//              refused), as Windows does; prints the program's answer
// Exit status 1 when no buzzmote.exe runs.
#include "backends/win32/system.h"

#include <shellapi.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "backends/win32/program_window.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: tray_probe delete|broadcast|exists|logoff-cancelled\n", stderr);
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
  if (what == L"logoff-cancelled") {
    // Windows asks every top-level window of the process, and tells each.
    DWORD program = 0;
    GetWindowThreadProcessId(windows.front(), &program);
    struct Found {
      DWORD program;
      std::vector<HWND> windows;
    } found{program, {}};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
          auto* f = reinterpret_cast<Found*>(param);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner == f->program) f->windows.push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    bool agreed = true;
    for (HWND window : found.windows) {
      DWORD_PTR answer = TRUE;
      SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                          &answer);
      agreed = agreed && answer != FALSE;
    }
    for (HWND window : found.windows) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                          &ignored);
    }
    std::printf("%d\n", agreed ? 1 : 0);
    return 0;
  }
  if (what == L"delete") return Shell_NotifyIconW(NIM_DELETE, &nid) ? 0 : 1;
  if (what == L"exists") {
    // A modify that changes nothing succeeds only for an icon that is there.
    std::printf("%d\n", Shell_NotifyIconW(NIM_MODIFY, &nid) ? 1 : 0);
    return 0;
  }
  return 2;
}
