// The running copy's socket served from the toolkit's loop: each sender is
// watched on its own and read as its bytes come, so that a sender that
// says nothing, or says it slowly, holds neither the loop nor the senders
// after it.
#pragma once

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

#include "backends/x11/local_message.h"

class QSocketNotifier;

namespace buzzmote::x11 {

class LocalServer : public QObject {
 public:
  LocalServer(std::unique_ptr<LocalEndpoint> endpoint, LocalEndpoint::Act act);
  ~LocalServer() override;

 private:
  void AcceptWaiting();
  void Read(int fd);
  void Expire();

  std::unique_ptr<LocalEndpoint> endpoint_;
  LocalEndpoint::Act act_;
  QSocketNotifier* listen_ = nullptr;
  std::map<int, QSocketNotifier*> senders_;
  QTimer deadline_;
};

}  // namespace buzzmote::x11
