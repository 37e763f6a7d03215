// The Linux desktop for the program: Qt 6 Widgets for the shell, raw xcb on
// Qt's own X connection for the flies.
//
// Implements: the message loop (Qt's, also inside message boxes and menus),
// periodic timers, fly windows with per-pixel alpha under a compositing
// manager and shaped windows without one, mouse moves and double clicks on a
// fly's visible pixels, the topmost band, the settings window from the
// control table, message boxes, the beep, the tray icon and its popup menu,
// screen, work area and cursor, the registry as a .reg file, the Run value
// as an XDG autostart entry, xdg-open, message 1127 from other processes as
// an X client message (the only message taken from another client), log-off
// through the session manager or SIGTERM/SIGHUP, and on SIGUSR1 the count of
// timer events delivered so far, on standard error.
//
// Leaves out: owner windows (nothing on X11 needs a fly to be owned by the
// desktop: an override-redirect window has no taskbar entry anyway), the
// application's own taskbar window (there is none to hide), a compositing
// manager that starts or stops while the program runs (the mode is chosen
// once, at start), and keeping topmost flies above windows mapped later on a
// display without a window manager (no one announces those).
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/x11/flies.h"
#include "backends/x11/form.h"
#include "backends/x11/message.h"
#include "backends/x11/process.h"
#include "backends/x11/registry.h"
#include "backends/x11/session.h"
#include "backends/x11/x11.h"
#include "resources/resources.h"

