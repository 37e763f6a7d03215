// A timer with the program's rules: writing an unchanged interval or enabled
// flag does nothing; a changed one restarts a full countdown.
#pragma once

#include <cstdint>
#include <functional>

#include "core/component/component.h"
#include "platform/platform.h"

namespace buzzmote {

class Application;

class Timer : public Component {
 public:
  // Created enabled with 1000 ms; it runs once it also has a handler.
  Timer(Application& app, Component* owner);
  ~Timer() override;

  unsigned Interval() const { return interval_; }
  bool Enabled() const { return enabled_; }
  void SetInterval(unsigned ms);
  // Throws "Not enough timers available" when the system has none left.
  void SetEnabled(bool enabled);
  void SetOnTimer(std::function<void()> handler);
  // A timer that rests while nobody can see the desktop, as if disabled,
  // and starts a full countdown when the desktop is seen again.
  void SetRestsUnseen(bool rests);
  bool RestsUnseen() const { return restsUnseen_; }

  // Called by the application when the system timer fires.
  void Fire();
  // The system timer, while one runs for this timer.
  platform::TimerId Id() const { return id_; }
  // Called by the application when the desktop's visibility changes.
  void Update();

 private:
  Application& app_;
  unsigned interval_ = 1000;
  bool enabled_ = true;
  bool restsUnseen_ = false;
  std::function<void()> onTimer_;
  platform::TimerId id_;
  std::uint32_t slot_ = 0;  // the application's cookie for this timer
};

}  // namespace buzzmote
