// The least a Windows program can do to show N moving, animated flies, the
// yardstick for bench/win32/run.sh:
//
//   minimal_loop N SECONDS
//
// N layered 60x60 popups named "minimalFly<i>", each with a 10 ms timer of
// its own; every tick moves its window one step and gives it the next of six
// premultiplied frames in the same UpdateLayeredWindow call. Nothing pauses:
// every window moves on every tick. Every 100 ms it prints "ticks <n>" (the
// timer events so far) to standard output, and it ends after SECONDS.
#include "backends/win32/system.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "resources/resources.h"

namespace {

constexpr int kSide = 60;
constexpr UINT_PTR kReportTimer = 1;
constexpr UINT_PTR kFirstFlyTimer = 100;

struct Frame {
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
};

struct Fly {
  HWND window = nullptr;
  POINT at{};
  int dx = 1, dy = 1;
  int frame = 0;
};

struct Loop {
  std::array<Frame, 6> frames{};
  std::vector<Fly> flies;
  SIZE screen{};
  unsigned long long ticks = 0;
};

Frame LoadFrame(const char* name) {
  buzzmote::clFly::SpriteDecoder decoder;
  decoder.Decode(buzzmote::resources::Find(name));
  buzzmote::clFly::SpriteBitmap bitmap;
  bitmap.Build(decoder);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSide, -kSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  Frame f;
  f.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::memcpy(bits, bitmap.Pixels().data(), bitmap.Pixels().size());
  f.dc = CreateCompatibleDC(nullptr);
  SelectObject(f.dc, f.bitmap);
  return f;
}

void Tick(Loop& loop, Fly& fly) {
  ++loop.ticks;
  fly.at.x += fly.dx;
  fly.at.y += fly.dy;
  if (fly.at.x < 0 || fly.at.x > loop.screen.cx - kSide) fly.dx = -fly.dx;
  if (fly.at.y < 0 || fly.at.y > loop.screen.cy - kSide) fly.dy = -fly.dy;
  fly.frame = (fly.frame + 1) % 6;
  SIZE size{kSide, kSide};
  POINT origin{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  UpdateLayeredWindow(fly.window, nullptr, &fly.at, &size, loop.frames[fly.frame].dc, &origin, 0,
                      &blend, ULW_ALPHA);
}

LRESULT CALLBACK FlyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* loop = reinterpret_cast<Loop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_TIMER && loop) {
    if (wParam == kReportTimer) {
      std::printf("ticks %llu\n", loop->ticks);
      std::fflush(stdout);
      return 0;
    }
    const std::size_t i = wParam - kFirstFlyTimer;
    if (i < loop->flies.size()) Tick(*loop, loop->flies[i]);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: minimal_loop N SECONDS\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const DWORD endAt = GetTickCount() + static_cast<DWORD>(std::atof(argv[2]) * 1000);
  Loop loop;
  loop.screen = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  for (int i = 0; i < 6; ++i)
    loop.frames[static_cast<std::size_t>(i)] = LoadFrame(("3_" + std::to_string(i + 1)).c_str());

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = FlyProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"minimalFly";
  RegisterClassExW(&wc);
  // The timers live on the first window; each fly is told apart by its id.
  loop.flies.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Fly& fly = loop.flies[static_cast<std::size_t>(i)];
    fly.at = {(loop.screen.cx - kSide) / 2 + (i % 20) * 3, (loop.screen.cy - kSide) / 2 + i % 7};
    fly.dx = i % 2 ? 1 : -1;
    fly.dy = i % 3 ? 1 : -1;
    const std::wstring name = L"minimalFly" + std::to_wstring(i);
    fly.window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wc.lpszClassName,
                                 name.c_str(), WS_POPUP, fly.at.x, fly.at.y, kSide, kSide, nullptr,
                                 nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(fly.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&loop));
    Tick(loop, fly);
    ShowWindow(fly.window, SW_SHOWNOACTIVATE);
  }
  loop.ticks = 0;
  HWND host = loop.flies.empty() ? nullptr : loop.flies.front().window;
  for (int i = 0; i < n; ++i)
    SetTimer(host, kFirstFlyTimer + static_cast<UINT_PTR>(i), 10, nullptr);
  SetTimer(host, kReportTimer, 100, nullptr);

  MSG msg;
  while (static_cast<LONG>(endAt - GetTickCount()) > 0 && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  std::printf("ticks %llu\n", loop.ticks);
  for (Fly& fly : loop.flies)
    DestroyWindow(fly.window);
  for (Frame& f : loop.frames) {
    DeleteDC(f.dc);
    DeleteObject(f.bitmap);
  }
  return 0;
}
