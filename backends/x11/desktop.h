// The Linux desktop for the program: Qt 6 Widgets for the shell; the flies
// in raw xcb on Qt's own X connection, or, on a Wayland compositor that
// offers layer surfaces, as layer surfaces on a connection of their own
// (wayland_flies.h; way.h says which).
//
// Implements: the message loop (Qt's, also inside message boxes and menus),
// periodic timers, fly windows with per-pixel alpha under a compositing
// manager and shaped windows without one, mouse moves and double clicks on a
// fly's visible pixels, the topmost band, the settings window from the
// control table, message boxes, the beep, the tray icon and its popup menu
// (over D-Bus, a StatusNotifierItem whose menu the panel draws, its left
// click the panel's "activate"; over XEmbed, the program's own menu),
// notifications through org.freedesktop.Notifications,
// screen, work area and cursor, the monitors (Qt's screens, which follow
// RandR, with their work areas cut from _NET_WORKAREA and their scales from
// Xft.dpi and QT_SCREEN_SCALE_FACTORS; where Qt sees one screen for want of
// RandR 1.2, the server's Xinerama heads, heads.h), the registry as a .reg
// file, the Run value
// as an XDG autostart entry, xdg-open, message 1127 from other processes as
// an X client message (the only message taken from another client: button
// and key events that a client sends, and the embedding protocol's messages to
// a window that is not embedded, are dropped), one copy per display through
// an owner selection and a later start's request (on Wayland both through a
// socket in the runtime folder, local_message.h), log-off through the session
// manager or SIGTERM/SIGHUP, whether anyone can see the desktop (screen saver,
// DPMS, the login manager's lock; visibility.h), which monitors the active
// window covers full-screen (full_screen.h), and on SIGUSR1 the count of
// timer events delivered so far, and of those that came a frame late, on
// standard error.
//
// Leaves out: the notification area made anew (the toolkit docks its icon
// again by itself, so no OnTaskbarCreated comes from here), owner windows (nothing on X11 needs a
// fly to be owned by the desktop: an override-redirect window has no taskbar entry anyway), the
// application's own taskbar window (there is none to hide), a compositing
// manager that starts or stops while the program runs (the mode is chosen
// once, at start), and keeping topmost flies above windows mapped later on a
// display without a window manager (no one announces those).
#pragma once

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "backends/x11/flies.h"
#include "backends/x11/form.h"
#include "backends/x11/full_screen.h"
#include "backends/x11/language.h"
#include "backends/x11/local_message.h"
#include "backends/x11/local_server.h"
#include "backends/x11/process.h"
#include "backends/x11/registry.h"
#include "backends/x11/session.h"
#include "backends/x11/terminal.h"
#include "backends/x11/timers.h"
#include "backends/x11/visibility.h"
#include "backends/x11/wayland_flies.h"
#include "platform/platform.h"
#include "resources/resources.h"

class QAbstractEventDispatcher;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;

namespace buzzmote::x11 {

using platform::WindowId;

inline QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline qreal Dpr() {
  return QGuiApplication::primaryScreen()->devicePixelRatio();
}

class Desktop final : public QObject, public platform::Platform, public QAbstractNativeEventFilter {
 public:
  // With `wayland`, the flies are its layer surfaces and the toolkit runs on
  // Wayland too; without, everything is on the X display. `verbose`: say on
  // standard error how the flies are shown.
  Desktop(char* program, std::string commandLine, std::string configHome,
          std::unique_ptr<WaylandFlies> wayland = nullptr, bool verbose = false);
  ~Desktop() override;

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
  void SetOwnerToDesktop(WindowId) override {}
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
  std::string LastErrorText() override { return lastError_; }

  // --- Timers
  platform::TimerId SetTimer(unsigned intervalMs, std::uint32_t cookie) override;
  void KillTimer(platform::TimerId timer) override;

  // --- Cursor, screen and work area
  platform::Point CursorPos() override;
  platform::Size ScreenSize() override;
  platform::Size WorkAreaSize() override;
  int MonitorCount() override;
  platform::MonitorInfo Monitor(int index) override;

  // --- Message boxes and sounds
  void MessageBox(std::string_view caption, std::string_view text,
                  platform::MessageIcon icon) override;
  void Beep() override { QApplication::beep(); }

  // --- Tray icon and popup menu
  bool NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) override;
  int TrackPopupMenu(WindowId owner, std::span<const platform::MenuItem> items,
                     platform::Point at) override;

  // --- Tray menu drawn by the desktop, and desktop notifications
  void SetTrayMenu(WindowId owner, std::span<const platform::MenuItem> items) override;
  bool ShowNotification(std::string_view title, std::string_view text) override;

