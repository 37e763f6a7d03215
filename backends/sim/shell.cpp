// Tray icon, popup menu and the settings window's controls of the simulated desktop.
#include "backends/sim/desktop.h"

namespace buzzmote::sim {

using platform::TraceField;

bool Desktop::NotifyIcon(platform::TrayAction action, const platform::TrayIconData& data) {
  if (inert_) return false;
  bool same = tray_ && tray_->window == data.window && tray_->id == data.id;
  bool ok = false;
  switch (action) {
    case platform::TrayAction::Add:
      // One icon is all this desktop's notification area holds.
      ok = !tray_ && !FaultOn(Fault::TrayAdd);
      if (ok) {
        tray_ =
            TrayIcon{data.window, data.id, data.callbackMessage, data.icon, std::string(data.tip)};
      }
      break;
    case platform::TrayAction::Delete:
      ok = same;
      if (ok) tray_.reset();
      break;
    case platform::TrayAction::Modify:
      ok = same;
      if (ok) {
        tray_->callbackMessage = data.callbackMessage;
        tray_->icon = data.icon;
        tray_->tip = data.tip;
      }
      break;
  }
  // Every call is traced, also one that finds no icon: the program does not
  // look at the result, and a trace reader may want to see that it called.
  if (Tracing()) {
    TraceField f[] = {
        TraceField::Text("action", action == platform::TrayAction::Add      ? "add"
                                   : action == platform::TrayAction::Delete ? "delete"
                                                                            : "modify"),
        TraceField::Bool("ok", ok)};
    trace_.Write(now_, "tray", f);
  }
  return ok;
}

int Desktop::TrackPopupMenu(platform::WindowId owner, std::span<const platform::MenuItem> items,
                            platform::Point at) {
  if (inert_) return -1;
  MenuShown shown{now_, owner, at, {}, -1};
  for (const platform::MenuItem& item : items)
    shown.items.emplace_back(item.name);
  // Only the `menu` action being performed chooses, and only once; any other
  // opening of the menu is closed again by a click elsewhere.
  if (pendingMenu_ && !menuAnswered_) {
    menuAnswered_ = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].name == pendingMenu_->name && !items[i].separator && items[i].visible) {
        shown.chosen = static_cast<int>(i);
        break;
      }
    }
  }
  menus_.push_back(std::move(shown));
  return menus_.back().chosen;
}

void Desktop::SetTrayMenu(platform::WindowId, std::span<const platform::MenuItem> items) {
  if (inert_) return;
  trayMenu_.clear();
  for (const platform::MenuItem& item : items) {
    trayMenu_.push_back({std::string(item.name), std::string(item.caption), item.separator,
                         item.visible, item.isDefault});
  }
}

bool Desktop::ShowNotification(std::string_view title, std::string_view text) {
  if (inert_) return false;
  const bool ok = !FaultOn(Fault::Notify);
  notifications_.push_back({now_, std::string(title), std::string(text), ok});
  if (Tracing()) {
    TraceField f[] = {TraceField::Text("title", title), TraceField::Text("text", text),
                      TraceField::Bool("ok", ok)};
    trace_.Write(now_, "notify", f);
  }
  return ok;
}

void Desktop::SetControlChecked(platform::WindowId form, int control, bool checked) {
  Window* w = Live(form);
  if (w && control >= 0 && control < static_cast<int>(w->controls.size())) {
    w->controls[control].checked = checked;
  }
}

void Desktop::SetControlText(platform::WindowId form, int control, std::string_view text) {
  Window* w = Live(form);
  if (w && control >= 0 && control < static_cast<int>(w->controls.size())) {
    w->controls[control].text = text;
  }
}

void Desktop::SetControlTop(platform::WindowId form, int control, int top) {
  Window* w = Live(form);
  if (w && control >= 0 && control < static_cast<int>(w->controls.size())) {
    w->controls[control].top = top;
  }
}

void Desktop::FocusControl(platform::WindowId form, int control) {
  Window* w = Live(form);
  if (w && control >= -1 && control < static_cast<int>(w->controls.size())) {
    w->focusedControl = control;
  }
}

}  // namespace buzzmote::sim
