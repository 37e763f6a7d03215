// The Windows desktop for the program: a thin mapping of the platform calls
// onto the wide (UTF-16) Win32 calls.
//
// Implements: the message loop, periodic timers on the hidden application
// window, fly windows with per-pixel alpha (UpdateLayeredWindow), mouse
// moves and double clicks on a fly's visible pixels, ownership by the
// desktop and the topmost band, the settings window (form.*), message boxes,
// the beep, the tray icon and its popup menu, screen, work area and cursor,
// the monitors (EnumDisplayMonitors, GetMonitorInfoW, GetDpiForMonitor: the
// program is per-monitor dpi aware, and WM_DISPLAYCHANGE and WM_DPICHANGED
// tell it when they change),
// the current user's registry, opening a page with the shell, RCDATA
// resources, message 1127 (the only window message taken from another
// process: the program's own messages wait in a queue of its own), one copy
// per session (a named mutex; a later start's request as WM_COPYDATA to the
// settings window, checked), log-off through WM_QUERYENDSESSION and
// WM_ENDSESSION, failures told while the program ends (standard error, and a
// note that the next start tells), and whether anyone can see the desktop
// (the session's lock and connection, the display's power), and which
// monitor the foreground window covers full-screen (full_screen.h).
//
// The taskbar's notification area leaves the icon's menu to the program and
// is also where Windows shows notifications: SetTrayMenu changes nothing, and
// ShowNotification (asked only when the icon could not be added, so when no
// notification area is there to show it) answers that there is no service.
//
// Leaves out: nothing the program calls. What a handler throws never unwinds
// through user32: it is kept, every open modal loop (message box, menu) is
// closed, and it is thrown again where the program called into this desktop.
#include "backends/win32/system.h"

#include <wtsapi32.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backends/win32/failure_note.h"
#include "backends/win32/flies.h"
#include "backends/win32/form.h"
#include "backends/win32/full_screen.h"
#include "backends/win32/language.h"
#include "backends/win32/message.h"
#include "backends/win32/process.h"
#include "backends/win32/program_window.h"
#include "backends/win32/registry.h"
#include "backends/win32/session.h"
#include "backends/win32/text.h"
#include "backends/win32/tray.h"
#include "backends/win32/visibility.h"
#include "backends/win32/win32.h"

namespace buzzmote::win32 {
namespace {

using platform::WindowId;

constexpr wchar_t kApplicationClass[] = L"TApplication";
constexpr wchar_t kDialogClass[] = L"#32770";
// Wakes the loop for the next of the program's own messages. Another process
// may post it too, and then only hurries a message that was queued already.
constexpr UINT kOwnMessage = WM_APP + 0x3FF;

// GUID_CONSOLE_DISPLAY_STATE: the display's power, 0 off, 1 on, 2 dimmed.
constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};

// The display's state from a WM_POWERBROADCAST, when `lParam` is a whole
// setting of ours: another process can send the message with any number.
std::optional<DWORD> DisplayStateOf(LPARAM lParam) {
  const auto* setting = reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam);
  MEMORY_BASIC_INFORMATION region{};
  if (!setting || VirtualQuery(setting, &region, sizeof region) != sizeof region) return {};
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  const auto* end = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  if (region.State != MEM_COMMIT || !(region.Protect & kReadable) ||
      (region.Protect & PAGE_GUARD) ||
      reinterpret_cast<const char*>(setting) + sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD) > end)
    return {};
  if (setting->PowerSetting != kConsoleDisplayState || setting->DataLength < sizeof(DWORD))
    return {};
  DWORD state = 0;
  std::memcpy(&state, setting->Data, sizeof state);
  return state;
}

class Desktop final : public platform::Platform {
 public:
  Desktop();
  ~Desktop() override;
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // --- Message loop
  void SetEventSink(platform::EventSink* sink) override;
  void HandleMessage() override;
  bool ProcessMessage() override;
  void PostQuitMessage(int exitCode) override;
  void PostMessage(WindowId window, unsigned msg) override;

  // --- Windows
  WindowId CreateWindow(platform::WindowKind kind, const platform::FormLayout* layout) override;
  void DestroyWindow(WindowId window) override;
  void SetWindowText(WindowId window, std::string_view text) override;
  void ShowWindow(WindowId window, bool visible) override;
  void SetWindowPos(WindowId window, platform::Point topLeft) override;
  void SetWindowSize(WindowId window, platform::Size size) override;
  void SetOwnerToDesktop(WindowId window) override;
  void SetTopmost(WindowId window, bool topmost) override;
  void SetForegroundWindow(WindowId window) override;
  void SetFocus(WindowId window) override;

