// A stand-in for the login manager on a bus of the test's own: it owns
// org.freedesktop.login1, names one session for any process, answers that
// session's LockedHint, and on SIGUSR1 turns the lock over and says so with
// PropertiesChanged, as the login manager does when a screen locker locks.
//
//   login_probe          the login manager
//   login_probe forge    an impostor: on SIGUSR1 it sends the same signal
//                        from its own name, claiming the session is locked
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <cstdio>

namespace {

const QString kSession = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

int signalPipe[2];
bool locked = false;

class Login : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    if (m.member() == QStringLiteral("GetSessionByPID") ||
        m.member() == QStringLiteral("GetSession")) {
      bus.send(m.createReply(QVariant::fromValue(QDBusObjectPath(kSession))));
      return true;
    }
    if (m.interface() == kProperties && m.member() == QStringLiteral("Get") &&
        m.path() == kSession) {
      bus.send(m.createReply(QVariant::fromValue(QDBusVariant(locked))));
      return true;
    }
    bus.send(m.createErrorReply(QDBusError::UnknownMethod, m.member()));
    return true;
  }
};

void Announce(QDBusConnection bus, bool lockedNow) {
  QDBusMessage changed =
      QDBusMessage::createSignal(kSession, kProperties, QStringLiteral("PropertiesChanged"));
  changed << kSessionInterface
          << QVariantMap{{QStringLiteral("LockedHint"), QVariant::fromValue(lockedNow)}}
          << QStringList{};
  bus.send(changed);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool forge = argc > 1 && QString::fromUtf8(argv[1]) == QStringLiteral("forge");
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "login_probe: no bus\n");
    return 1;
  }
  Login login;
  if (!forge) {
    if (!bus.registerService(QStringLiteral("org.freedesktop.login1")) ||
        !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), &login,
                                   QDBusConnection::SubPath)) {
      std::fprintf(stderr, "login_probe: cannot take the name\n");
      return 1;
    }
  }
  socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe);
  signal(SIGUSR1, [](int) {
    const char c = 1;
    (void)!write(signalPipe[1], &c, 1);
  });
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    char c;
    (void)!read(signalPipe[0], &c, 1);
    if (forge) {
      Announce(bus, true);
    } else {
      locked = !locked;
      Announce(bus, locked);
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
