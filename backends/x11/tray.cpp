// The tray icon, its popup menu, notifications and message boxes.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <optional>
#include <utility>

#include "backends/x11/artwork.h"
#include "backends/x11/desktop.h"

// QtDBus shows each incoming call to these spies, on the main thread, before
// it is answered. Exported by the library since Qt 4, though in no public
// header; the toolkit's own tray item takes a panel's ContextMenu(x, y) and
// drops the place.
Q_DBUS_EXPORT void qDBusAddSpyHook(void (*spy)(const QDBusMessage&));

namespace buzzmote::x11 {

// --- Message boxes ------------------------------------------------------------

void Desktop::MessageBox(std::string_view caption, std::string_view text,
                         platform::MessageIcon icon) {
  QMessageBox box(icon == platform::MessageIcon::None ? QMessageBox::NoIcon : QMessageBox::Critical,
                  Text(caption), Text(text), QMessageBox::Ok);
  // The box's own loop goes on delivering the flies' timers.
  RunModal(&box, [&] { return box.exec(); });
  RethrowPending();
}

// --- Tray icon and popup menu -------------------------------------------------

namespace {

constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";

// The toolkit gives its icon to a panel over D-Bus when, at its first icon,
// a watcher runs with a panel registered; else to an X tray. Asked the same
// way, once, so the menu goes where the icon went.
bool StatusNotifierHostPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!bus.interface()->isServiceRegistered(kWatcherService).value()) return false;
  QDBusInterface watcher(kWatcherService, "/StatusNotifierWatcher", kWatcherService, bus);
  return watcher.property("IsStatusNotifierHostRegistered").toBool();
}

// The place of the last ContextMenu call that a panel made on the item.
std::optional<platform::Point>& PanelClick() {
  static std::optional<platform::Point> at;
  return at;
}

void SpyOnContextMenu(const QDBusMessage& call) {
  const QList<QVariant> args = call.arguments();
  if (call.member() != "ContextMenu" || call.interface() != "org.kde.StatusNotifierItem" ||
      args.size() != 2 || args[0].typeId() != QMetaType::Int || args[1].typeId() != QMetaType::Int)
    return;
  PanelClick() = platform::Point{args[0].toInt(), args[1].toInt()};
}

}  // namespace

bool Desktop::NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) {
  switch (action) {
    case platform::TrayAction::Add: {
      if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
      if (!panelDrawsMenu_) panelDrawsMenu_ = StatusNotifierHostPresent();
      // Every size the icon file holds, so that a panel at 22 or 32 pixels gets
      // that drawing, and the theme's icon by name where the theme has it.
      tray_ = std::make_unique<QSystemTrayIcon>(TrayIcon(
          resources::Find(data.icon == platform::IconId::MainForm ? "FORMICON" : "MAINICON")));
      tray_->setToolTip(Text(data.tip));
      const WindowId window = data.window;
      if (*panelDrawsMenu_) {
        // The panel draws the menu itself and calls in for a left click
        // ("activate") or, where it draws no menu, for the program's own one.
        // Its call waits for the answer: what the click does runs after it.
        ExportTrayMenu();
        // A panel that draws no menu says where its icon was clicked (global
        // pixels, the X screen's where the shell is on X): the program's menu
        // opens there, at the icon, rather than where the X pointer last was,
        // which on a Wayland panel is elsewhere.
        [[maybe_unused]] static const bool spying = (qDBusAddSpyHook(SpyOnContextMenu), true);
        connect(tray_.get(), &QSystemTrayIcon::activated, this,
                [this, window](QSystemTrayIcon::ActivationReason reason) {
                  int event = 0;
                  if (reason == QSystemTrayIcon::Trigger) event = platform::kTraySelect;
                  if (reason == QSystemTrayIcon::Context) event = platform::kTrayRButtonUp;
                  if (!event) return;
                  std::optional<platform::Point> at;
                  if (event == platform::kTrayRButtonUp) at = std::exchange(PanelClick(), {});
                  QMetaObject::invokeMethod(
                      this,
                      [this, window, event, at] {
                        panelClick_ = at;
                        Deliver([&] { sink_->OnTrayNotify(window, event); });
                        panelClick_.reset();
                      },
                      Qt::QueuedConnection);
                });
        tray_->show();
        return true;
      }
      // An X tray: no context menu of the toolkit's own, a right click goes
      // to the program, which opens its menu itself.
      connect(tray_.get(), &QSystemTrayIcon::activated, this,
              [this, window](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                  case QSystemTrayIcon::Trigger:
                    Deliver([&] { sink_->OnTrayNotify(window, platform::kTrayLButtonDown); });
                    Deliver([&] { sink_->OnTrayNotify(window, platform::kTrayLButtonUp); });
                    break;
                  case QSystemTrayIcon::DoubleClick:
                    Deliver([&] { sink_->OnTrayNotify(window, platform::kTrayLButtonDblClk); });
                    break;
                  case QSystemTrayIcon::Context:
                    Deliver([&] { sink_->OnTrayNotify(window, platform::kTrayRButtonUp); });
                    break;
                  default:
                    break;
                }
              });
      tray_->show();
      return true;
    }
    case platform::TrayAction::Delete:
      if (!tray_) return false;
      // The icon may be removed from inside its own handler (a close that
      // comes while its menu is open), whose widget hiding would destroy
      // under it: the icon goes, widget and all, once that handler is done.
      tray_.release()->deleteLater();
      return true;
    case platform::TrayAction::Modify:
      if (!tray_) return false;
      tray_->setToolTip(Text(data.tip));
      return true;
  }
  return false;
}

