// SIGTERM and SIGHUP, which is how a Linux session without a session
// manager says it is ending, and SIGUSR1, which asks for the desktop's
// counts, brought into the event loop through a pipe.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace buzzmote::x11 {

class SignalWatch : public QObject {
 public:
  explicit SignalWatch(std::function<void(int)> onSignal);
  ~SignalWatch() override;

 private:
  void Drain();

  std::function<void(int)> onSignal_;
  int readFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace buzzmote::x11
