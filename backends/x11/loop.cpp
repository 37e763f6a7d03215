// The message loop and the timers: Qt's loop, also inside message boxes and
// menus, with the flies' timers served from one wheel.
#include <QAbstractEventDispatcher>

#include <algorithm>

#include "backends/x11/desktop.h"

namespace buzzmote::x11 {
namespace {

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
  const WindowId window{it->second};
  const unsigned msg = cm->data.data32[0];
  Deliver([&] { sink_->OnMessage(window, msg); });
  return true;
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

}  // namespace buzzmote::x11
