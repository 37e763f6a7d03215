// The virtual clock and the message loop of the simulated desktop.
#include <algorithm>

#include "backends/sim/desktop.h"

namespace buzzmote::sim {

using platform::TraceField;

// What comes next, and when. At one moment the order is Windows' own:
// posted messages, then the quit message, then input, then timers.
Desktop::Next Desktop::Peek(std::int64_t& due) {
  // Sent from another process, so handled before anything posted, as
  // Windows handles a sent message.
  if (!requests_.empty()) {
    due = now_;
    return Next::Request;
  }
  if (!posted_.empty()) {
    due = now_;
    return Next::Posted;
  }
  if (quit_) {
    due = now_;
    return Next::Quit;
  }
  std::optional<std::int64_t> timer = timers_.NextDue();
  if (!script_.empty() && (!timer || script_.front().t <= *timer)) {
    due = std::max(script_.front().t, now_);
    return Next::Script;
  }
  if (timer) {
    due = *timer;
    return Next::Timer;
  }
  return Next::None;
}

std::optional<std::int64_t> Desktop::NextDue() {
  std::int64_t due = 0;
  if (Peek(due) == Next::None) return std::nullopt;
  return due;
}

void Desktop::AdvanceTo(std::int64_t t) {
  if (t <= now_) return;
  if (clockHook_) clockHook_(now_, t);
  now_ = t;
}

void Desktop::StopAt(std::int64_t t) {
  AdvanceTo(t);
  inert_ = true;
  throw TimeUp{now_};
}

void Desktop::Deliver(Next what) {
  switch (what) {
    case Next::None:
      return;
    case Next::Request: {
      const platform::SessionRequest request = requests_.front();
      requests_.pop_front();
      TraceRequest(request);
      if (sink_) sink_->OnSessionRequest(request);
      return;
    }
    case Next::Posted: {
      Posted m = posted_.front();
      posted_.pop_front();
      if (sink_) sink_->OnMessage(m.window, m.msg);
      return;
    }
    case Next::Quit: {
      int code = *quit_;
      quit_.reset();
      if (sink_) sink_->OnQuit(code);
      return;
    }
    case Next::Script: {
      ScriptAction a = std::move(script_.front());
      script_.pop_front();
      Perform(a);
      return;
    }
    case Next::Timer: {
      const TimerQueue::Fired fired = timers_.TakeNext();
      if (sink_) sink_->OnTimer(fired.id, fired.cookie);
      return;
    }
  }
}

void Desktop::SetEventSink(platform::EventSink* sink) {
  if (!inert_) sink_ = sink;
}

void Desktop::HandleMessage() {
  // Called again after the end, the program would wait for ever: stop it again.
  if (inert_) throw TimeUp{now_};
  std::int64_t due = 0;
  Next next = Peek(due);
  if (next == Next::None) {
    // Nothing will ever come: the program would wait until it is stopped.
    StopAt(options_.endMs == std::numeric_limits<std::int64_t>::max() ? now_ : options_.endMs);
  }
  if (due > options_.endMs) StopAt(options_.endMs);
  AdvanceTo(due);
  Deliver(next);
}

bool Desktop::ProcessMessage() {
  if (inert_) return false;
  std::int64_t due = 0;
  Next next = Peek(due);
  if (next == Next::None || due > now_) return false;
  Deliver(next);
  return true;
}

void Desktop::RunUntil(std::int64_t t) {
  if (inert_) return;
  for (;;) {
    std::int64_t due = 0;
    Next next = Peek(due);
    if (next == Next::None || due > t) break;
    if (due > options_.endMs) StopAt(options_.endMs);
    AdvanceTo(due);
    Deliver(next);
  }
  if (t > options_.endMs) StopAt(options_.endMs);
  AdvanceTo(t);
}

void Desktop::PostQuitMessage(int exitCode) {
  if (!inert_) quit_ = exitCode;
}

void Desktop::PostMessage(platform::WindowId window, unsigned msg) {
  if (!inert_) posted_.push_back({window, msg});
}

void Desktop::Schedule(std::vector<ScriptAction> actions) {
  for (ScriptAction& a : actions)
    script_.push_back(std::move(a));
  std::ranges::stable_sort(script_, {}, &ScriptAction::t);
}

platform::TimerId Desktop::SetTimer(unsigned intervalMs, std::uint32_t cookie) {
  if (inert_ || FaultOn(Fault::Timers)) return {};
  return timers_.Add(now_, intervalMs, cookie);
}

void Desktop::KillTimer(platform::TimerId timer) {
  if (!inert_) timers_.Kill(timer);
}

void Desktop::MessageBox(std::string_view caption, std::string_view text,
                         platform::MessageIcon icon) {
  if (inert_) return;
  boxes_.push_back({now_, std::string(caption), std::string(text), icon});
  if (Tracing()) {
    static constexpr std::string_view kIcons[] = {"none", "stop", "error"};
    TraceField f[] = {TraceField::Text("caption", caption), TraceField::Text("text", text),
                      TraceField::Text("icon", kIcons[static_cast<int>(icon)])};
    trace_.Write(now_, "msgbox", f);
  }

  struct Open {
    int& depth;
    explicit Open(int& d) : depth(d) { ++depth; }
    ~Open() { --depth; }
  } open(boxDepth_);

  // The box's own loop: everything else goes on while it is open, the
  // timers of the very handler that opened it included.
  std::int64_t closes = now_ + options_.msgboxMs;
  for (;;) {
    std::int64_t due = 0;
    Next next = Peek(due);
    // A quit message ends a modal loop early and stays queued for the outer one.
    if (next == Next::Quit) return;
    if (next == Next::None || due >= closes) break;
    if (due > options_.endMs) StopAt(options_.endMs);
    AdvanceTo(due);
    Deliver(next);
  }
  if (closes > options_.endMs) StopAt(options_.endMs);
  AdvanceTo(closes);
}

}  // namespace buzzmote::sim

namespace buzzmote::sim {

void Desktop::ReportFailure(std::string_view text) {
  if (inert_) return;
  failures_.emplace_back(text);
  if (Tracing()) {
    TraceField f[] = {TraceField::Text("text", text)};
    trace_.Write(now_, "failure", f);
  }
}

}  // namespace buzzmote::sim
