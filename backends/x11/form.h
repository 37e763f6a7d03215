// The settings window, built in Qt Widgets from the program's control table.
// The program owns what the controls hold: a click, a key or a typed
// character is handed to it, and it answers by setting the control back.
#pragma once

#include <QWidget>

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace buzzmote::x11 {

class SettingsForm : public QWidget {
 public:
  struct Events {
    std::function<void(int control, const platform::ControlInput& input)> input;
    std::function<bool(int control, char32_t ch)> character;
    std::function<void()> close;
    std::function<void(bool shown)> shown;
  };
  using Resources = std::function<std::span<const std::uint8_t>(std::string_view)>;

  SettingsForm(const platform::FormLayout* layout, const Resources& resources, Events events);

  platform::Point DesignPosition() const { return position_; }
  void SetChecked(int control, bool checked);
  void SetText(int control, std::string_view text);
  void SetTop(int control, int top);
  void Focus(int control);
  QWidget* Control(int control) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Build(const platform::FormLayout& layout, const Resources& resources);
  void Send(int control, platform::ControlInputKind kind, platform::Point point = {},
            std::string_view text = {});
  int IndexOf(QObject* widget) const;
  // The context menu asked for from the keyboard (Shift+F10, the menu key).
  void KeyboardMenu(int index);

  Events events_;
  platform::Point position_;
  std::vector<QWidget*> controls_;
  std::vector<platform::ControlKind> kinds_;
  bool shown_ = false;
};

}  // namespace buzzmote::x11
