#include "backends/win32/full_screen.h"

#include <shellapi.h>

namespace buzzmote::win32 {
namespace {

// The watch the hooks of this thread report to: a hook's callback gets no
// pointer of its own.
thread_local FullScreenWatch* watching = nullptr;

bool SameCorner(const platform::Rect& a, const platform::Rect& b) {
  return a.left == b.left && a.top == b.top;
}

bool Holds(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

// The shell's desktop, its taskbar and this program's own windows cover a
// monitor without being anything the user watches.
bool Counts(HWND window) {
  if (!window || window == GetShellWindow() || window == GetDesktopWindow()) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId()) return false;
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  return lstrcmpW(name, L"WorkerW") != 0 && lstrcmpW(name, L"Progman") != 0 &&
         lstrcmpW(name, L"Shell_TrayWnd") != 0;
}

// QUERY_USER_NOTIFICATION_STATE, numbered as the shell numbers it.
constexpr int kBusy = 2;
constexpr int kFullScreenD3d = 3;
constexpr int kPresentation = 4;

bool ShellSaysFullScreen() {
  using QueryFn = HRESULT(WINAPI*)(int*);
  static const auto query = [] {
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    return shell ? reinterpret_cast<QueryFn>(reinterpret_cast<void*>(
                       GetProcAddress(shell, "SHQueryUserNotificationState")))
                 : nullptr;
  }();
  int state = 0;
  if (!query || FAILED(query(&state))) return false;
  return state == kBusy || state == kFullScreenD3d || state == kPresentation;
}

}  // namespace

FullScreenWatch::FullScreenWatch(Hooks hooks) : hooks_(std::move(hooks)) {
  watching = this;
  // Out of context: delivered through this thread's message loop. The
  // program's own windows move at every step of every fly, and are none of
  // this watch's business.
  constexpr DWORD kFlags = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
  foregroundHook_ = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                    Hooked, 0, 0, kFlags);
  locationHook_ = SetWinEventHook(EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_LOCATIONCHANGE, nullptr,
                                  Hooked, 0, 0, kFlags);
  foreground_ = GetForegroundWindow();
  covers_ = CoveredBounds(foreground_, covered_);
}

FullScreenWatch::~FullScreenWatch() {
  if (foregroundHook_) UnhookWinEvent(foregroundHook_);
  if (locationHook_) UnhookWinEvent(locationHook_);
  if (watching == this) watching = nullptr;
}

void CALLBACK FullScreenWatch::Hooked(HWINEVENTHOOK, DWORD event, HWND window, LONG object,
                                      LONG child, DWORD, DWORD) {
  FullScreenWatch* self = watching;
  if (!self) return;
  if (event == EVENT_OBJECT_LOCATIONCHANGE &&
      (object != OBJID_WINDOW || child != CHILDID_SELF || window != self->foreground_))
    return;
  self->Update();
}

bool FullScreenWatch::CoveredBounds(HWND window, platform::Rect& out) const {
  if (!Counts(window) || !IsWindowVisible(window) || IsIconic(window)) return false;
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return false;
  if (!Holds(rect, info.rcMonitor) && !ShellSaysFullScreen()) return false;
  const RECT& m = info.rcMonitor;
  out = {m.left, m.top, m.right - m.left, m.bottom - m.top};
  return true;
}

void FullScreenWatch::Update() {
  const bool coveredBefore = covers_;
  const platform::Rect before = covered_;
  foreground_ = GetForegroundWindow();
  covers_ = CoveredBounds(foreground_, covered_);
  const std::vector<platform::Rect> monitors = hooks_.monitors();
  auto tell = [&](const platform::Rect& bounds, bool covered) {
    for (std::size_t i = 0; i < monitors.size(); ++i)
      if (SameCorner(monitors[i], bounds) && hooks_.changed)
        hooks_.changed(static_cast<int>(i), covered);
  };
  const bool same = coveredBefore && covers_ && SameCorner(before, covered_);
  if (same) return;
  // Uncovered first: a window moving across never has two monitors at once.
  if (coveredBefore) tell(before, false);
  if (covers_) tell(covered_, true);
}

HWND FullScreenWatch::Covering(int monitor) const {
  const std::vector<platform::Rect> monitors = hooks_.monitors();
  if (!covers_ || monitor < 0 || static_cast<std::size_t>(monitor) >= monitors.size())
    return nullptr;
  return SameCorner(monitors[static_cast<std::size_t>(monitor)], covered_) ? foreground_ : nullptr;
}

}  // namespace buzzmote::win32
