// The tray icon, its popup menu and message boxes.
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include "backends/x11/desktop.h"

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

bool Desktop::NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) {
  switch (action) {
    case platform::TrayAction::Add: {
      if (tray_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
      QPixmap icon;
      const auto bytes =
          resources::Find(data.icon == platform::IconId::MainForm ? "FORMICON" : "MAINICON");
      icon.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
      tray_ = std::make_unique<QSystemTrayIcon>(QIcon(icon));
      tray_->setToolTip(Text(data.tip));
      const WindowId window = data.window;
      // No context menu of the toolkit's own: a right click goes to the
      // program, which opens its menu itself.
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

int Desktop::TrackPopupMenu(WindowId, std::span<const platform::MenuItem> items,
                            platform::Point at) {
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
