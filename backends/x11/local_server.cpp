#include "backends/x11/local_server.h"

#include <QSocketNotifier>

#include <algorithm>
#include <chrono>

namespace buzzmote::x11 {

LocalServer::LocalServer(std::unique_ptr<LocalEndpoint> endpoint, LocalEndpoint::Act act)
    : endpoint_(std::move(endpoint)), act_(std::move(act)) {
  listen_ = new QSocketNotifier(endpoint_->Fd(), QSocketNotifier::Read, this);
  connect(listen_, &QSocketNotifier::activated, this, [this] { AcceptWaiting(); });
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] { Expire(); });
}

LocalServer::~LocalServer() {
  // The notifiers go before the endpoint closes what they watch.
  for (auto& [fd, notifier] : senders_)
    delete notifier;
  delete listen_;
}

void LocalServer::AcceptWaiting() {
  endpoint_->AcceptWaiting();
  for (int fd : endpoint_->Senders()) {
    if (senders_.contains(fd)) continue;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, fd] { Read(fd); });
    senders_[fd] = notifier;
  }
  Expire();
}

void LocalServer::Read(int fd) {
  auto it = senders_.find(fd);
  if (it == senders_.end()) return;
  // The program may run a loop of its own while it acts on the message:
  // this sender is out of the list by then, and its socket wakes nothing.
  QSocketNotifier* notifier = it->second;
  senders_.erase(it);
  notifier->setEnabled(false);
  if (endpoint_->Read(fd, act_)) {
    senders_[fd] = notifier;
    notifier->setEnabled(true);
    return;
  }
  notifier->deleteLater();
  Expire();
}

void LocalServer::Expire() {
  const auto now = LocalEndpoint::Clock::now();
  const auto next = endpoint_->Expire(now);
  // The notifiers of senders hung up on go with them.
  const std::vector<int> left = endpoint_->Senders();
  for (auto it = senders_.begin(); it != senders_.end();) {
    if (std::find(left.begin(), left.end(), it->first) == left.end()) {
      it->second->setEnabled(false);
      it->second->deleteLater();
      it = senders_.erase(it);
    } else {
      ++it;
    }
  }
  if (!next) {
    deadline_.stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
  deadline_.start(static_cast<int>(std::max<long long>(1, wait.count())));
}

}  // namespace buzzmote::x11
