// The settings window, built in Qt Widgets from the program's control table.
// The program owns what the controls hold: a click, a key or a typed
// character is handed to it, and it answers by setting the control back.
// Its window exists from the start, for the messages of other programs; its
// controls are made when it is first shown (or a control is asked for):
// most runs never show it, and its widgets and fonts cost memory. What the
// program sets before then is kept and given to the controls as they come.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <span>
#include <string>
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

  // The layout is the program's own table, which outlives the window.
  SettingsForm(const platform::FormLayout* layout, const Resources& resources, Events events);

  platform::Point DesignPosition() const { return position_; }
  void SetChecked(int control, bool checked);
  void SetText(int control, std::string_view text);
  void SetTop(int control, int top);
  void Focus(int control);
  // The control's widget, the controls made first if they are not yet.
  QWidget* Control(int control);
  bool Built() const { return built_; }
  void setVisible(bool visible) override;

 protected:
  // Polished before it is first shown or grabbed: the controls are made then.
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // What the program set before the controls were made.
  struct Pending {
    std::optional<bool> checked;
    std::optional<std::string> text;
    std::optional<int> top;
  };

  void Build();
  // The control's widget if the controls are made, else none.
  QWidget* Made(int control) const;
  Pending* PendingOf(int control);
  void Send(int control, platform::ControlInputKind kind, platform::Point point = {},
            std::string_view text = {});
  int IndexOf(QObject* widget) const;
  // The context menu asked for from the keyboard (Shift+F10, the menu key).
  void KeyboardMenu(int index);

  Events events_;
  const platform::FormLayout* layout_ = nullptr;
  Resources resources_;
  bool built_ = false;
  std::vector<Pending> pending_;
  std::optional<int> pendingFocus_;
  platform::Point position_;
  std::vector<QWidget*> controls_;
  std::vector<platform::ControlKind> kinds_;
  bool shown_ = false;
};

}  // namespace buzzmote::x11