namespace buzzmote::x11 {
namespace {

using platform::WindowId;

QString Text(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

qreal Dpr() {
  return QGuiApplication::primaryScreen()->devicePixelRatio();
}

platform::Size NativeSize(QSize logical) {
  const qreal dpr = Dpr();
  return {qRound(logical.width() * dpr), qRound(logical.height() * dpr)};
}

int ScreenNumber() {
  // DISPLAY is host:display.screen; Qt opened the default screen.
  const char* display = std::getenv("DISPLAY");
  if (!display) return 0;
  const char* colon = std::strrchr(display, ':');
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  return dot ? std::atoi(dot + 1) : 0;
}

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type kQuitMessage = static_cast<QEvent::Type>(QEvent::User + 2);

// Timers fall due on a 5 ms grid, as the desktops the program was made for
// let theirs fall due on their clock tick: the timers of a hundred flies are
// then handled in a few passes of the loop per tick, not in a hundred.
constexpr std::int64_t kTimerGridNs = 5'000'000;

std::int64_t OnGrid(std::int64_t ns) {
  return (ns + kTimerGridNs - 1) / kTimerGridNs * kTimerGridNs;
}

struct PostedMessage : QEvent {
  PostedMessage(WindowId w, unsigned m) : QEvent(kPostedMessage), window(w), message(m) {}
  WindowId window;
  unsigned message;
};

struct QuitMessage : QEvent {
  explicit QuitMessage(int code) : QEvent(kQuitMessage), exitCode(code) {}
  int exitCode;
};

class Desktop final : public QObject, public platform::Platform, public QAbstractNativeEventFilter {
 public:
  Desktop(char* program, std::string commandLine);
  ~Desktop() override;

  // --- Message loop
  void SetEventSink(platform::EventSink* sink) override { sink_ = sink; }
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

  // --- Layered content
  bool SetLayeredStyle(WindowId window) override;
  bool UpdateLayeredWindow(WindowId window, platform::Point topLeft,
                           const platform::LayeredImage& image,
                           std::uint8_t constantAlpha) override;
  std::string LastErrorText() override { return lastError_; }

  // --- Timers
  platform::TimerId SetTimer(unsigned intervalMs) override;
  void KillTimer(platform::TimerId timer) override;

  // --- Cursor, screen and work area
  platform::Point CursorPos() override;
  platform::Size ScreenSize() override;
  platform::Size WorkAreaSize() override;

  // --- Message boxes and sounds
  void MessageBox(std::string_view caption, std::string_view text,
                  platform::MessageIcon icon) override;
  void Beep() override { QApplication::beep(); }

  // --- Tray icon and popup menu
  bool NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) override;
  int TrackPopupMenu(WindowId owner, std::span<const platform::MenuItem> items,
                     platform::Point at) override;

  // --- The settings window's controls
  void SetControlChecked(WindowId form, int control, bool checked) override;
  void SetControlText(WindowId form, int control, std::string_view text) override;
  void SetControlTop(WindowId form, int control, int top) override;
  void FocusControl(WindowId form, int control) override;
  char32_t DecimalSeparator() override;

  // --- Registry
  platform::RegKey RegCreateKey(std::string_view path) override {
    return registry_.CreateKey(path);
  }
  std::optional<platform::RegValue> RegQueryValue(platform::RegKey key,
                                                  std::string_view name) override {
    return registry_.Query(key, name);
  }
  bool RegSetValue(platform::RegKey key, std::string_view name,
                   const platform::RegValue& value) override;
  void RegDeleteValue(platform::RegKey key, std::string_view name) override {
    registry_.Delete(key, name);
  }
  void RegCloseKey(platform::RegKey key) override { registry_.Close(key); }

  // --- Shell and process
  void OpenUrl(std::string_view url) override;
  std::string CommandLine() override { return commandLine_; }
  std::string ModuleFileName() override { return x11::ModuleFileName(); }
  std::uint32_t TickCount() override { return x11::TickCount(); }
  std::uint64_t PerformanceCounter() override { return x11::PerformanceCounter(); }
  std::span<const std::uint8_t> FindResource(std::string_view name) override {
    return resources::Find(name);
  }

 protected:
  void customEvent(QEvent* event) override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  struct TimerSlot {
    std::int64_t intervalNs;
    std::int64_t due;
    std::uint64_t version;
  };
  struct Due {
    std::int64_t due;
    std::uint32_t id;  // ties go in the order the timers were set
    std::uint64_t version;
    bool operator>(const Due& o) const { return due != o.due ? due > o.due : id > o.id; }
  };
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
  void EndRun();
  template <typename F>
  auto RunModal(QWidget* widget, F&& exec);
  SettingsForm* Form(WindowId window);
  void LogOff();
  void ReportCounts();

  // The toolkit keeps a reference to its argument count.
  int qtArgc_ = 1;
  char* qtArgv_[2];
  std::unique_ptr<QApplication> app_;
  std::string commandLine_;
  platform::EventSink* sink_ = nullptr;
  xcb_connection_t* connection_ = nullptr;
  QAbstractEventDispatcher* dispatcher_ = nullptr;
  xcb_window_t root_ = 0;
  std::unique_ptr<FlyWindows> flies_;
  std::unordered_map<std::uint32_t, Window> windows_;
  std::uint32_t nextWindow_ = 1;
  xcb_window_t published_ = 0;
  std::unordered_map<xcb_window_t, std::uint32_t> formByNative_;
  xcb_atom_t messageAtom_ = 0;
  std::unique_ptr<QSystemTrayIcon> tray_;
  UserRegistry registry_;
  std::unique_ptr<SignalWatch> signals_;
  QTimer* wheel_ = nullptr;
  std::int64_t armedFor_ = 0;  // the due time the wheel's next firing serves, while it is active
  bool firing_ = false;        // in a pass of the wheel, which arms it again at its end
  std::unordered_map<std::uint32_t, TimerSlot> timers_;
  // The last killed timer's entry, for the next one set: a fly sets its
  // timer afresh at the end of every run and on every grooming frame.
  decltype(timers_)::node_type spareTimer_;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> dueTimers_;
  // While the program loops over ProcessMessage: when the first call began.
  std::optional<std::int64_t> runStart_;
  std::uint32_t nextTimer_ = 1;
  std::uint64_t timerEvents_ = 0;  // delivered to the program since the start
  std::exception_ptr pending_;
  std::vector<QPointer<QWidget>> modals_;
  std::string lastError_;
  bool endingSession_ = false;
};

Desktop::Desktop(char* program, std::string commandLine)
    : qtArgv_{program, nullptr},
      // The toolkit sees the program's name only: the command line is the
      // program's own, and none of it is an option for the toolkit.
      app_(std::make_unique<QApplication>(qtArgc_, qtArgv_)),
      commandLine_(std::move(commandLine)),
      registry_(ConfigHome()) {
  app_->setApplicationName(QStringLiteral("buzzmote"));
  app_->setApplicationDisplayName(QStringLiteral("Buzzmote"));
  connection_ = app_->nativeInterface<QNativeInterface::QX11Application>()->connection();
  dispatcher_ = QThread::currentThread()->eventDispatcher();
  {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; it.rem && i < ScreenNumber(); ++i)
      xcb_screen_next(&it);
    if (it.rem) root_ = it.data->root;
  }
  messageAtom_ = InternAtom(connection_, kMessageAtom);