  // --- Full-screen windows
  void PutBelowFullScreen(WindowId window, int monitor) override;

  // --- Layered content
  bool SetLayeredStyle(WindowId window) override;
  bool UpdateLayeredWindow(WindowId window, platform::Point topLeft,
                           const platform::LayeredImage& image,
                           std::uint8_t constantAlpha) override;
  std::string LastErrorText() override { return SystemErrorText(lastError_); }

  // --- Timers
  platform::TimerId SetTimer(unsigned intervalMs, std::uint32_t cookie) override;
  void KillTimer(platform::TimerId timer) override;

  // --- Cursor, screen and work area
  platform::Point CursorPos() override;
  platform::Size ScreenSize() override;
  platform::Size WorkAreaSize() override;

  // --- Monitors
  int MonitorCount() override { return static_cast<int>(Monitors().size()); }
  platform::MonitorInfo Monitor(int index) override;

  // --- Message boxes and sounds
  void MessageBox(std::string_view caption, std::string_view text,
                  platform::MessageIcon icon) override;
  void Beep() override { MessageBeep(0); }

  // --- Tray icon and popup menu
  bool NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) override;
  int TrackPopupMenu(WindowId owner, std::span<const platform::MenuItem> items,
                     platform::Point at) override;

  // --- Tray menu drawn by the desktop, and desktop notifications
  void SetTrayMenu(WindowId, std::span<const platform::MenuItem>) override {}
  bool ShowNotification(std::string_view, std::string_view) override { return false; }

  // --- The settings window's controls
  void SetControlChecked(WindowId form, int control, bool checked) override;
  void SetControlText(WindowId form, int control, std::string_view text) override;
  void SetControlTop(WindowId form, int control, int top) override;
  void FocusControl(WindowId form, int control) override;
  char32_t DecimalSeparator() override;

  // --- Registry
  platform::RegKey RegCreateKey(std::string_view path, platform::RegAccess access) override {
    const platform::RegKey key = registry_.CreateKey(path, access);
    Kept(static_cast<bool>(key), registry_.LastError());
    return key;
  }
  std::optional<platform::RegValue> RegQueryValue(platform::RegKey key,
                                                  std::string_view name) override {
    return registry_.Query(key, name);
  }
  bool RegSetValue(platform::RegKey key, std::string_view name,
                   const platform::RegValue& value) override {
    const bool done = registry_.Set(key, name, value);
    return Kept(done, registry_.LastError());
  }
  bool RegFlushKey(platform::RegKey key) override {
    const bool done = registry_.Flush(key);
    return Kept(done, registry_.LastError());
  }
  void RegDeleteValue(platform::RegKey key, std::string_view name) override {
    registry_.Delete(key, name);
  }
  void RegCloseKey(platform::RegKey key) override { registry_.Close(key); }

  // --- Shell and process
  void OpenUrl(std::string_view url) override { win32::OpenUrl(url); }
  std::string CommandLine() override { return win32::CommandLine(); }
  void WriteOutput(platform::OutputStream stream, std::string_view text) override {
    win32::WriteOutput(stream, text);
  }
  std::string UsageNotes() override { return win32::UsageNotes(); }
  std::string ModuleFileName() override { return win32::ModuleFileName(); }
  std::uint32_t TickCount() override { return win32::TickCount(); }
  std::uint64_t PerformanceCounter() override { return win32::PerformanceCounter(); }
  std::string UserLanguage() override { return win32::UserLanguage(); }
  std::span<const std::uint8_t> FindResource(std::string_view name) override {
    return win32::FindResource(name);
  }

  // --- One copy per session
  platform::SessionClaim ClaimSession(const platform::SessionRequest& request) override;
  // --- Failures told while the program ends
  void ReportFailure(std::string_view text) override;
  std::string TakeEarlierFailure() override { return TakeFailureNote(); }

 private:
  struct Window {
    platform::WindowKind kind;
    HWND handle = nullptr;
    std::unique_ptr<MainFormWindow> form;
    unsigned trayMessage = 0;   // the tray icon's callback message, once an icon is added
    bool layeredStyle = false;  // WS_EX_LAYERED written
    bool layered = false;       // showing a layered image
    std::optional<POINT> moveTo = std::nullopt;  // a move not made yet
  };

  static LRESULT CALLBACK Procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(WindowId id, HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT TakeRequest(LPARAM lParam);

  // Hands one event to the program; see the top of the file.
  template <typename F>
  void Deliver(F&& f);
  void RethrowPending();
  void CloseModalLoops();
  // A modal loop of the system's (a menu's, a box's) may take the quit
  // message from the queue and drop it: the quit goes in again once it is over.
  void QuitAgainAfterModalLoop();
  void Dispatch(const MSG& msg);
  void FlushMoves();

  // The error code of a refused call, kept for LastErrorText. (The code is
  // read once the call is over: take it after the call, never beside it.)
  bool Kept(bool done, DWORD error) {
    if (!done) lastError_ = error;
    return done;
  }
  Window* Find(WindowId window);
  HWND Native(WindowId window);
  WindowId IdOf(HWND window) const;
  WindowId Add(Window window);
  // Asked of the system once, then kept until it tells of a change
  // (WM_DISPLAYCHANGE, WM_SETTINGCHANGE, WM_DPICHANGED): flies ask at every step.
  const std::vector<platform::MonitorInfo>& Monitors();

  ComApartment com_;
  // Held from the claim to the end of the process; the system lets go of it
  // when the process ends, however it ends.
  HANDLE sessionMutex_ = nullptr;
  // Broadcast by the shell when its taskbar is made (again).
  UINT taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  platform::EventSink* sink_ = nullptr;
  std::unique_ptr<FlyWindows> flies_;
  HWND application_ = nullptr;
  WindowId applicationId_;
  std::unordered_map<std::uint32_t, Window> windows_;
  std::unordered_map<HWND, std::uint32_t> idByHandle_;
  std::uint32_t nextWindow_ = 1;
  // Timer ids are never used twice: a late WM_TIMER of a killed timer
  // must not reach the timer that took its id.
  std::uint32_t nextTimer_ = 1;
  std::unordered_map<std::uint32_t, UINT_PTR> timerEvents_;  // id -> its event id
  Registry registry_;
  SessionEnd session_;
  Visibility visibility_;
  HPOWERNOTIFY displayNotify_ = nullptr;
  std::unique_ptr<FullScreenWatch> fullScreen_;
  // Fly windows moved since their last draw: the next UpdateLayeredWindow
  // carries the move, or the move is made once the handler is done.
  std::vector<std::uint32_t> pendingMoves_;
  DWORD lastError_ = 0;
  std::exception_ptr pending_;
  int modalLoops_ = 0;
  std::vector<platform::MonitorInfo> monitors_;  // empty: to be asked again
  std::optional<int> quit_;                      // posted and not yet taken by the program's loop
  // The timers (window, event id) served since the program began its loop
  // over ProcessMessage; see there.
  std::set<std::pair<HWND, WPARAM>> served_;
  struct Posted {
    WindowId window;
    unsigned msg;
  };
  std::deque<Posted> posted_;  // the program's own messages, oldest first
};

