// What the desktop provides beside windows and the loop: log-off, cursor,
// screen and work area, the settings window's controls, the registry and the
// shell.
#include <QCursor>
#include <QLocale>
#include <QProcess>

#include <cstdio>

#include "backends/x11/desktop.h"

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