  flies_ = std::make_unique<FlyWindows>(
      connection_, ScreenNumber(),
      FlyWindows::Input{[this](WindowId w) { Deliver([&] { sink_->OnMouseMove(w); }); },
                        [this](WindowId w) { Deliver([&] { sink_->OnDoubleClick(w); }); }});
  app_->installNativeEventFilter(flies_.get());
  app_->installNativeEventFilter(this);

  // One flush per pass of the loop, after all the timers that fell due have
  // moved their flies: the requests go out together and none waits for a reply.
  connect(dispatcher_, &QAbstractEventDispatcher::aboutToBlock, this, [this] { AfterEvents(); });

  app_->setQuitOnLastWindowClosed(false);
  connect(app_.get(), &QGuiApplication::commitDataRequest, this, [this](QSessionManager& sm) {
    bool agreed = true;
    Deliver([&] { agreed = sink_->OnQueryEndSession(); });
    if (!agreed) {
      sm.cancel();
      Deliver([&] { sink_->OnEndSession(false); });
      return;
    }
    Deliver([&] { sink_->OnEndSession(true); });
  });
  signals_ = std::make_unique<SignalWatch>([this](int signo) {
    if (signo == SIGUSR1) {
      ReportCounts();
    } else {
      LogOff();
    }
  });
  wheel_ = new QTimer(this);
  wheel_->setSingleShot(true);
  wheel_->setTimerType(Qt::PreciseTimer);
  connect(wheel_, &QTimer::timeout, this, [this] { OnWheel(); });
}

Desktop::~Desktop() {
  signals_.reset();
  tray_.reset();
  if (published_) WithdrawMainWindow(connection_, root_, published_);
  windows_.clear();
  app_->removeNativeEventFilter(this);
  app_->removeNativeEventFilter(flies_.get());
  flies_.reset();
}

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

void Desktop::RethrowPending() {
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
}

void Desktop::AfterEvents() {
  if (flies_->RestackWanted()) {
    flies_->RestackTopmost();
    // An open popup menu stays above the flies that were just raised.
    if (QWidget* popup = QApplication::activePopupWidget()) {
      const std::uint32_t above = XCB_STACK_MODE_ABOVE;
      xcb_configure_window(connection_, static_cast<xcb_window_t>(popup->winId()),
                           XCB_CONFIG_WINDOW_STACK_MODE, &above);
    }
  }
  flies_->Flush();
}

void Desktop::HandleMessage() {
  if (runStart_) EndRun();
  RethrowPending();
  dispatcher_->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // Outside any exec() the toolkit frees what it scheduled for deletion only
  // when asked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  AfterEvents();
  RethrowPending();
}

bool Desktop::ProcessMessage() {
  // The program calls this in a loop until it returns false. The loop gets
  // the timers that were due when it began, and none that fell due since:
  // when a pass over the due timers outlasts their interval, every pass
  // would find them due again, and the loop would never end.
  const bool first = !runStart_;
  if (first) runStart_ = Now();
  bool any = false;
  try {
    RethrowPending();
    // The wheel rests during the loop; the loop delivers the timers itself.
    if (first) ArmTimers();
    any = dispatcher_->processEvents(QEventLoop::AllEvents);
    any = FireTimers(*runStart_) || any;
    AfterEvents();
    RethrowPending();
  } catch (...) {
    EndRun();
    throw;
  }
  if (!any) EndRun();
  return any;
}

void Desktop::EndRun() {
  runStart_.reset();
  ArmTimers();
}

void Desktop::PostQuitMessage(int exitCode) {
  // Behind everything already waiting, as the quit message is taken last.
  QCoreApplication::postEvent(this, new QuitMessage(exitCode), Qt::LowEventPriority);
}

void Desktop::PostMessage(WindowId window, unsigned msg) {
  QCoreApplication::postEvent(this, new PostedMessage(window, msg));
}

void Desktop::customEvent(QEvent* event) {
  if (event->type() == kPostedMessage) {
    auto* m = static_cast<PostedMessage*>(event);
    const WindowId window = m->window;
    const unsigned msg = m->message;
    if (windows_.count(window.value) || flies_->Has(window))
      Deliver([&] { sink_->OnMessage(window, msg); });
  } else if (event->type() == kQuitMessage) {
    const int code = static_cast<QuitMessage*>(event)->exitCode;
    Deliver([&] { sink_->OnQuit(code); });
  }
}

bool Desktop::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(event);
  if (cm->type != messageAtom_ || cm->format != 32) return false;
  auto it = formByNative_.find(cm->window);
  if (it == formByNative_.end()) return true;
  // Another client may ask for a close and nothing else: the menu's commands
  // (add flies, open a page, exit) come only from the program's own menu.
  const unsigned msg = cm->data.data32[0];
  if (msg != kCloseRequestMessage) return true;
  const WindowId window{it->second};
  Deliver([&] { sink_->OnMessage(window, msg); });
  return true;
}

