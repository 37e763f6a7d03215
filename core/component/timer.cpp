#include "core/component/timer.h"

#include "core/component/application.h"
#include "core/component/error.h"

namespace buzzmote {

Timer::Timer(Application& app, Component* owner) : Component(owner), app_(app) {
  slot_ = app_.AddTimer(*this);
}

Timer::~Timer() {
  if (id_) app_.ReleaseTimer(id_);
  app_.RemoveTimer(slot_);
}

void Timer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void Timer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

void Timer::SetOnTimer(std::function<void()> handler) {
  onTimer_ = std::move(handler);
  Update();
}

void Timer::SetRestsUnseen(bool rests) {
  if (rests == restsUnseen_) return;
  restsUnseen_ = rests;
  Update();
}

void Timer::Fire() {
  // The handler may destroy this timer (clearing all flies from inside a
  // message box, say), so it runs from a copy.
  if (auto handler = onTimer_) handler();
}

void Timer::Update() {
  if (id_) {
    app_.ReleaseTimer(id_);
    id_ = {};
  }
  if (interval_ != 0 && enabled_ && onTimer_ && !(restsUnseen_ && !app_.Seen())) {
    id_ = app_.AcquireTimer(slot_, interval_);
    if (!id_) throw Error("Not enough timers available", kOutOfResources);
  }
}

}  // namespace buzzmote
