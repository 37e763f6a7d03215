// The simulated desktop: a deterministic, stateful stand-in for a real one.
//
// Implements every call of platform::Platform:
// - a virtual clock in milliseconds; nothing sleeps, nothing reads real time;
//   the tick count is seed x 1000 + the clock, so it stands still while a
//   handler runs, however much work the handler does;
// - periodic timers (Windows SetTimer rules: under 10 ms counts as 10 ms, at
//   most 10,000) in due order, ties in the order they were set; posted
//   messages, then the quit message, then user input, then timers of one moment;
// - windows with text, position, size, visibility, desktop owner, topmost
//   band and z-order, layered flag and the last layered image; hit-testing by
//   that image's alpha, topmost band first; a layered update needs the
//   layered style, as on Windows;
// - modal message boxes: recorded, and open for `msgboxMs` of virtual time
//   while other events keep arriving (a real nested loop), then answered OK;
//   a quit message closes a box early and waits for the outer loop;
// - the current user's registry in memory (typed values, names without case
//   that keep the spelling of their first writer, as Windows keeps it);
// - tray icon (one), popup menu (answered by a pending `menu` action), the
//   menu a panel draws itself (chosen by `traymenu`), the panel's own
//   "activate" (`tray activate`), notifications, the settings window's
//   controls, opened web pages, beeps;
// - a performance counter (10 MHz) that moves on a little at every reading;
// - the session's lock and the display's power, which a script sets; the
//   program is told whenever nobody can see the desktop, or can again;
// - another program's full-screen window over a monitor, active and above
//   every window outside the topmost band, which a script puts up and takes
//   away; the program is told, and PutBelowFullScreen puts a window just
//   below it (traced as `below`, with the fly and the monitor);
// - fault injection and a JSON Lines trace. Events of its own: hide, destroy,
//   topmost (on a change of band), msgbox, tray (every add and delete call,
//   with `ok`), notify (every notification, with `ok`), show, hideform, open,
//   beep, regset, regdel (`key` is the full path, HKEY_CURRENT_USER\...),
//   script-miss; request (a later start's request, as the program gets it:
//   `command`, `count`) and start (a later start has ended: its `args`, exit
//   `code`, and the text of the first `msgbox` it showed, empty when none),
//   taskbar-created (the notification area was made anew, and the icon with
//   it is gone), failure (told while the program ends, `text`); tray events
//   name `modify` calls too;
// - one copy per session: the program's claim, and later starts (`start`)
//   that run the program on a desktop of their own, sharing the session.
// Left out: keyboard focus between windows (only recorded), window frames,
// and the mouse moves Windows makes up when a window moves under a resting
// cursor.
//
// Test-facing use:
//   sim::Desktop desk;                 // 1920x1080, work area 1920x1040
//   buzzmote::Application app(desk);   // the sink is set by the application
//   ... create forms and timers ...
//   desk.RunFor(1000);                 // delivers everything due in the next second
//   desk.Flies(), desk.WindowAt({x, y}), desk.MessageBoxes(), desk.TraceLines()
//   desk.Perform("touch 1");           // any script action, at once
//
// A click or key on a control first gives it the focus (a Focus input) when
// it takes the focus and does not have it, as a real window would.
//
// When virtual time passes `endMs`, the call that would pass it throws
// TimeUp and the desktop turns inert: from then on every Platform call does
// nothing and traces nothing, so that unwinding the program changes nothing
// that can be seen; HandleMessage throws TimeUp again, since a loop that
// waited would wait for ever. The test-facing queries keep working on the
// state left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "backends/common/reg_hive.h"
#include "backends/sim/monitors.h"
#include "backends/sim/script.h"
#include "backends/sim/timers.h"
#include "backends/sim/trace.h"
#include "backends/sim/windows.h"
#include "platform/platform.h"