Desktop::Desktop() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Procedure;
  wc.hInstance = instance;
  wc.lpszClassName = kApplicationClass;
  RegisterClassExW(&wc);
  flies_ = std::make_unique<FlyWindows>(Procedure, this);
  // A hidden top-level window rather than a message-only one: only
  // top-level windows are asked before the session ends.
  application_ = CreateWindowExW(0, kApplicationClass, L"Buzzmote", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, instance, this);
  applicationId_ = Add({platform::WindowKind::Application, application_, nullptr, 0});
  // Told at the application window; the display's present state comes at once.
  WTSRegisterSessionNotification(application_, NOTIFY_FOR_THIS_SESSION);
  displayNotify_ = RegisterPowerSettingNotification(application_, &kConsoleDisplayState,
                                                    DEVICE_NOTIFY_WINDOW_HANDLE);
  FullScreenWatch::Hooks hooks;
  hooks.monitors = [this] {
    std::vector<platform::Rect> bounds;
    for (const platform::MonitorInfo& m : Monitors())
      bounds.push_back(m.bounds);
    return bounds;
  };
  hooks.changed = [this](int monitor, bool covered) {
    Deliver([&] { sink_->OnFullScreen(monitor, covered); });
  };
  fullScreen_ = std::make_unique<FullScreenWatch>(std::move(hooks));
}

void Desktop::SetEventSink(platform::EventSink* sink) {
  sink_ = sink;
  // The program takes every monitor as uncovered until told otherwise.
  for (int i = 0, n = MonitorCount(); sink_ && i < n; ++i)
    if (fullScreen_->Covering(i)) Deliver([&] { sink_->OnFullScreen(i, true); });
}

