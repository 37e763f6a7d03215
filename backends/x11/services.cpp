// What the desktop provides beside windows and the loop: log-off, cursor,
// screen and work area, the settings window's controls, the registry and the
// shell.
#include <QCursor>
#include <QLocale>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "backends/x11/desktop.h"
#include "backends/x11/message.h"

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

platform::SessionClaim Desktop::ClaimSession(const platform::SessionRequest& request) {
  if (!sessionWindow_) {
    sessionWindow_ = xcb_generate_id(connection_);
    const std::uint32_t overrideRedirect = 1;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, sessionWindow_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);
  }
  // The holder may end between finding it and sending to it: the selection
  // is then free, and the next round claims it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    const xcb_window_t holder = x11::ClaimSession(connection_, sessionWindow_);
    if (!holder) return platform::SessionClaim::Claimed;
    if (SendSessionRequest(connection_, holder, request)) {
      xcb_destroy_window(connection_, std::exchange(sessionWindow_, 0));
      xcb_flush(connection_);
      return platform::SessionClaim::HandedOver;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < deadline);
  return platform::SessionClaim::NoAnswer;
}

// --- Cursor, screen and work area ---------------------------------------------

platform::Point Desktop::CursorPos() {
  const QPoint p = QCursor::pos();
  const qreal dpr = Dpr();
  return {qRound(p.x() * dpr), qRound(p.y() * dpr)};
}

platform::Size Desktop::ScreenSize() {
  if (!screenSize_) screenSize_ = NativeSize(QGuiApplication::primaryScreen()->geometry().size());
  return *screenSize_;
}

platform::Size Desktop::WorkAreaSize() {
  if (!workArea_)
    workArea_ = NativeSize(QGuiApplication::primaryScreen()->availableGeometry().size());
  return *workArea_;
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