  // --- The settings window's controls
  void SetControlChecked(WindowId form, int control, bool checked) override;
  void SetControlText(WindowId form, int control, std::string_view text) override;
  void SetControlTop(WindowId form, int control, int top) override;
  void FocusControl(WindowId form, int control) override;
  char32_t DecimalSeparator() override;

  // --- Registry
  platform::RegKey RegCreateKey(std::string_view path, platform::RegAccess access) override {
    // Told when the program first opens its settings, so the user learns
    // where the unreadable file went, not only a terminal.
    if (const std::string notice = registry_.TakeNotice(); !notice.empty())
      MessageBox("Buzzmote", notice, platform::MessageIcon::Error);
    return registry_.CreateKey(path, access);
  }
  std::optional<platform::RegValue> RegQueryValue(platform::RegKey key,
                                                  std::string_view name) override {
    return registry_.Query(key, name);
  }
  bool RegSetValue(platform::RegKey key, std::string_view name,
                   const platform::RegValue& value) override;
  bool RegFlushKey(platform::RegKey key) override;
  void RegDeleteValue(platform::RegKey key, std::string_view name) override {
    registry_.Delete(key, name);
  }
  void RegCloseKey(platform::RegKey key) override { registry_.Close(key); }

  // --- Shell and process
  void OpenUrl(std::string_view url) override;
  std::string CommandLine() override { return commandLine_; }
  void WriteOutput(platform::OutputStream stream, std::string_view text) override {
    x11::WriteOutput(stream, text);
  }
  std::string UsageNotes() override { return x11::UsageNotes(); }
  std::string ModuleFileName() override { return x11::ModuleFileName(); }
  std::string UserLanguage() override { return x11::UserLanguage(); }
  std::uint32_t TickCount() override { return x11::TickCount(); }
  std::uint64_t PerformanceCounter() override { return x11::PerformanceCounter(); }
  std::span<const std::uint8_t> FindResource(std::string_view name) override {
    return resources::Find(name);
  }

  // --- One copy per session
  platform::SessionClaim ClaimSession(const platform::SessionRequest& request) override;
  // --- Failures told while the program ends
  void ReportFailure(std::string_view text) override;
  // Told on standard error when it happened, where a terminal or the
  // session's log keeps it.
  std::string TakeEarlierFailure() override { return {}; }