Desktop::~Desktop() {
  fullScreen_.reset();
  if (displayNotify_) UnregisterPowerSettingNotification(displayNotify_);
  WTSUnRegisterSessionNotification(application_);
  for (auto& [id, window] : windows_) {
    if (window.kind == platform::WindowKind::MainForm) UnmarkProgramWindow(window.handle);
    if (window.form) {
      window.form.reset();
    } else if (window.handle) {
      ::DestroyWindow(window.handle);
    }
  }
  windows_.clear();
  idByHandle_.clear();
  if (sessionMutex_) {
    ReleaseMutex(sessionMutex_);
    CloseHandle(sessionMutex_);
  }
}

// --- Events -------------------------------------------------------------------

template <typename F>
void Desktop::Deliver(F&& f) {
  if (!sink_ || pending_) return;
  try {
    f();
    FlushMoves();
  } catch (...) {
    FlushMoves();
    pending_ = std::current_exception();
    CloseModalLoops();
    // The loop may be waiting inside GetMessageW, which handles sent
    // messages without returning: a posted message wakes it.
    PostMessageW(application_, WM_NULL, 0, 0);
  }
}

void Desktop::RethrowPending() {
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
}

void Desktop::CloseModalLoops() {
  if (modalLoops_ == 0) return;
  EndMenu();
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring_view(name) == kDialogClass) EndDialog(window, IDCANCEL);
        return TRUE;
      },
      0);
}

LRESULT CALLBACK Desktop::Procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Desktop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, msg, wParam, lParam);
  return self->Handle(self->IdOf(window), window, msg, wParam, lParam);
}

LRESULT Desktop::Handle(WindowId id, HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(id);
  if (!w) return DefWindowProcW(window, msg, wParam, lParam);
  const bool fly = w->kind == platform::WindowKind::Fly;
  switch (msg) {
    case WM_TIMER:
      if (window == application_) {
        const platform::TimerId timer{static_cast<std::uint32_t>(wParam & 0xFFFFFFFFu)};
        const auto cookie = static_cast<std::uint32_t>(static_cast<std::uint64_t>(wParam) >> 32);
        Deliver([&] { sink_->OnTimer(timer, cookie); });
        return 0;
      }
      break;
    case WM_CLOSE:
      Deliver([&] { sink_->OnClose(id); });
      return 0;
    case WM_WTSSESSION_CHANGE:
      if (window == application_ && visibility_.SessionChange(wParam)) {
        const bool seen = visibility_.Seen();
        Deliver([&] { sink_->OnSessionVisible(seen); });
      }
      return 0;
    case WM_POWERBROADCAST:
      if (window == application_ && wParam == PBT_POWERSETTINGCHANGE) {
        const std::optional<DWORD> state = DisplayStateOf(lParam);
        if (state && visibility_.DisplayState(*state)) {
          const bool seen = visibility_.Seen();
          Deliver([&] { sink_->OnSessionVisible(seen); });
        }
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      if (fly) Deliver([&] { sink_->OnMouseMove(id); });
      return 0;
    case WM_LBUTTONDBLCLK:
      if (fly) Deliver([&] { sink_->OnDoubleClick(id); });
      return 0;
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE:
      monitors_.clear();
      if (window == application_ && fullScreen_) fullScreen_->Update();
      break;
    case WM_DPICHANGED:
      // The program sizes and places its flies itself, from the monitor's
      // new scale at their next step; the suggested rectangle is not taken.
      monitors_.clear();
      if (fly) return 0;
      break;
    case WM_COPYDATA:
      if (w->kind == platform::WindowKind::MainForm) return TakeRequest(lParam);
      return FALSE;
    case WM_MOUSEACTIVATE:
      // A fly never takes the focus from the window the user works in.
      if (fly) return MA_NOACTIVATE;
      break;
    case WM_QUERYENDSESSION:
      if (window != application_) return TRUE;
      return session_.Query([&] {
        bool agreed = true;
        Deliver([&] { agreed = sink_->OnQueryEndSession(); });
        return agreed;
      });
    case WM_ENDSESSION:
      if (window != application_) return 0;
      session_.End(wParam != 0, [&](bool ending) {
        Deliver([&] { sink_->OnEndSession(ending); });
        // The program ends its loop; GetMessageW must return for it to see that.
        if (ending) PostMessageW(application_, WM_NULL, 0, 0);
      });
      return 0;
    default:
      break;
  }
  if (taskbarCreated_ != 0 && msg == taskbarCreated_) {
    // Every top-level window hears it; the program's once is enough.
    if (w->kind == platform::WindowKind::MainForm) Deliver([&] { sink_->OnTaskbarCreated(); });
    return 0;
  }
  if (w->trayMessage != 0 && msg == w->trayMessage) {
    const int event = static_cast<int>(LOWORD(lParam));
    Deliver([&] { sink_->OnTrayNotify(id, event); });
    return 0;
  }
  if (msg == kOwnMessage && window == application_) {
    if (posted_.empty()) return 0;
    const Posted next = posted_.front();
    posted_.pop_front();
    if (Find(next.window)) Deliver([&] { sink_->OnMessage(next.window, next.msg); });
    return 0;
  }
  // From another process, only the close request: the menu's commands come
  // from the program's own menu, through its own queue.
  if (msg == kCloseRequest && w->form) {
    Deliver([&] { sink_->OnMessage(id, msg); });
    return 0;
  }
  if (msg >= WM_USER && msg < 0xC000) return 0;
  return DefWindowProcW(window, msg, wParam, lParam);
}

LRESULT Desktop::TakeRequest(LPARAM lParam) {
  // Any process of the session may send this: only the exact shape that a
  // later start sends is taken, and only a request the program knows.
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!data || data->dwData != kRequestTag || data->cbData != sizeof(RequestData) || !data->lpData)
    return FALSE;
  RequestData raw{};
  std::memcpy(&raw, data->lpData, sizeof raw);
  const platform::SessionRequest request{static_cast<platform::SessionCommand>(raw.command),
                                         raw.count};
  if (!platform::IsWellFormed(request)) return FALSE;
  // The sender waits no longer than this: what the request does (flies made,
  // a box) runs after it has its answer.
  ReplyMessage(TRUE);
  Deliver([&] { sink_->OnSessionRequest(request); });
  return TRUE;
}