namespace buzzmote::sim {

// Virtual time ran out: the run stops as if the process were killed. Not a
// std::exception, so that no handler of the program catches it.
struct TimeUp {
  std::int64_t at;
};

struct DesktopOptions {
  // Origin of the tick count (seed x 1000 ms at start-up) and of the
  // performance counter (10 MHz, on the same origin).
  std::uint32_t seed = 1;
  platform::Size screen{1920, 1080};
  // Several monitors, the primary first; empty: one of `screen` at (0, 0),
  // at scale 1. The other monitors have no taskbar.
  std::vector<MonitorSpec> monitors;
  // The primary's. Default: the primary less a 40-pixel taskbar at the
  // bottom, following the primary when it changes size.
  std::optional<platform::Size> workArea;
  std::string args;  // the command line after the program's own name
  std::int64_t msgboxMs = 0;
  // The user's language: the program's texts were written in Chinese, and
  // the recorded traces and scenarios show them so.
  std::string language = "zh";
  std::int64_t endMs = std::numeric_limits<std::int64_t>::max();
  // A failure that an earlier run kept for this start to tell.
  std::string earlierFailure;
};

struct MessageBoxShown {
  std::int64_t t = 0;
  std::string caption;
  std::string text;
  platform::MessageIcon icon = platform::MessageIcon::None;
};

struct TrayIcon {
  platform::WindowId window;
  unsigned id = 0;
  unsigned callbackMessage = 0;
  platform::IconId icon = platform::IconId::MainForm;
  std::string tip;
};

// The tray menu as a panel that draws it itself holds it.
struct TrayMenuItem {
  std::string name;
  std::string caption;
  bool separator = false;
  bool visible = true;
  bool isDefault = false;
};

struct NotificationShown {
  std::int64_t t = 0;
  std::string title;
  std::string text;
  bool shown = false;  // false: the desktop has no notification service
};

struct MenuShown {
  std::int64_t t = 0;
  platform::WindowId owner;
  platform::Point at;
  std::vector<std::string> items;  // names, separators included
  int chosen = -1;
};

class Desktop final : public platform::Platform {
 public:
  static constexpr const char* kModulePath = "C:\\Program Files\\Buzzmote\\Buzzmote.exe";

  explicit Desktop(DesktopOptions options = {});
  ~Desktop() override;

  // --- Time -------------------------------------------------------------------
  std::int64_t Now() const { return now_; }
  std::int64_t EndMs() const { return options_.endMs; }
  // Delivers everything due up to and including `t`, then sets the clock to `t`.
  void RunUntil(std::int64_t t);
  void RunFor(std::int64_t ms) { RunUntil(now_ + ms); }
  // When the next thing is due (message, script action or timer), if anything is.
  std::optional<std::int64_t> NextDue();
  bool Inert() const { return inert_; }
  // Called before the clock moves from `from` to `to`, with the desktop as it
  // stands during [from, to): where recordings take their frames.
  void SetClockHook(std::function<void(std::int64_t from, std::int64_t to)> hook) {
    clockHook_ = std::move(hook);
  }

  // --- Windows ----------------------------------------------------------------
  const Window* FindWindow(platform::WindowId id) const { return windows_.Find(id); }
  std::vector<const Window*> Windows() const { return windows_.All(); }
  std::vector<const Window*> Flies() const;  // live fly windows, in creation order
  const Window* Fly(int n) const;            // 1-based; null when there is no such fly
  const Window* MainFormWindow() const;      // the settings window, if made
  const std::vector<platform::WindowId>& ZOrder() const { return windows_.ZOrder(); }
  platform::WindowId WindowAt(platform::Point p) const { return windows_.HitTest(p); }
  std::size_t TimerCount() const { return timers_.Count(); }
  std::optional<unsigned> TimerInterval(platform::TimerId id) const { return timers_.Interval(id); }

  // --- The user -------------------------------------------------------------
  // Performs a script action at once; false when it found no target (and a
  // script-miss went into the trace).
  bool Perform(const ScriptAction& action);
  bool Perform(std::string_view line);  // "touch 1"; throws std::invalid_argument when bad
  // Actions to perform at their times, in the message loop.
  void Schedule(std::vector<ScriptAction> actions);

  // --- What the program showed ------------------------------------------------
  const std::vector<MessageBoxShown>& MessageBoxes() const { return boxes_; }
  // Failures told while the program ended, in order.
  const std::vector<std::string>& ReportedFailures() const { return failures_; }
  int OpenMessageBoxes() const { return boxDepth_; }
  const std::vector<std::string>& OpenedUrls() const { return urls_; }
  int Beeps() const { return beeps_; }
  const std::optional<TrayIcon>& Tray() const { return tray_; }
  const std::vector<MenuShown>& Menus() const { return menus_; }
  const std::vector<TrayMenuItem>& TrayMenu() const { return trayMenu_; }
  const std::vector<NotificationShown>& Notifications() const { return notifications_; }
  platform::WindowId ForegroundWindow() const { return foreground_; }
  platform::WindowId FocusWindow() const { return focus_; }
  std::optional<int> QuitCode() const { return quit_; }  // a posted quit not yet delivered

