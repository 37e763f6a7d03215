// A timer with the program's rules: writing an unchanged interval or enabled
// flag does nothing; a changed one restarts a full countdown.
#pragma once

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

  // Called by the application when the system timer fires.
  void Fire();

 private:
  void Update();

  Application& app_;
  unsigned interval_ = 1000;
  bool enabled_ = true;
  std::function<void()> onTimer_;
  platform::TimerId id_;
};

}  // namespace buzzmote