// --- Message loop ---------------------------------------------------------------

void Desktop::Dispatch(const MSG& msg) {
  if (msg.message == WM_QUIT) {
    quit_.reset();
    const int code = static_cast<int>(msg.wParam);
    Deliver([&] { sink_->OnQuit(code); });
  } else {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  RethrowPending();
}

void Desktop::HandleMessage() {
  served_.clear();
  FlushMoves();
  RethrowPending();
  MSG msg;
  if (GetMessageW(&msg, nullptr, 0, 0) == -1) return;
  Dispatch(msg);
}

bool Desktop::ProcessMessage() {
  // The program calls this in a loop until it returns false, and the loop
  // serves each timer once at most. The system makes a WM_TIMER whenever a
  // timer is due and nothing else waits: when a pass over many flies'
  // timers outlasts their interval, the first is due again before the pass
  // ends, and a loop that took every WM_TIMER would never end (nor would
  // the start-up that runs it after each fly).
  FlushMoves();
  RethrowPending();
  MSG msg;
  if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) ||
      (msg.message == WM_TIMER && served_.contains({msg.hwnd, msg.wParam})) ||
      !PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    served_.clear();
    return false;
  }
  if (msg.message == WM_TIMER) served_.insert({msg.hwnd, msg.wParam});
  try {
    Dispatch(msg);
  } catch (...) {
    served_.clear();
    throw;
  }
  return true;
}

void Desktop::PostMessage(WindowId window, unsigned msg) {
  HWND handle = Native(window);
  if (!handle) return;
  // The null message is the system's own: it lets a closing menu finish.
  if (msg == WM_NULL) {
    PostMessageW(handle, WM_NULL, 0, 0);
    return;
  }
  posted_.push_back({window, msg});
  PostMessageW(application_, kOwnMessage, 0, 0);
}

void Desktop::PostQuitMessage(int exitCode) {
  quit_ = exitCode;
  ::PostQuitMessage(exitCode);
  // The program is leaving: an open box or menu need not be answered first.
  CloseModalLoops();
}

void Desktop::QuitAgainAfterModalLoop() {
  if (quit_) ::PostQuitMessage(*quit_);
}