  // --- The system -------------------------------------------------------------
  regfile::Hive& Registry() { return hive_; }
  const regfile::Hive& Registry() const { return hive_; }
  // Registry paths as the program passes them are below this root.
  static constexpr const char* kUserRoot = "HKEY_CURRENT_USER";
  platform::Size Screen() const;  // the primary's size
  platform::Size WorkArea() const;
  void SetScreenSize(platform::Size size);
  void SetWorkAreaSize(platform::Size size);
  const std::vector<MonitorSpec>& Monitors() const { return monitors_; }
  // A new layout, as plugging monitors in and out gives; the primary's work
  // area goes back to its default. The layout must be sound (LayoutError).
  void SetMonitors(std::vector<MonitorSpec> monitors);
  void SetCursor(platform::Point p) { cursor_ = p; }
  void SetFault(Fault fault, bool on);
  bool FaultOn(Fault fault) const;
  // The program, for the `start` action: a later start of it runs on a
  // desktop of its own that shares this one's session.
  void SetProgram(std::function<int(Desktop&)> program) { program_ = std::move(program); }
  bool SessionClaimed() const { return sessionClaimed_; }
  // Nobody sees the desktop while the session is locked or the display is
  // off; the program is told when that changes.
  void SetLocked(bool locked);
  void SetDisplayOn(bool on);
  bool Seen() const { return !locked_ && displayOn_; }
  // Another program's window, active and covering monitor `monitor` (0 is
  // the primary), is put up or taken away, and the program is told. False
  // when there is no such monitor. A covered monitor that a new layout keeps
  // (by its top-left corner) stays covered, at its new size.
  bool SetFullScreen(int monitor, bool on);
  // The window covering a monitor; 0 when none does.
  platform::WindowId FullScreenWindow(int monitor) const;

  // --- Trace ------------------------------------------------------------------
  void TraceTo(std::FILE* file) { trace_.WriteTo(file); }
  void KeepTrace(bool keep = true) { trace_.Keep(keep); }
  const std::vector<std::string>& TraceLines() const { return trace_.Lines(); }
  bool TraceFailed() const { return trace_.Failed(); }
  // An event of the desktop's own; written even once inert (the runner's exit).
  void TraceEvent(std::string_view event, std::initializer_list<platform::TraceField> fields);

  // --- platform::Platform -----------------------------------------------------
  void SetEventSink(platform::EventSink* sink) override;
  void HandleMessage() override;
  bool ProcessMessage() override;
  void PostQuitMessage(int exitCode) override;
  void PostMessage(platform::WindowId window, unsigned msg) override;

  platform::WindowId CreateWindow(platform::WindowKind kind,
                                  const platform::FormLayout* layout) override;
  void DestroyWindow(platform::WindowId window) override;
  void SetWindowText(platform::WindowId window, std::string_view text) override;
  void ShowWindow(platform::WindowId window, bool visible) override;
  void SetWindowPos(platform::WindowId window, platform::Point topLeft) override;
  void SetWindowSize(platform::WindowId window, platform::Size size) override;
  void SetOwnerToDesktop(platform::WindowId window) override;
  void SetTopmost(platform::WindowId window, bool topmost) override;
  void PutBelowFullScreen(platform::WindowId window, int monitor) override;
  void SetForegroundWindow(platform::WindowId window) override;
  void SetFocus(platform::WindowId window) override;

  bool SetLayeredStyle(platform::WindowId window) override;
  bool UpdateLayeredWindow(platform::WindowId window, platform::Point topLeft,
                           const platform::LayeredImage& image,
                           std::uint8_t constantAlpha) override;
  std::string LastErrorText() override;

  platform::TimerId SetTimer(unsigned intervalMs, std::uint32_t cookie) override;
  void KillTimer(platform::TimerId timer) override;

  platform::Point CursorPos() override;
  platform::Size ScreenSize() override;
  platform::Size WorkAreaSize() override;
  int MonitorCount() override;
  platform::MonitorInfo Monitor(int index) override;

  void MessageBox(std::string_view caption, std::string_view text,
                  platform::MessageIcon icon) override;
  void Beep() override;

  bool NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) override;
  int TrackPopupMenu(platform::WindowId owner, std::span<const platform::MenuItem> items,
                     platform::Point at) override;

  void SetTrayMenu(platform::WindowId owner, std::span<const platform::MenuItem> items) override;
  bool ShowNotification(std::string_view title, std::string_view text) override;

  void SetControlChecked(platform::WindowId form, int control, bool checked) override;
  void SetControlText(platform::WindowId form, int control, std::string_view text) override;
  void SetControlTop(platform::WindowId form, int control, int top) override;
  void FocusControl(platform::WindowId form, int control) override;
  char32_t DecimalSeparator() override { return U'.'; }

  platform::RegKey RegCreateKey(std::string_view path, platform::RegAccess access) override;
  std::optional<platform::RegValue> RegQueryValue(platform::RegKey key,
                                                  std::string_view name) override;
  bool RegSetValue(platform::RegKey key, std::string_view name,
                   const platform::RegValue& value) override;
  bool RegFlushKey(platform::RegKey key) override;
  void RegDeleteValue(platform::RegKey key, std::string_view name) override;
  void RegCloseKey(platform::RegKey key) override;

  void OpenUrl(std::string_view url) override;