void Desktop::LogOff() {
  // What the desktops the program was made for do at log-off: ask, then
  // tell that the session ends (or, when someone refused, that it goes on).
  if (endingSession_) return;
  endingSession_ = true;
  bool agreed = true;
  Deliver([&] { agreed = sink_->OnQueryEndSession(); });
  Deliver([&] { sink_->OnEndSession(agreed); });
  endingSession_ = false;
}

void Desktop::ReportCounts() {
  // For measuring from outside: a benchmark divides its CPU figures by the
  // ticks the flies really had, not by what it could see of them.
  std::fprintf(stderr, "buzzmote: %llu timer events delivered\n",
               static_cast<unsigned long long>(timerEvents_));
}

// --- Windows ------------------------------------------------------------------

SettingsForm* Desktop::Form(WindowId window) {
  auto it = windows_.find(window.value);
  return it == windows_.end() ? nullptr : it->second.form.get();
}

WindowId Desktop::CreateWindow(platform::WindowKind kind, const platform::FormLayout* layout) {
  const WindowId id{nextWindow_++};
  switch (kind) {
    case platform::WindowKind::Fly:
      flies_->Create(id);
      return id;
    case platform::WindowKind::Application:
      windows_[id.value] = Window{kind, nullptr};
      return id;
    case platform::WindowKind::MainForm: {
      SettingsForm::Events events;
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
      auto form = std::make_unique<SettingsForm>(
          layout, [](std::string_view name) { return resources::Find(name); }, std::move(events));
      // The window must exist on the server while hidden: other programs
      // send it messages.
      const auto native = static_cast<xcb_window_t>(form->winId());
      formByNative_[native] = id.value;
      if (!published_) {
        PublishMainWindow(connection_, root_, native);
        published_ = native;
      }
      windows_[id.value] = Window{kind, std::move(form)};
      return id;
    }
  }
  return {};
}

void Desktop::DestroyWindow(WindowId window) {
  if (flies_->Has(window)) {
    flies_->Destroy(window);
    return;
  }
  auto it = windows_.find(window.value);
  if (it == windows_.end()) return;
  if (it->second.form) {
    const auto native = static_cast<xcb_window_t>(it->second.form->winId());
    formByNative_.erase(native);
    if (native == published_) {
      WithdrawMainWindow(connection_, root_, native);
      published_ = 0;
    }
  }
  windows_.erase(it);
}

void Desktop::SetWindowText(WindowId window, std::string_view text) {
  if (flies_->Has(window)) return flies_->SetText(window, text);
  if (SettingsForm* form = Form(window)) form->setWindowTitle(Text(text));
}

