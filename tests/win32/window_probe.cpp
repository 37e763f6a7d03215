// window_probe PREFIX: one line for every top-level window whose title starts
// with PREFIX: "title left top width height layered topmost toolwindow
// desktop-owned visible", the flags 0 or 1; then a line "\ttext" for each of
// its child windows that has a text (a message box's message, say).
#include "backends/win32/system.h"

#include <cstdio>
#include <string>

namespace {

// Texts go out in UTF-8, whatever the console's code page.
std::string Utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

struct Search {
  std::wstring prefix;
  int found = 0;
};

BOOL CALLBACK Visit(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  if (std::wstring(title).rfind(search->prefix, 0) != 0) return TRUE;
  RECT r{};
  GetWindowRect(window, &r);
  const LONG_PTR ex = GetWindowLongPtrW(window, GWL_EXSTYLE);
  const HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_HWNDPARENT));
  std::printf("%s %ld %ld %ld %ld %d %d %d %d %d\n", Utf8(title).c_str(), r.left, r.top,
              r.right - r.left, r.bottom - r.top, (ex & WS_EX_LAYERED) != 0,
              (ex & WS_EX_TOPMOST) != 0, (ex & WS_EX_TOOLWINDOW) != 0, owner == GetDesktopWindow(),
              IsWindowVisible(window) != 0);
  ++search->found;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM) -> BOOL {
        wchar_t text[1024] = {};
        if (GetWindowTextW(child, text, 1024) > 0) std::printf("\t%s\n", Utf8(text).c_str());
        return TRUE;
      },
      0);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: window_probe PREFIX\n", stderr);
    return 2;
  }
  Search search{argv[1]};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return 0;
}