  std::string CommandLine() override;
  // As buzzmote.exe, a windowed program, has it: a box with the program's
  // title, the stop icon for an error.
  void WriteOutput(platform::OutputStream stream, std::string_view text) override;
  std::string UsageNotes() override;
  std::string ModuleFileName() override { return kModulePath; }
  std::uint32_t TickCount() override;
  std::uint64_t PerformanceCounter() override;
  std::string UserLanguage() override { return options_.language; }
  std::span<const std::uint8_t> FindResource(std::string_view name) override;

  platform::SessionClaim ClaimSession(const platform::SessionRequest& request) override;

  void ReportFailure(std::string_view text) override;
  std::string TakeEarlierFailure() override { return std::exchange(options_.earlierFailure, {}); }
  bool Tracing() const override { return !inert_ && trace_.On(); }
  void Trace(std::string_view event, std::span<const platform::TraceField> fields) override;

 private:
  enum class Next { None, Request, Posted, Quit, Script, Timer };
  struct Posted {
    platform::WindowId window;
    unsigned msg;
  };

  // The message loop (message_loop.cpp).
  Next Peek(std::int64_t& due);
  void AdvanceTo(std::int64_t t);
  void Deliver(Next what);
  [[noreturn]] void StopAt(std::int64_t t);

  // The user's actions (actions.cpp).
  bool Miss(const ScriptAction& a, std::string_view why);
  bool Pointer(const ScriptAction& a, platform::Point p, bool dblclick, bool aimed);
  bool AimAtFly(const ScriptAction& a, bool dblclick);
  bool TrayAction(const ScriptAction& a);
  bool MenuAction(const ScriptAction& a);
  bool TrayMenuAction(const ScriptAction& a);
  bool ControlAction(const ScriptAction& a);
  bool StartAnother(const ScriptAction& a);
  Window* VisibleMainForm();
  bool OnSomeMonitor(platform::Point p) const;
  platform::Point ClampToMonitors(platform::Point p) const;

  // Helpers of the platform calls.
  Window* Live(platform::WindowId id);
  bool IsFly(const Window* w) const { return w && w->kind == platform::WindowKind::Fly; }
  void TraceRequest(const platform::SessionRequest& request);
  void TraceFly(std::string_view event, const Window& w);
  void TraceFly(std::string_view event, const Window& w, bool on);
  regfile::Key* KeyOf(platform::RegKey key);
  void TraceValue(std::string_view event, const regfile::Key& key, const regfile::Value& value);

  DesktopOptions options_;
  platform::EventSink* sink_ = nullptr;
  bool inert_ = false;

  // Time and the queue.
  std::int64_t now_ = 0;
  std::uint64_t counter_ = 0;  // last performance-counter reading
  TimerQueue timers_;
  std::deque<platform::SessionRequest> requests_;  // from later starts
  std::deque<Posted> posted_;
  std::optional<int> quit_;
  std::deque<ScriptAction> script_;
  std::function<void(std::int64_t, std::int64_t)> clockHook_;
  int boxDepth_ = 0;

  // The screen.
  WindowStack windows_;
  std::vector<MonitorSpec> monitors_;  // never empty
  std::optional<platform::Size> workArea_;
  platform::Point cursor_;
  platform::WindowId foreground_;
  platform::WindowId focus_;
  std::string lastError_;

  // What the program showed.
  std::vector<MessageBoxShown> boxes_;
  std::vector<std::string> failures_;
  std::vector<std::string> urls_;
  int beeps_ = 0;
  std::optional<TrayIcon> tray_;
  std::vector<MenuShown> menus_;
  std::vector<TrayMenuItem> trayMenu_;  // as the program last gave it to the panel
  std::vector<NotificationShown> notifications_;
  const ScriptAction* pendingMenu_ = nullptr;  // the `menu` action being performed
  bool menuAnswered_ = false;

  // The registry.
  regfile::Hive hive_;
  std::unordered_map<std::uint32_t, std::string> keys_;  // open handles: full paths
  std::uint32_t lastKey_ = 0;
  std::unordered_set<std::uint32_t> readOnlyKeys_;  // open handles without the right to write

  // The session (session.cpp): whether this copy holds it, and for a later
  // start, the desktop of the copy that was there first.
  bool sessionClaimed_ = false;
  Desktop* firstCopy_ = nullptr;
  std::function<int(Desktop&)> program_;

  bool faults_[kFaultCount] = {};
  bool locked_ = false;
  bool displayOn_ = true;
  // The full-screen windows (full_screen.cpp), by their monitor's corner.
  struct Covering {
    platform::Point corner;
    platform::WindowId window;
  };
  std::vector<Covering> fullScreen_;
  // Before the monitors change to `next`: a full-screen window whose monitor
  // goes goes with it, and the program is told; one that stays fits it again.
  void FitFullScreen(const std::vector<MonitorSpec>& next);
  TraceWriter trace_;
};

}  // namespace buzzmote::sim
