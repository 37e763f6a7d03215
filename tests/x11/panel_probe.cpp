// What a panel does over D-Bus with a tray item, done from outside by the
// tests: waits for the panel's watcher, reads the item's exported menu,
// clicks one of its entries, calls Activate and ContextMenu and says how long
// each answer took; and, as a notification server of its own, prints every
// notification it is sent.
//
//   panel_probe host SECONDS           0 once a watcher with a panel runs
//   panel_probe owned NAME SECONDS     0 once someone owns the bus name NAME
//   panel_probe item SECONDS           0 once an item is registered; prints it
//   panel_probe menu                   the item's menu: "visible<TAB>label" a line
//                                      ("-" for a separator)
//   panel_probe click LABEL            sends "clicked" for the entry with LABEL
//   panel_probe activate|contextmenu [X Y]
//                                      calls the item, as clicked at X Y
//                                      (default 0 0); prints the answer's ms
//   panel_probe notifications SECONDS  serves notifications for SECONDS, prints
//                                      "summary<TAB>body" for each
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr char kWatcher[] = "org.kde.StatusNotifierWatcher";
constexpr char kItem[] = "org.kde.StatusNotifierItem";
constexpr char kMenu[] = "com.canonical.dbusmenu";

QDBusConnection Bus() {
  return QDBusConnection::sessionBus();
}

QVariant WatcherProperty(const char* name) {
  if (!Bus().interface()->isServiceRegistered(kWatcher).value()) return {};
  QDBusInterface watcher(kWatcher, "/StatusNotifierWatcher", kWatcher, Bus());
  return watcher.property(name);
}

template <typename F>
bool Within(double seconds, F done) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < seconds * 1000) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

// "service/path" or "service" as a watcher lists it; GNOME's AppIndicator
// extension lists "service@/path".
struct ItemAddress {
  QString service;
  QString path;
};

std::optional<ItemAddress> FirstItem() {
  const QStringList items = WatcherProperty("RegisteredStatusNotifierItems").toStringList();
  if (items.isEmpty()) return std::nullopt;
  const QString& entry = items.first();
  const qsizetype slash = entry.indexOf('/');
  if (slash < 0) return ItemAddress{entry, "/StatusNotifierItem"};
  QString service = entry.left(slash);
  if (service.endsWith('@')) service.chop(1);
  return ItemAddress{service, entry.mid(slash)};
}

struct MenuEntry {
  int id = 0;
  QVariantMap properties;
  QList<MenuEntry> children;
};

void Read(const QDBusArgument& argument, MenuEntry& entry) {
  argument.beginStructure();
  argument >> entry.id >> entry.properties;
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    MenuEntry read;
    Read(child.variant().value<QDBusArgument>(), read);
    entry.children.append(read);
  }
  argument.endArray();
  argument.endStructure();
}

std::optional<MenuEntry> Layout(const ItemAddress& item) {
  QDBusInterface sni(item.service, item.path, kItem, Bus());
  const QString menuPath = sni.property("Menu").value<QDBusObjectPath>().path();
  if (menuPath.isEmpty() || menuPath == "/NO_DBUSMENU") return std::nullopt;
  QDBusMessage call = QDBusMessage::createMethodCall(item.service, menuPath, kMenu, "GetLayout");
  call << 0 << -1 << QStringList();
  const QDBusMessage reply = Bus().call(call, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
    return std::nullopt;
  MenuEntry root;
  Read(reply.arguments()[1].value<QDBusArgument>(), root);
  root.properties["path"] = menuPath;
  return root;
}

QString Label(const MenuEntry& entry) {
  return entry.properties.value("label").toString().remove('_');
}

bool IsSeparator(const MenuEntry& entry) {
  return entry.properties.value("type").toString() == "separator";
}

bool Visible(const MenuEntry& entry) {
  return entry.properties.value("visible", true).toBool();
}

int Timed(const ItemAddress& item, const char* method, int x, int y) {
  QDBusMessage call = QDBusMessage::createMethodCall(item.service, item.path, kItem, method);
  call << x << y;
  QElapsedTimer clock;
  clock.start();
  const QDBusMessage reply = Bus().call(call, QDBus::Block, 10000);
  std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
  if (reply.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "%s: %s\n", method, qPrintable(reply.errorMessage()));
    return 1;
  }
  return 0;
}