 protected:
  void customEvent(QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  // Whether an event from the X server is another client's doing that the
  // program does not take.
  bool Foreign(const xcb_generic_event_t* event);

 private:
  struct Window {
    platform::WindowKind kind;
    std::unique_ptr<SettingsForm> form;
    bool everShown = false;
  };

  // Hands one event to the program. What it throws (the program's way of
  // ending the process from inside a handler) must not cross Qt's event
  // dispatch: it is kept, every open modal loop is closed, and it is thrown
  // again where the program called into this desktop.
  template <typename F>
  void Deliver(F&& f);
  void RethrowPending();
  void AfterEvents();
  std::int64_t Now() const { return static_cast<std::int64_t>(x11::PerformanceCounter()); }
  void OnWheel();
  bool FireTimers(std::int64_t upTo);
  void ArmTimers(std::optional<std::int64_t> served = std::nullopt);
  // The wheel is a timer of the toolkit's own, taken straight from its event
  // delivery rather than through a QTimer's signal: it fires a hundred times
  // a second while flies run.
  void StartWheel(std::int64_t waitNs, bool repeats);
  void StopWheel();
  void EndRun();
  template <typename F>
  auto RunModal(QWidget* widget, F&& exec);
  SettingsForm* Form(WindowId window);
  void LogOff();
  void ReportCounts();
  // The sizes are asked on every step of every fly: they are kept until the
  // primary screen or its work area changes.
  void WatchScreen(QScreen* screen);
  void ForgetScreen();
  // The monitors likewise, kept until a screen comes, goes or changes.
  void WatchScreens();
  const std::vector<platform::MonitorInfo>& Monitors();

  // The toolkit keeps a reference to its argument count.
  int qtArgc_ = 1;
  char* qtArgv_[2];
  std::unique_ptr<QApplication> app_;
  std::string commandLine_;
  platform::EventSink* sink_ = nullptr;
  xcb_connection_t* connection_ = nullptr;
  QAbstractEventDispatcher* dispatcher_ = nullptr;
  xcb_window_t root_ = 0;
  std::unique_ptr<FlySurfaces> flies_;
  FlyWindows* xflies_ = nullptr;    // the flies as X windows, or null
  WaylandFlies* wflies_ = nullptr;  // the flies as layer surfaces, or null
  // Without an X display: the socket that takes message 1127 and later
  // starts' requests, once this copy holds the session.
  std::unique_ptr<LocalServer> local_;
  LocalAnswer TakeLocalMessage(const LocalMessage& message);
  // Hands a later start's request to the program, unless it is ending;
  // whether it did.
  bool TakeSessionRequest(const platform::SessionRequest& request);
  platform::SessionClaim ClaimLocalSession(const platform::SessionRequest& request);
  WindowId mainForm_;  // the first main form: the one message 1127 goes to
  std::unordered_map<std::uint32_t, Window> windows_;
  std::uint32_t nextWindow_ = 1;
  xcb_window_t published_ = 0;
  std::unordered_map<xcb_window_t, std::uint32_t> formByNative_;
  xcb_atom_t messageAtom_ = 0;
  // Owns the session's selection once this copy has claimed it; never mapped.
  xcb_window_t sessionWindow_ = 0;
  xcb_atom_t requestAtom_ = 0;
  xcb_atom_t xembedAtom_ = 0;
  // The windows that another window holds (a tray's icon): only these take
  // the embedding protocol's messages.
  std::unordered_set<xcb_window_t> embedded_;
  std::unique_ptr<QSystemTrayIcon> tray_;
  // The menu a panel draws itself, as the program last gave it; and whether
  // the icon went to such a panel (over D-Bus) rather than to an X tray,
  // decided once as the toolkit decides it.
  struct TrayMenuEntry {
    std::string caption;
    bool separator = false;
    bool visible = true;
    bool isDefault = false;
  };
  std::vector<TrayMenuEntry> trayMenuItems_;
  WindowId trayMenuOwner_;
  std::unique_ptr<QMenu> trayMenu_;
  std::optional<bool> panelDrawsMenu_;
  // Where a panel that asked for the program's own menu says its icon was
  // clicked: the pointer, from that click until the menu opens.
  std::optional<platform::Point> panelClick_;
  void ExportTrayMenu();
  UserRegistry registry_;
  std::unique_ptr<SignalWatch> signals_;
  std::unique_ptr<Visibility> visibility_;
  std::unique_ptr<FullScreenWatch> fullScreen_;  // null on a Wayland display
  void WatchFullScreen();
  // The monitors are asked again, and what the active window covers with them.
  void MonitorsChanged();
  int wheel_ = 0;              // the toolkit's id of the wheel's timer, while it is active
  bool wheelRepeats_ = false;  // turning by itself once a frame, rather than firing once
  std::int64_t armedFor_ = 0;  // the frame the wheel's next firing serves, while it is active
  bool firing_ = false;        // in a pass of the wheel, which arms it again at its end
  // A frame as long as a fly's step: the flies that run are served together
  // once a step, as a frame loop would draw them.
  TimerQueue timers_{10'000'000};
  // While the program loops over ProcessMessage: when the first call began.
  std::optional<std::int64_t> runStart_;
  std::uint64_t timerEvents_ = 0;      // delivered to the program since the start
  std::uint64_t lateTimerEvents_ = 0;  // of those, delivered a frame or more after due
  std::exception_ptr pending_;
  std::vector<QPointer<QWidget>> modals_;
  std::string lastError_;
  bool endingSession_ = false;
  std::optional<platform::Size> screenSize_;
  std::optional<platform::Size> workArea_;
  std::vector<platform::MonitorInfo> monitors_;  // empty: to be asked again
};

template <typename F>
void Desktop::Deliver(F&& f) {
  if (!sink_ || pending_) return;
  try {
    f();
  } catch (...) {
    pending_ = std::current_exception();
    for (auto& modal : modals_)
      if (modal) modal->close();
  }
}

template <typename F>
auto Desktop::RunModal(QWidget* widget, F&& exec) {
  modals_.emplace_back(widget);
  // A modal loop waits for the user, not for the program's loop over
  // ProcessMessage, and the wheel may have fired for the very handler that
  // opened it: the timers go on as usual while it is open.
  const std::optional<std::int64_t> run = std::exchange(runStart_, std::nullopt);
  const bool firing = std::exchange(firing_, false);
  const std::optional<std::int64_t> pass = timers_.SetPass(std::nullopt);
  // Qt does not fire a timer again while its event is being handled: the
  // wheel starts afresh.
  StopWheel();
  ArmTimers();
  auto result = exec();
  runStart_ = run;
  firing_ = firing;
  timers_.SetPass(pass);
  ArmTimers();
  modals_.pop_back();
  return result;
}

}  // namespace buzzmote::x11
