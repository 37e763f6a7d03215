/*
 * Turns SIGTERM, SIGHUP and SIGUSR1 into calls on the Qt event loop. The handler writes the
 * signal's number as one byte into a non-blocking pipe. A socket notifier on the read end wakes
 * the loop, and Drain hands each byte to the callback. The write end sits in a file-scope variable
 * because a handler cannot reach the object, and the destructor restores default handling before
 * closing both ends.
 */
#include "backends/x11/session.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace buzzmote::x11 {
namespace {

// The one thing a signal handler may touch: the pipe's write end.
volatile sig_atomic_t gWriteFd = -1;

void OnSignal(int signo) {
  // errno is saved and restored because write may change it under the code that the signal
  // interrupted.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signo);
  if (gWriteFd >= 0) (void)!write(gWriteFd, &byte, 1);
  errno = saved;
}

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGUSR1};

}  // namespace

SignalWatch::SignalWatch(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  int fds[2];
  // If the pipe cannot be made, no handler is installed and the signals keep their default action.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  gWriteFd = fds[1];
  notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signo : kSignals)
    sigaction(signo, &action, nullptr);
}

SignalWatch::~SignalWatch() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signo : kSignals)
    sigaction(signo, &action, nullptr);
  if (gWriteFd >= 0) close(gWriteFd);
  gWriteFd = -1;
  if (readFd_ >= 0) close(readFd_);
}

void SignalWatch::Drain() {
  unsigned char bytes[16];
  ssize_t n;
  while ((n = read(readFd_, bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < n; ++i)
      if (onSignal_) onSignal_(bytes[i]);
  }
}

}  // namespace buzzmote::x11