void Desktop::ShowWindow(WindowId window, bool visible) {
  if (flies_->Has(window)) return flies_->Show(window, visible);
  auto it = windows_.find(window.value);
  if (it == windows_.end() || !it->second.form) return;
  SettingsForm& form = *it->second.form;
  if (visible) {
    form.show();
  } else {
    form.hide();
  }
  RethrowPending();
}

void Desktop::SetWindowPos(WindowId window, platform::Point topLeft) {
  if (flies_->Has(window)) return flies_->Move(window, topLeft);
  if (SettingsForm* form = Form(window)) {
    const qreal dpr = Dpr();
    form->move(qRound(topLeft.x / dpr), qRound(topLeft.y / dpr));
  }
}

void Desktop::SetWindowSize(WindowId window, platform::Size size) {
  if (flies_->Has(window)) return flies_->Resize(window, size);
  if (SettingsForm* form = Form(window)) {
    const qreal dpr = Dpr();
    form->setFixedSize(qRound(size.width / dpr), qRound(size.height / dpr));
  }
}

void Desktop::SetTopmost(WindowId window, bool topmost) {
  if (flies_->Has(window)) return flies_->SetTopmost(window, topmost);
  if (SettingsForm* form = Form(window)) {
    const bool wasVisible = form->isVisible();
    form->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (wasVisible) form->show();
  }
}

void Desktop::SetForegroundWindow(WindowId window) {
  if (flies_->Has(window)) return flies_->Raise(window);
  SettingsForm* form = Form(window);
  if (!form || !form->isVisible()) return;
  form->raise();
  form->activateWindow();
  RethrowPending();
}

void Desktop::SetFocus(WindowId window) {
  SettingsForm* form = Form(window);
  if (!form || !form->isVisible()) return;
  form->activateWindow();
  RethrowPending();
}

// --- Layered content ----------------------------------------------------------

bool Desktop::SetLayeredStyle(WindowId window) {
  if (flies_->Has(window)) return true;
  lastError_ = "Invalid window handle";
  return false;
}

bool Desktop::UpdateLayeredWindow(WindowId window, platform::Point topLeft,
                                  const platform::LayeredImage& image, std::uint8_t constantAlpha) {
  if (flies_->Update(window, topLeft, image, constantAlpha)) return true;
  lastError_ = flies_->Has(window) ? "The parameter is incorrect" : "Invalid window handle";
  return false;
}

// --- Timers -------------------------------------------------------------------

platform::TimerId Desktop::SetTimer(unsigned intervalMs) {
  const std::uint32_t id = nextTimer_++;
  const std::int64_t interval = std::max<std::int64_t>(1, intervalMs) * 1'000'000;
  const std::int64_t due = OnGrid(Now() + interval);
  if (spareTimer_) {
    spareTimer_.key() = id;
    spareTimer_.mapped() = TimerSlot{interval, due, 0};
    timers_.insert(std::move(spareTimer_));
  } else {
    timers_[id] = TimerSlot{interval, due, 0};
  }
  dueTimers_.push(Due{due, id, 0});
  // A wheel that comes no later than this timer sees it when it comes.
  if (!firing_ && (!wheel_->isActive() || due < armedFor_)) ArmTimers();
  return platform::TimerId{id};
}

void Desktop::KillTimer(platform::TimerId timer) {
  // What is queued for it is passed over when it comes up.
  if (auto node = timers_.extract(timer.value)) spareTimer_ = std::move(node);
}