void Desktop::ReportFailure(std::string_view text) {
  std::fprintf(stderr, "buzzmote: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
  KeepFailureNote(text);
}

// --- Windows ----------------------------------------------------------------------

Desktop::Window* Desktop::Find(WindowId window) {
  auto it = windows_.find(window.value);
  return it == windows_.end() ? nullptr : &it->second;
}

HWND Desktop::Native(WindowId window) {
  Window* w = Find(window);
  return w ? w->handle : nullptr;
}

WindowId Desktop::IdOf(HWND window) const {
  auto it = idByHandle_.find(window);
  return it == idByHandle_.end() ? WindowId{} : WindowId{it->second};
}

WindowId Desktop::Add(Window window) {
  if (!window.handle) return {};
  const WindowId id{nextWindow_++};
  idByHandle_[window.handle] = id.value;
  windows_.emplace(id.value, std::move(window));
  return id;
}

WindowId Desktop::CreateWindow(platform::WindowKind kind, const platform::FormLayout* layout) {
  switch (kind) {
    case platform::WindowKind::Application:
      return applicationId_;
    case platform::WindowKind::Fly:
      return Add({kind, flies_->Create(), nullptr, 0});
    case platform::WindowKind::MainForm: {
      if (!layout) return {};
      const WindowId id{nextWindow_};
      MainFormWindow::Events events;
      events.input = [this, id](int control, const platform::ControlInput& input) {
        Deliver([&] { sink_->OnControlInput(id, control, input); });
      };
      events.character = [this, id](int control, char32_t ch) {
        bool accepted = false;
        Deliver([&] { accepted = sink_->OnControlChar(id, control, ch); });
        return accepted;
      };
      events.close = [this, id] { Deliver([&] { sink_->OnClose(id); }); };
      events.shown = [this, id](bool shown) { Deliver([&] { sink_->OnFormShown(id, shown); }); };
      events.other = [this, id](HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
        return Handle(id, window, msg, wParam, lParam);
      };
      auto form = std::make_unique<MainFormWindow>(*layout, std::move(events));
      const HWND handle = form->Handle();
      if (handle) MarkProgramWindow(handle);
      const WindowId made = Add({kind, handle, std::move(form), 0});
      RethrowPending();
      return made;
    }
  }
  return {};
}

void Desktop::DestroyWindow(WindowId window) {
  if (window == applicationId_) return;  // made once, goes with the desktop
  auto it = windows_.find(window.value);
  if (it == windows_.end()) return;
  Window w = std::move(it->second);
  windows_.erase(it);
  idByHandle_.erase(w.handle);
  if (w.kind == platform::WindowKind::MainForm) UnmarkProgramWindow(w.handle);
  if (w.form) {
    w.form.reset();
  } else {
    ::DestroyWindow(w.handle);
  }
  RethrowPending();
}

void Desktop::SetWindowText(WindowId window, std::string_view text) {
  if (HWND handle = Native(window)) SetWindowTextW(handle, Wide(text).c_str());
}

void Desktop::ShowWindow(WindowId window, bool visible) {
  Window* w = Find(window);
  if (!w) return;
  int how = SW_HIDE;
  if (visible) how = w->kind == platform::WindowKind::MainForm ? SW_SHOW : SW_SHOWNOACTIVATE;
  ::ShowWindow(w->handle, how);
  RethrowPending();
}

void Desktop::SetWindowPos(WindowId window, platform::Point topLeft) {
  Window* w = Find(window);
  if (!w) return;
  // A fly that shows a layered image moves with its next draw, which a
  // tick makes right after the move; see FlushMoves for one that does not.
  if (w->layered) {
    if (!w->moveTo) pendingMoves_.push_back(window.value);
    w->moveTo = POINT{topLeft.x, topLeft.y};
    return;
  }
  ::SetWindowPos(w->handle, nullptr, topLeft.x, topLeft.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Desktop::FlushMoves() {
  for (std::uint32_t id : pendingMoves_) {
    Window* w = Find(WindowId{id});
    if (!w || !w->moveTo) continue;
    ::SetWindowPos(w->handle, nullptr, w->moveTo->x, w->moveTo->y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    w->moveTo.reset();
  }
  pendingMoves_.clear();
}

void Desktop::SetWindowSize(WindowId window, platform::Size size) {
  if (HWND handle = Native(window))
    ::SetWindowPos(handle, nullptr, 0, 0, size.width, size.height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Desktop::SetOwnerToDesktop(WindowId window) {
  if (HWND handle = Native(window))
    SetWindowLongPtrW(handle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(GetDesktopWindow()));
}

void Desktop::SetTopmost(WindowId window, bool topmost) {
  if (HWND handle = Native(window))
    // Without SWP_NOACTIVATE the call would also activate the window: a fly
    // would take the focus from the user's window every time.
    ::SetWindowPos(handle, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void Desktop::PutBelowFullScreen(WindowId window, int monitor) {
  HWND handle = Native(window);
  HWND cover = fullScreen_ ? fullScreen_->Covering(monitor) : nullptr;
  if (!handle || !cover) return;
  ::SetWindowPos(handle, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
  // Behind the full-screen window; one in the topmost band (a game's, say)
  // is above every window outside it already.
  if (!(GetWindowLongPtrW(cover, GWL_EXSTYLE) & WS_EX_TOPMOST))
    ::SetWindowPos(handle, cover, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

void Desktop::SetForegroundWindow(WindowId window) {
  Window* w = Find(window);
  if (!w) return;
  if (w->kind == platform::WindowKind::Fly) {
    // A fly comes to the front of its band but never takes the focus from
    // the window the user works in. (Under Wine an active fly would also
    // become a window the window manager must see off when it goes.)
    ::SetWindowPos(w->handle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else {
    ::SetForegroundWindow(w->handle);
  }
  RethrowPending();
}

void Desktop::SetFocus(WindowId window) {
  if (HWND handle = Native(window)) ::SetFocus(handle);
  RethrowPending();
}

// --- Layered content ----------------------------------------------------------

bool Desktop::SetLayeredStyle(WindowId window) {
  Window* w = Find(window);
  if (!w) return Kept(false, ERROR_INVALID_WINDOW_HANDLE);
  // The style stays once set: it is not written again on every draw.
  if (w->layeredStyle) return true;
  w->layeredStyle = flies_->SetLayeredStyle(w->handle);
  return Kept(w->layeredStyle, flies_->LastError());
}

bool Desktop::UpdateLayeredWindow(WindowId window, platform::Point topLeft,
                                  const platform::LayeredImage& image, std::uint8_t constantAlpha) {
  Window* w = Find(window);
  if (!w) return Kept(false, ERROR_INVALID_WINDOW_HANDLE);
  // The update puts the window at `topLeft`, where the program last moved
  // it: a move made just before needs no call of its own.
  const bool done = flies_->Update(w->handle, topLeft, image, constantAlpha);
  if (done) {
    w->moveTo.reset();
    w->layered = true;
  }
  return Kept(done, flies_->LastError());
}

// --- Timers -------------------------------------------------------------------

// The event id carries the timer's id in its low half and the program's
// cookie in its high half, so that WM_TIMER needs no search.
static_assert(sizeof(UINT_PTR) >= 8, "a timer's event id holds its id and cookie");

platform::TimerId Desktop::SetTimer(unsigned intervalMs, std::uint32_t cookie) {
  if (nextTimer_ == 0) ++nextTimer_;
  const std::uint32_t id = nextTimer_++;
  const UINT_PTR event = (static_cast<UINT_PTR>(cookie) << 32) | id;
  if (!::SetTimer(application_, event, intervalMs, nullptr)) return {};
  timerEvents_[id] = event;
  return platform::TimerId{id};
}

void Desktop::KillTimer(platform::TimerId timer) {
  const auto it = timerEvents_.find(timer.value);
  if (it == timerEvents_.end()) return;
  ::KillTimer(application_, it->second);
  timerEvents_.erase(it);
}

// --- Cursor, screen and work area -----------------------------------------------

platform::Point Desktop::CursorPos() {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

platform::Size Desktop::ScreenSize() {
  return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

platform::Size Desktop::WorkAreaSize() {
  RECT area{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) return ScreenSize();
  return {area.right - area.left, area.bottom - area.top};
}

// --- Monitors ---------------------------------------------------------------------

namespace {

// GetDpiForMonitor arrived with Windows 8.1 (shcore.dll); before it, every
// monitor has the system's dpi.
unsigned MonitorDpi(HMONITOR monitor) {
  using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  static const auto getDpi = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  UINT x = 0, y = 0;
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  if (getDpi && SUCCEEDED(getDpi(monitor, kEffectiveDpi, &x, &y)) && y > 0) return y;
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

platform::Rect RectOf(const RECT& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

}  // namespace

const std::vector<platform::MonitorInfo>& Desktop::Monitors() {
  if (!monitors_.empty()) return monitors_;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        auto& list = *reinterpret_cast<std::vector<platform::MonitorInfo>*>(data);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(monitor, &info)) return TRUE;
        const platform::MonitorInfo m{RectOf(info.rcMonitor), RectOf(info.rcWork),
                                      MonitorDpi(monitor) / 96.0};
        // The primary first.
        if (info.dwFlags & MONITORINFOF_PRIMARY) {
          list.insert(list.begin(), m);
        } else {
          list.push_back(m);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&monitors_));
  if (monitors_.empty()) {
    const platform::Size s = ScreenSize(), w = WorkAreaSize();
    monitors_.push_back({{0, 0, s.width, s.height}, {0, 0, w.width, w.height}, 1.0});
  }
  return monitors_;
}

platform::MonitorInfo Desktop::Monitor(int index) {
  const auto& monitors = Monitors();
  if (index < 0 || static_cast<std::size_t>(index) >= monitors.size()) return {};
  return monitors[static_cast<std::size_t>(index)];
}

// --- Message boxes -----------------------------------------------------------------

void Desktop::MessageBox(std::string_view caption, std::string_view text,
                         platform::MessageIcon icon) {
  // Raised from a timer or at log-on, a box would open behind the window the
  // user works in; while the settings window shows, it belongs to it.
  UINT style = MB_OK | MB_SETFOREGROUND;
  if (icon != platform::MessageIcon::None) style |= MB_ICONSTOP;
  // The box's loop may run for long: the flies are where the program put them.
  FlushMoves();
  HWND owner = nullptr;
  for (const auto& [id, window] : windows_) {
    if (window.kind == platform::WindowKind::MainForm && IsWindowVisible(window.handle))
      owner = window.handle;
  }
  ++modalLoops_;
  MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), style);
  --modalLoops_;
  QuitAgainAfterModalLoop();
  RethrowPending();
}

// --- Tray icon and menu ----------------------------------------------------------

bool Desktop::NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) {
  Window* w = Find(data.window);
  if (!w) return false;
  if (action == platform::TrayAction::Add) w->trayMessage = data.callbackMessage;
  return win32::NotifyIcon(action, w->handle, data);
}

int Desktop::TrackPopupMenu(WindowId owner, std::span<const platform::MenuItem> items,
                            platform::Point at) {
  FlushMoves();
  ++modalLoops_;
  const int chosen = win32::TrackPopupMenu(Native(owner), items, at);
  --modalLoops_;
  QuitAgainAfterModalLoop();
  RethrowPending();
  return chosen;
}

// --- The settings window's controls ------------------------------------------------

void Desktop::SetControlChecked(WindowId form, int control, bool checked) {
  if (Window* w = Find(form); w && w->form) w->form->SetChecked(control, checked);
  RethrowPending();
}

void Desktop::SetControlText(WindowId form, int control, std::string_view text) {
  if (Window* w = Find(form); w && w->form) w->form->SetText(control, text);
  RethrowPending();
}

void Desktop::SetControlTop(WindowId form, int control, int top) {
  if (Window* w = Find(form); w && w->form) w->form->SetTop(control, top);
  RethrowPending();
}

void Desktop::FocusControl(WindowId form, int control) {
  if (Window* w = Find(form); w && w->form) w->form->Focus(control);
  RethrowPending();
}

char32_t Desktop::DecimalSeparator() {
  wchar_t separator[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) < 2) return U'.';
  return separator[0];
}

// --- One copy per session ------------------------------------------------------

platform::SessionClaim Desktop::ClaimSession(const platform::SessionRequest& request) {
  if (!sessionMutex_) sessionMutex_ = CreateMutexW(nullptr, FALSE, kSessionMutex);
  // Without the mutex (refused by the system) there is no telling: the
  // program runs, as it did before there was a hand-over.
  if (!sessionMutex_) return platform::SessionClaim::Claimed;
  RequestData raw{static_cast<std::uint32_t>(request.command), request.count};
  COPYDATASTRUCT data{kRequestTag, sizeof raw, &raw};
  // The copy that holds the mutex may still be starting (no window yet), or
  // end meanwhile (the mutex is then ours at the next try).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    const DWORD waited = WaitForSingleObject(sessionMutex_, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return platform::SessionClaim::Claimed;
    for (HWND window : FindProgramWindows()) {
      DWORD process = 0;
      GetWindowThreadProcessId(window, &process);
      // This start came from the user: the running copy may bring its
      // settings window to the front in its stead.
      AllowSetForegroundWindow(process);
      DWORD_PTR taken = FALSE;
      if (SendMessageTimeoutW(window, WM_COPYDATA, reinterpret_cast<WPARAM>(application_),
                              reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &taken) &&
          taken == TRUE)
        return platform::SessionClaim::HandedOver;
    }
    Sleep(100);
  } while (std::chrono::steady_clock::now() < deadline);
  return platform::SessionClaim::NoAnswer;
}

}  // namespace

std::unique_ptr<platform::Platform> StartDesktop() {
  return std::make_unique<Desktop>();
}

}  // namespace buzzmote::win32
