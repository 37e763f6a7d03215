// full_screen_window LOG: another program's window that covers the primary
// monitor, as a film player's or a game's does, made the foreground window.
// Writes "ready" to LOG once it is, and runs until it is closed or killed.
#include "backends/win32/system.h"

#include <cstdio>

namespace {

LRESULT CALLBACK Procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: full_screen_window LOG\n", stderr);
    return 2;
  }
  std::FILE* log_file = _wfopen(argv[1], L"w");
  if (!log_file) return 1;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = L"FullScreenFilm";
  RegisterClassExW(&wc);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  const RECT& m = info.rcMonitor;
  HWND window =
      CreateWindowExW(0, L"FullScreenFilm", L"Full-screen film", WS_POPUP, m.left, m.top,
                      m.right - m.left, m.bottom - m.top, nullptr, nullptr, wc.hInstance, nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  std::fprintf(log_file, "ready\n");
  std::fflush(log_file);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    DispatchMessageW(&msg);
  return 0;
}