void Desktop::ArmTimers(std::optional<std::int64_t> served) {
  while (!dueTimers_.empty()) {
    const Due& next = dueTimers_.top();
    auto it = timers_.find(next.id);
    if (it != timers_.end() && it->second.version == next.version) break;
    dueTimers_.pop();
  }
  if (runStart_ || dueTimers_.empty()) {
    wheel_->stop();
    return;
  }
  const std::int64_t next = dueTimers_.top().due;
  if (wheel_->isActive() && armedFor_ == next) return;
  armedFor_ = next;
  // While timers fall due on every step of the grid, as those of many flies
  // do, the wheel turns by itself: restarting it on every pass would cost
  // more than the pass.
  if (served && next == *served + kTimerGridNs) {
    wheel_->setSingleShot(false);
    wheel_->start(static_cast<int>(kTimerGridNs / 1'000'000));
    return;
  }
  const std::int64_t wait = next - Now();
  wheel_->setSingleShot(true);
  wheel_->start(static_cast<int>(std::max<std::int64_t>(0, (wait + 999'999) / 1'000'000)));
}

void Desktop::OnWheel() {
  const std::int64_t served = armedFor_;
  if (!wheel_->isSingleShot()) armedFor_ += kTimerGridNs;
  const bool outer = std::exchange(firing_, true);
  FireTimers(Now());
  firing_ = outer;
  ArmTimers(served);
}

bool Desktop::FireTimers(std::int64_t upTo) {
  const std::int64_t now = Now();
  bool delivered = false;
  // Taken one at a time, so that a modal loop which a handler opens finds
  // the others still queued. Whatever is queued from here on falls due
  // after `now`, so the pass ends.
  while (!pending_ && !dueTimers_.empty() && dueTimers_.top().due <= upTo) {
    const Due d = dueTimers_.top();
    dueTimers_.pop();
    auto it = timers_.find(d.id);
    if (it == timers_.end() || it->second.version != d.version) continue;
    TimerSlot& t = it->second;
    // The next one interval after this one was due; a loop that fell behind
    // gets one event, not a burst of the ones it missed.
    t.due += t.intervalNs;
    if (t.due <= now) t.due = OnGrid(now + t.intervalNs);
    dueTimers_.push(Due{t.due, d.id, ++t.version});
    const platform::TimerId id{d.id};
    ++timerEvents_;
    delivered = true;
    Deliver([&] { sink_->OnTimer(id); });
  }
  return delivered;
}

template <typename F>
auto Desktop::RunModal(QWidget* widget, F&& exec) {
  modals_.emplace_back(widget);
  // A modal loop waits for the user, not for the program's loop over
  // ProcessMessage, and the wheel may have fired for the very handler that
  // opened it: the timers go on as usual while it is open.
  const std::optional<std::int64_t> run = std::exchange(runStart_, std::nullopt);
  const bool firing = std::exchange(firing_, false);
  // Qt does not fire a timer again while its event is being handled: the
  // wheel starts afresh.
  wheel_->stop();
  ArmTimers();
  auto result = exec();
  runStart_ = run;
  firing_ = firing;
  ArmTimers();
  modals_.pop_back();
  return result;
}

// --- Cursor, screen and work area ---------------------------------------------

platform::Point Desktop::CursorPos() {
  const QPoint p = QCursor::pos();
  const qreal dpr = Dpr();
  return {qRound(p.x() * dpr), qRound(p.y() * dpr)};
}

platform::Size Desktop::ScreenSize() {
  return NativeSize(QGuiApplication::primaryScreen()->geometry().size());
}

platform::Size Desktop::WorkAreaSize() {
  return NativeSize(QGuiApplication::primaryScreen()->availableGeometry().size());
}

// --- Message boxes ------------------------------------------------------------

void Desktop::MessageBox(std::string_view caption, std::string_view text,
                         platform::MessageIcon icon) {
  QMessageBox box(icon == platform::MessageIcon::None ? QMessageBox::NoIcon : QMessageBox::Critical,
                  Text(caption), Text(text), QMessageBox::Ok);
  // The box's own loop goes on delivering the flies' timers.
  RunModal(&box, [&] { return box.exec(); });
  RethrowPending();
}

// --- Tray icon and popup menu -------------------------------------------------

bool Desktop::NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) {
  switch (action) {
    case platform::TrayAction::Add: {
      if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
      QPixmap icon;
      const auto bytes =
          resources::Find(data.icon == platform::IconId::MainForm ? "FORMICON" : "MAINICON");
      icon.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
      tray_ = std::make_unique<QSystemTrayIcon>(QIcon(icon));
      tray_->setToolTip(Text(data.tip));
      const WindowId window = data.window;
      // No context menu of the toolkit's own: a right click goes to the
      // program, which opens its menu itself.
      connect(tray_.get(), &QSystemTrayIcon::activated, this,
              [this, window](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                  case QSystemTrayIcon::Trigger:
                    Deliver([&] { sink_->OnTrayNotify(window, platform::kTrayLButtonDown); });
                    Deliver([&] { sink_->OnTrayNotify(window, platform::kTrayLButtonUp); });
                    break;
                  case QSystemTrayIcon::DoubleClick:
                    Deliver([&] { sink_->OnTrayNotify(window, platform::kTrayLButtonDblClk); });
                    break;
                  case QSystemTrayIcon::Context:
                    Deliver([&] { sink_->OnTrayNotify(window, platform::kTrayRButtonUp); });
                    break;
                  default:
                    break;
                }
              });
      tray_->show();
      return true;
    }
    case platform::TrayAction::Delete:
      if (!tray_) return false;
      tray_->hide();
      tray_.reset();
      return true;
    case platform::TrayAction::Modify:
      if (!tray_) return false;
      tray_->setToolTip(Text(data.tip));
      return true;
  }
  return false;
}

int Desktop::TrackPopupMenu(WindowId, std::span<const platform::MenuItem> items,
                            platform::Point at) {
  QMenu menu;
  std::vector<QAction*> actions;
  for (const platform::MenuItem& item : items) {
    QAction* action = item.separator ? menu.addSeparator() : menu.addAction(Text(item.caption));
    action->setObjectName(Text(item.name));
    action->setVisible(item.visible);
    if (item.isDefault) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
    }
    actions.push_back(action);
  }
  const qreal dpr = Dpr();
  QAction* chosen =
      RunModal(&menu, [&] { return menu.exec(QPoint(qRound(at.x / dpr), qRound(at.y / dpr))); });
  RethrowPending();
  for (std::size_t i = 0; i < actions.size(); ++i)
    if (actions[i] == chosen) return static_cast<int>(i);
  return -1;
}

// --- The settings window's controls -------------------------------------------

void Desktop::SetControlChecked(WindowId form, int control, bool checked) {
  if (SettingsForm* f = Form(form)) f->SetChecked(control, checked);
}

void Desktop::SetControlText(WindowId form, int control, std::string_view text) {
  if (SettingsForm* f = Form(form)) f->SetText(control, text);
}

void Desktop::SetControlTop(WindowId form, int control, int top) {
  if (SettingsForm* f = Form(form)) f->SetTop(control, top);
}

void Desktop::FocusControl(WindowId form, int control) {
  if (SettingsForm* f = Form(form)) f->Focus(control);
  RethrowPending();
}

char32_t Desktop::DecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.isEmpty() ? U'.' : point.toUcs4().value(0, U'.');
}