class Notifications : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit Notifications(QObject* parent) : QDBusAbstractAdaptor(parent) {}

 public slots:
  uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
              const QStringList&, const QVariantMap&, int) {
    std::printf("%s\t%s\n", qPrintable(summary), qPrintable(body));
    std::fflush(stdout);
    return ++count_;
  }
  QStringList GetCapabilities() { return {"body"}; }
  QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
    vendor = "tests";
    version = "1";
    spec = "1.2";
    return "panel_probe";
  }

 private:
  uint count_ = 0;
};

int Run(const QStringList& args) {
  if (!Bus().isConnected()) {
    std::fprintf(stderr, "no session bus\n");
    return 2;
  }
  const QString command = args.value(1);
  if (command == "host") {
    return Within(args.value(2).toDouble(),
                  [] { return WatcherProperty("IsStatusNotifierHostRegistered").toBool(); })
               ? 0
               : 1;
  }
  if (command == "owned") {
    const QString name = args.value(2);
    return Within(args.value(3).toDouble(),
                  [&] { return Bus().interface()->isServiceRegistered(name).value(); })
               ? 0
               : 1;
  }
  if (command == "item") {
    const bool found = Within(args.value(2).toDouble(), [] { return FirstItem().has_value(); });
    if (found)
      std::printf("%s%s\n", qPrintable(FirstItem()->service), qPrintable(FirstItem()->path));
    return found ? 0 : 1;
  }
  if (command == "notifications") {
    QObject server;
    new Notifications(&server);
    if (!Bus().registerObject("/org/freedesktop/Notifications", &server) ||
        !Bus().registerService("org.freedesktop.Notifications"))
      return 2;
    QTimer::singleShot(static_cast<int>(args.value(2).toDouble() * 1000), qApp,
                       &QCoreApplication::quit);
    return QCoreApplication::exec();
  }
  const std::optional<ItemAddress> item = FirstItem();
  if (!item) {
    std::fprintf(stderr, "no item registered\n");
    return 1;
  }
  const int x = args.value(2).toInt(), y = args.value(3).toInt();
  if (command == "activate") return Timed(*item, "Activate", x, y);
  if (command == "contextmenu") return Timed(*item, "ContextMenu", x, y);
  const std::optional<MenuEntry> menu = Layout(*item);
  if (!menu) {
    std::fprintf(stderr, "the item exports no menu\n");
    return 1;
  }
  if (command == "menu") {
    for (const MenuEntry& entry : menu->children)
      std::printf("%d\t%s\n", Visible(entry) ? 1 : 0,
                  IsSeparator(entry) ? "-" : qPrintable(Label(entry)));
    return 0;
  }
  if (command == "click") {
    for (const MenuEntry& entry : menu->children) {
      if (IsSeparator(entry) || Label(entry) != args.value(2)) continue;
      QDBusMessage call = QDBusMessage::createMethodCall(
          item->service, menu->properties["path"].toString(), kMenu, "Event");
      call << entry.id << QString("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
      const QDBusMessage reply = Bus().call(call, QDBus::Block, 5000);
      return reply.type() == QDBusMessage::ReplyMessage ? 0 : 1;
    }
    std::fprintf(stderr, "no entry %s\n", qPrintable(args.value(2)));
    return 1;
  }
  std::fprintf(stderr, "unknown command %s\n", qPrintable(command));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return Run(QCoreApplication::arguments());
}

#include "panel_probe.moc"