// --- Tray menu drawn by the desktop, and desktop notifications -----------------

void Desktop::SetTrayMenu(WindowId owner, std::span<const platform::MenuItem> items) {
  trayMenuOwner_ = owner;
  trayMenuItems_.clear();
  for (const platform::MenuItem& item : items)
    trayMenuItems_.push_back(
        {std::string(item.caption), item.separator, item.visible, item.isDefault});
  if (tray_ && panelDrawsMenu_.value_or(false)) ExportTrayMenu();
}

void Desktop::ExportTrayMenu() {
  // The toolkit sends the panel this menu's items over D-Bus as they are now
  // and follows later changes; a new menu replaces the old one whole.
  auto menu = std::make_unique<QMenu>();
  const WindowId owner = trayMenuOwner_;
  for (std::size_t i = 0; i < trayMenuItems_.size(); ++i) {
    const TrayMenuEntry& item = trayMenuItems_[i];
    QAction* action = item.separator ? menu->addSeparator() : menu->addAction(Text(item.caption));
    action->setVisible(item.visible);
    if (item.isDefault) {
      // D-Bus menus have no default item: the panel's "activate" does its work.
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
    }
    if (item.separator) continue;
    const int index = static_cast<int>(i);
    connect(action, &QAction::triggered, this,
            [this, owner, index] { Deliver([&] { sink_->OnTrayMenuCommand(owner, index); }); });
  }
  tray_->setContextMenu(menu.get());
  trayMenu_ = std::move(menu);
}

bool Desktop::ShowNotification(std::string_view title, std::string_view text) {
  static constexpr char kService[] = "org.freedesktop.Notifications";
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  // A server that the bus starts on demand counts as one that runs.
  const bool running = bus.interface()->isServiceRegistered(kService).value();
  if (!running) {
    const QDBusReply<QStringList> activatable =
        bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames"),
                 QDBus::Block, 2000);
    if (!activatable.isValid() || !activatable.value().contains(kService)) return false;
  }
  QDBusMessage notify = QDBusMessage::createMethodCall(kService, "/org/freedesktop/Notifications",
                                                       kService, "Notify");
  notify << Text(title) << 0u << QString("buzzmote") << Text(title) << Text(text) << QStringList()
         << QVariantMap() << -1;
  // Not waited for: the server may take its time to start, and the program
  // has flies to show meanwhile.
  bus.asyncCall(notify);
  return true;
}

int Desktop::TrackPopupMenu(WindowId, std::span<const platform::MenuItem> items,
                            platform::Point at) {
  // The panel's place stood for the pointer until now; the flies go on
  // seeing the real one while the menu is open.
  panelClick_.reset();
  QMenu menu;
  std::vector<QAction*> actions;
  for (const platform::MenuItem& item : items) {
    QAction* action = item.separator ? menu.addSeparator() : menu.addAction(Text(item.caption));
    action->setObjectName(Text(item.name));
    action->setVisible(item.visible);
    if (item.isDefault) {
      QFont bold = action->font();
      bold.setBold(true);
      action->setFont(bold);
    }
    actions.push_back(action);
  }
  const qreal dpr = Dpr();
  QAction* chosen =
      RunModal(&menu, [&] { return menu.exec(QPoint(qRound(at.x / dpr), qRound(at.y / dpr))); });
  RethrowPending();
  for (std::size_t i = 0; i < actions.size(); ++i)
    if (actions[i] == chosen) return static_cast<int>(i);
  return -1;
}

}  // namespace buzzmote::x11