// --- Registry and shell -------------------------------------------------------

bool Desktop::RegSetValue(platform::RegKey key, std::string_view name,
                          const platform::RegValue& value) {
  if (registry_.Set(key, name, value)) return true;
  std::fprintf(stderr, "buzzmote: %s\n", registry_.LastError().c_str());
  return false;
}

void Desktop::OpenUrl(std::string_view url) {
  // Started directly, no shell in between, with the address as one argument;
  // an address that xdg-open would take for an option is not passed on.
  if (url.empty() || url.front() == '-') return;
  QProcess::startDetached(QStringLiteral("xdg-open"), {Text(url)});
}

}  // namespace

std::unique_ptr<platform::Platform> OpenDesktop(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    std::fprintf(stderr,
                 "buzzmote: no X display: DISPLAY is not set. The flies need an X11 desktop "
                 "(buzzmote-sim runs them on a simulated one).\n");
    return nullptr;
  }
  // Asked first, so that an unreachable display is a plain message and not
  // the toolkit's abort.
  xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
  const bool reachable = !xcb_connection_has_error(probe);
  xcb_disconnect(probe);
  if (!reachable) {
    std::fprintf(stderr, "buzzmote: cannot open the X display \"%s\"\n", display);
    return nullptr;
  }
  // The flies are X windows: on a Wayland session the program runs through
  // Xwayland like any X client.
  qputenv("QT_QPA_PLATFORM", "xcb");
  std::vector<std::string> args(argv, argv + argc);
  return std::make_unique<Desktop>(argv[0], CommandLineFromArgs(args));
}

}  // namespace buzzmote::x11
