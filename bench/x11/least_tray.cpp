// least-tray: the least Qt program with a tray icon and a menu, the floor
// that bench/x11/memory.sh holds buzzmote's resident memory against. It
// shows the program's own icon in the tray, with a menu of the same six
// items and a separator, and does nothing else until it is killed.
#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "resources/resources.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const auto bytes = buzzmote::resources::Find("MAINICON");
  QPixmap icon;
  icon.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
  QSystemTrayIcon tray{QIcon(icon)};
  QMenu menu;
  for (const char* item : {"Settings", "Add a fly", "Add 5 flies", "Clear all flies", "About"})
    menu.addAction(item);
  menu.addSeparator();
  menu.addAction("Exit", &app, &QCoreApplication::quit);
  tray.setContextMenu(&menu);
  tray.setToolTip("least-tray");
  tray.show();
  return app.exec();
}
