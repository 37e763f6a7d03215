// The message loop and the timers: Qt's loop, also inside message boxes and
// menus, with the flies' timers served from one wheel.
#include <QAbstractEventDispatcher>
#include <QTimerEvent>

#include <algorithm>

#include "backends/x11/desktop.h"
#include "backends/x11/message.h"

namespace buzzmote::x11 {
namespace {

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::User + 1);
const QEvent::Type kQuitMessage = static_cast<QEvent::Type>(QEvent::User + 2);

struct PostedMessage : QEvent {
  PostedMessage(WindowId w, unsigned m) : QEvent(kPostedMessage), window(w), message(m) {}
  WindowId window;
  unsigned message;
};

struct QuitMessage : QEvent {
  explicit QuitMessage(int code) : QEvent(kQuitMessage), exitCode(code) {}
  int exitCode;
};

}  // namespace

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
  // As on Windows, a box or a menu open now ends its loop: the program is
  // leaving, and nobody need answer them first.
  for (auto& modal : modals_)
    if (modal) modal->close();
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

bool Desktop::Foreign(const xcb_generic_event_t* event) {
  const bool sent = (event->response_type & 0x80) != 0;
  switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_MOTION_NOTIFY:
      // The user's input comes from the server; a copy that a client sent
      // could choose from the menu, add flies or end the program.
      return sent;
    case XCB_REPARENT_NOTIFY: {
      const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (r->parent == root_) {
        embedded_.erase(r->window);
      } else {
        embedded_.insert(r->window);
      }
      return false;
    }
    case XCB_DESTROY_NOTIFY:
      embedded_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
      return false;
    case XCB_CLIENT_MESSAGE: {
      // The embedding protocol maps a window on its holder's word: only a
      // window some other window holds (the tray icon in its tray) has one.
      // The settings window is never embedded, though a window manager's
      // frame holds it while it shows.
      const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (cm->type != xembedAtom_) return false;
      return formByNative_.contains(cm->window) || !embedded_.contains(cm->window);
    }
    default:
      return false;
  }
}

bool Desktop::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if (Foreign(event)) return true;
  if (visibility_ && visibility_->Take(event)) return true;
  if (fullScreen_ && fullScreen_->Take(event)) return true;
  if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
  const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(event);
  if (cm->type == requestAtom_ && sessionWindow_ && cm->window == sessionWindow_) {
    if (const auto received = ReadSessionRequest(*cm, requestAtom_)) {
      const bool taken = TakeSessionRequest(received->request);
      AnswerSessionRequest(connection_, received->answerTo,
                           taken ? SessionAnswer::Taken : SessionAnswer::Ending);
    }
    return true;
  }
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

// --- Timers -------------------------------------------------------------------

platform::TimerId Desktop::SetTimer(unsigned intervalMs, std::uint32_t cookie) {
  const std::uint32_t id =
      timers_.Set(std::max<std::int64_t>(1, intervalMs) * 1'000'000, Now(), cookie);
  // A wheel that comes no later than this timer's frame sees it when it comes.
  if (!firing_ && (!wheel_ || timers_.NextPass() < armedFor_)) ArmTimers();
  return platform::TimerId{id};
}

void Desktop::KillTimer(platform::TimerId timer) {
  timers_.Kill(timer.value);
}

void Desktop::ArmTimers(std::optional<std::int64_t> served) {
  const std::optional<std::int64_t> next = timers_.NextPass();
  if (runStart_ || !next) {
    StopWheel();
    return;
  }
  if (wheel_ && armedFor_ == *next) return;
  armedFor_ = *next;
  const std::int64_t frame = timers_.Frame();
  // While timers fall due in every frame, as those of running flies do, the
  // wheel turns by itself: restarting it on every pass would cost more than
  // the pass.
  if (served && *next == *served + frame) {
    StartWheel(frame, /*repeats=*/true);
    return;
  }
  StartWheel(*next - Now(), /*repeats=*/false);
}

void Desktop::StartWheel(std::int64_t waitNs, bool repeats) {
  StopWheel();
  // Never early: a wheel that came before its frame would serve nothing.
  const std::int64_t ms = std::max<std::int64_t>(0, (waitNs + 999'999) / 1'000'000);
  wheel_ = startTimer(static_cast<int>(ms), Qt::PreciseTimer);
  wheelRepeats_ = repeats;
}

void Desktop::StopWheel() {
  if (wheel_) killTimer(std::exchange(wheel_, 0));
}

void Desktop::timerEvent(QTimerEvent* event) {
  if (event->timerId() != wheel_) return QObject::timerEvent(event);
  if (!wheelRepeats_) StopWheel();
  OnWheel();
}

void Desktop::OnWheel() {
  const std::int64_t served = armedFor_;
  if (wheelRepeats_ && wheel_) armedFor_ += timers_.Frame();
  const bool outer = std::exchange(firing_, true);
  FireTimers(Now());
  firing_ = outer;
  ArmTimers(served);
}

bool Desktop::FireTimers(std::int64_t upTo) {
  // The pass serves the frames that have ended by `upTo`; a timer set again
  // in it counts from the frame it serves. Whatever is rescheduled from
  // here on falls due after that frame, so the pass ends.
  const std::int64_t limit = timers_.Floor(upTo);
  const std::optional<std::int64_t> outer = timers_.SetPass(limit);
  bool delivered = false;
  while (!pending_) {
    const std::optional<TimerQueue::Tick> tick = timers_.Take(limit);
    if (!tick) break;
    ++timerEvents_;
    lateTimerEvents_ += tick->late;
    delivered = true;
    const platform::TimerId id{tick->id};
    const std::uint32_t cookie = tick->cookie;
    Deliver([&] { sink_->OnTimer(id, cookie); });
  }
  timers_.SetPass(outer);
  return delivered;
}

}  // namespace buzzmote::x11
