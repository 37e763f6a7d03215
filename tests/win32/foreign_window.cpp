// foreign_window LOG: another program's window of the class buzzmote.exe's
// settings window has (TfrmMain), titled "Foreign TfrmMain". Writes a line to
// LOG for every message of the program range (WM_USER and up) and every
// WM_COPYDATA it gets, and runs until it is closed or killed.
#include "backends/win32/system.h"

#include <cstdio>

namespace {

std::FILE* log_file = nullptr;

LRESULT CALLBACK Procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA || (msg >= WM_USER && msg < 0xC000)) {
    std::fprintf(log_file, "message %u\n", msg);
    std::fflush(log_file);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: foreign_window LOG\n", stderr);
    return 2;
  }
  log_file = _wfopen(argv[1], L"w");
  if (!log_file) return 1;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TfrmMain";
  RegisterClassExW(&wc);
  // Hidden, as buzzmote.exe's own is for most of its run.
  CreateWindowExW(0, L"TfrmMain", L"Foreign TfrmMain", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                  nullptr, wc.hInstance, nullptr);
  std::fprintf(log_file, "ready\n");
  std::fflush(log_file);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    DispatchMessageW(&msg);
  return 0;
}
