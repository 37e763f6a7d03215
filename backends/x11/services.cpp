// What the desktop provides beside windows and the loop: log-off, cursor,
// screen and work area, the settings window's controls, the registry and the
// shell.
#include <QCursor>
#include <QLocale>
#include <QProcess>
#include <QSocketNotifier>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "backends/x11/desktop.h"
#include "backends/x11/heads.h"
#include "backends/x11/message.h"
#include "backends/x11/wayland_outputs.h"

namespace buzzmote::x11 {
namespace {

platform::Size NativeSize(QSize logical) {
  const qreal dpr = Dpr();
  return {qRound(logical.width() * dpr), qRound(logical.height() * dpr)};
}

}  // namespace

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

void Desktop::ReportFailure(std::string_view text) {
  std::fprintf(stderr, "buzzmote: %.*s\n", static_cast<int>(text.size()), text.data());
}

void Desktop::ReportCounts() {
  // For measuring from outside: a benchmark divides its CPU figures by the
  // ticks the flies really had, not by what it could see of them.
  std::fprintf(stderr, "buzzmote: %llu timer events delivered\nbuzzmote: %llu late timer events\n",
               static_cast<unsigned long long>(timerEvents_),
               static_cast<unsigned long long>(lateTimerEvents_));
}

// --- One copy per session -----------------------------------------------------

namespace {

// How long a later start waits for the running copy's answer, and, once it
// has said that it is ending, for it to go.
constexpr auto kAnswerWait = std::chrono::seconds(5);
constexpr auto kEndingWait = std::chrono::seconds(10);

platform::SessionClaim NoAnswer(const char* why) {
  std::fprintf(stderr, "buzzmote: %s; this start's request was not handed over\n", why);
  return platform::SessionClaim::NoAnswer;
}

}  // namespace

bool Desktop::TakeSessionRequest(const platform::SessionRequest& request) {
  // A program that is ending (or leaving on an error) acts on nothing more:
  // the later start is told, and waits to run itself.
  if (!sink_ || pending_ || !sink_->TakesSessionRequests()) return false;
  Deliver([&] { sink_->OnSessionRequest(request); });
  return true;
}

platform::SessionClaim Desktop::ClaimLocalSession(const platform::SessionRequest& request) {
  // No X display to hold a selection on: the runtime folder's lock and socket.
  if (local_) return platform::SessionClaim::Claimed;
  std::string error;
  const std::optional<std::string> folder = LocalFolder(&error);
  if (!folder) {
    // Without the folder nobody can reach this copy, and it can reach
    // nobody: it runs, as a program does where there is no session to share.
    std::fprintf(stderr, "buzzmote: one copy per session cannot be kept: %s\n", error.c_str());
    return platform::SessionClaim::Claimed;
  }
  const std::string name = LocalName(std::getenv("WAYLAND_DISPLAY"));
  const LocalMessage message{LocalMessage::Kind::Session,
                             static_cast<std::uint32_t>(request.command), request.count};
  auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  for (;;) {
    std::unique_ptr<LocalEndpoint> endpoint = LocalEndpoint::Claim(*folder, name, &error);
    if (endpoint) {
      local_ = std::make_unique<LocalServer>(
          std::move(endpoint), [this](const LocalMessage& m) { return TakeLocalMessage(m); });
      return platform::SessionClaim::Claimed;
    }
    if (!error.empty()) {
      std::fprintf(stderr, "buzzmote: one copy per session cannot be kept: %s\n", error.c_str());
      return platform::SessionClaim::Claimed;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    switch (SendLocalMessage(*folder, name, message, left)) {
      case LocalSend::Taken:
      case LocalSend::Dropped:
        return platform::SessionClaim::HandedOver;
      case LocalSend::NoAnswer:
        // It may still act on what it was sent: never sent twice.
        return NoAnswer("the running copy did not answer");
      case LocalSend::Ending:
        // Asked again now and then: whoever holds the lock next may be a
        // copy that takes it.
        deadline = std::max(deadline, std::chrono::steady_clock::now() + kEndingWait);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        break;
      case LocalSend::NoCopy:  // on its way to listening, or gone
      case LocalSend::HungUp:  // gone on its way out
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return NoAnswer("the running copy neither answered nor ended in time");
}

platform::SessionClaim Desktop::ClaimSession(const platform::SessionRequest& request) {
  if (!connection_) return ClaimLocalSession(request);
  if (!sessionWindow_) {
    sessionWindow_ = xcb_generate_id(connection_);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, sessionWindow_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
  }
  // The holder may end between finding it and asking it, or be ending when
  // asked: the selection is free once it has gone, and the next round claims it.
  auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
  xcb_window_t ending = 0;  // the holder that said it is ending
  do {
    const xcb_window_t holder = x11::ClaimSession(connection_, sessionWindow_);
    if (!holder) return platform::SessionClaim::Claimed;
    if (holder == ending) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    switch (AskSession(std::getenv("DISPLAY"), holder, request, deadline)) {
      case AskedSession::Taken:
        xcb_destroy_window(connection_, std::exchange(sessionWindow_, 0));
        xcb_flush(connection_);
        return platform::SessionClaim::HandedOver;
      case AskedSession::NoAnswer:
        return NoAnswer("the running copy did not answer");
      case AskedSession::Ending:
        ending = holder;
        deadline = std::max(deadline, std::chrono::steady_clock::now() + kEndingWait);
        break;
      case AskedSession::Gone:
        break;
    }
  } while (std::chrono::steady_clock::now() < deadline);
  return NoAnswer("the running copy neither answered nor ended in time");
}

LocalAnswer Desktop::TakeLocalMessage(const LocalMessage& message) {
  if (message.kind == LocalMessage::Kind::Session) {
    const platform::SessionRequest request{static_cast<platform::SessionCommand>(message.value),
                                           message.count};
    return TakeSessionRequest(request) ? LocalAnswer::Taken : LocalAnswer::Ending;
  }
  // A close while the program ends is that same close.
  if (mainForm_) {
    const WindowId window = mainForm_;
    Deliver([&] { sink_->OnMessage(window, message.value); });
  }
  return LocalAnswer::Taken;
}

// --- Cursor, screen and work area ---------------------------------------------

platform::Point Desktop::CursorPos() {
  if (panelClick_) return *panelClick_;
  const QPoint p = QCursor::pos();
  const qreal dpr = Dpr();
  return {qRound(p.x() * dpr), qRound(p.y() * dpr)};
}

platform::Size Desktop::ScreenSize() {
  if (wflies_) {
    const platform::Rect r = Monitors().front().bounds;
    return {r.width, r.height};
  }
  if (!screenSize_) screenSize_ = NativeSize(QGuiApplication::primaryScreen()->geometry().size());
  return *screenSize_;
}

platform::Size Desktop::WorkAreaSize() {
  if (wflies_) {
    const platform::Rect r = Monitors().front().workArea;
    return {r.width, r.height};
  }
  if (!workArea_)
    workArea_ = NativeSize(QGuiApplication::primaryScreen()->availableGeometry().size());
  return *workArea_;
}

namespace {

// Qt keeps a screen's corner in the desktop's own pixels and gives its size
// in its own, device-independent ones; the monitor is the desktop's.
platform::MonitorInfo ScreenMonitor(const QScreen& screen) {
  const qreal dpr = screen.devicePixelRatio();
  const QRect g = screen.geometry();
  const QRect a = screen.availableGeometry();
  platform::MonitorInfo m;
  m.bounds = {g.x(), g.y(), qRound(g.width() * dpr), qRound(g.height() * dpr)};
  m.workArea = {g.x() + qRound((a.x() - g.x()) * dpr), g.y() + qRound((a.y() - g.y()) * dpr),
                qRound(a.width() * dpr), qRound(a.height() * dpr)};
  // Whether Qt scales (Xft.dpi, QT_SCREEN_SCALE_FACTORS) or leaves the
  // scale to the program (QT_ENABLE_HIGHDPI_SCALING=0), the product is
  // the desktop's own dots per inch.
  m.scale = dpr * screen.logicalDotsPerInch() / 96.0;
  return m;
}

}  // namespace

const std::vector<platform::MonitorInfo>& Desktop::Monitors() {
  if (!monitors_.empty()) return monitors_;
  // The flies' own connection knows the outputs they are placed on; where
  // the shell is on Xwayland, its window manager may know the panels better.
  if (wflies_) {
    monitors_ = wflies_->Monitors();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
      for (platform::MonitorInfo& m : monitors_)
        for (QScreen* screen : QGuiApplication::screens()) {
          const platform::MonitorInfo x = ScreenMonitor(*screen);
          m.workArea = NarrowedWorkArea(m, x.bounds, x.workArea);
        }
    }
  }
  if (!monitors_.empty()) return monitors_;
  QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary && screens.removeOne(primary)) screens.prepend(primary);
  for (QScreen* screen : screens)
    monitors_.push_back(ScreenMonitor(*screen));
  // Without RandR 1.2 the toolkit makes one screen of the whole root, gaps
  // between heads included: the server's heads are the monitors then.
  if (connection_ && monitors_.size() == 1) {
    const std::vector<platform::Rect> heads = XineramaHeads(connection_);
    if (heads.size() > 1) {
      const platform::Rect workArea =
          NetWorkArea(connection_, root_).value_or(monitors_.front().workArea);
      monitors_ = HeadMonitors(heads, workArea, monitors_.front().scale);
    }
  }
  if (monitors_.empty()) {
    const platform::Size s = ScreenSize(), w = WorkAreaSize();
    monitors_.push_back({{0, 0, s.width, s.height}, {0, 0, w.width, w.height}, 1.0});
  }
  return monitors_;
}

int Desktop::MonitorCount() {
  return static_cast<int>(Monitors().size());
}

platform::MonitorInfo Desktop::Monitor(int index) {
  const auto& monitors = Monitors();
  if (index < 0 || static_cast<std::size_t>(index) >= monitors.size()) return {};
  return monitors[static_cast<std::size_t>(index)];
}

void Desktop::WatchScreens() {
  auto watch = [this](QScreen* screen) {
    MonitorsChanged();
    connect(screen, &QScreen::geometryChanged, this, &Desktop::MonitorsChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { monitors_.clear(); });
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { monitors_.clear(); });
  };
  for (QScreen* screen : QGuiApplication::screens())
    watch(screen);
  connect(app_.get(), &QGuiApplication::screenAdded, this, watch);
  connect(app_.get(), &QGuiApplication::screenRemoved, this, &Desktop::MonitorsChanged);
  connect(app_.get(), &QGuiApplication::primaryScreenChanged, this, &Desktop::MonitorsChanged);
}

void Desktop::MonitorsChanged() {
  monitors_.clear();
  if (fullScreen_) fullScreen_->Update();
}

void Desktop::PutBelowFullScreen(WindowId window, int monitor) {
  if (!fullScreen_) return;
  if (!xflies_) return;
  if (const xcb_window_t cover = fullScreen_->Covering(monitor)) xflies_->PutBelow(window, cover);
}

void Desktop::WatchScreen(QScreen* screen) {
  ForgetScreen();
  if (!screen) return;
  connect(screen, &QScreen::geometryChanged, this, &Desktop::ForgetScreen, Qt::UniqueConnection);
  connect(screen, &QScreen::availableGeometryChanged, this, &Desktop::ForgetScreen,
          Qt::UniqueConnection);
  // The scale follows the dots per inch.
  connect(screen, &QScreen::logicalDotsPerInchChanged, this, &Desktop::ForgetScreen,
          Qt::UniqueConnection);
  connect(screen, &QScreen::physicalDotsPerInchChanged, this, &Desktop::ForgetScreen,
          Qt::UniqueConnection);
}

void Desktop::ForgetScreen() {
  screenSize_.reset();
  workArea_.reset();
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
  lastError_ = registry_.LastError();
  std::fprintf(stderr, "buzzmote: %s\n", lastError_.c_str());
  return false;
}

bool Desktop::RegFlushKey(platform::RegKey key) {
  if (registry_.Flush(key)) return true;
  lastError_ = registry_.LastError();
  std::fprintf(stderr, "buzzmote: %s\n", lastError_.c_str());
  return false;
}

void Desktop::OpenUrl(std::string_view url) {
  // Started directly, no shell in between, with the address as one argument;
  // an address that xdg-open would take for an option is not passed on.
  if (url.empty() || url.front() == '-') return;
  QProcess::startDetached(QStringLiteral("xdg-open"), {Text(url)});
}

}  // namespace buzzmote::x11
