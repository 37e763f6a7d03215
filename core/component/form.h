// A form: a component with a top-level window and the events the program uses.
#pragma once

#include <functional>
#include <string_view>

#include "core/component/component.h"
#include "platform/platform.h"

namespace buzzmote {

class Application;

class Form : public Component {
 public:
  // The window is made at once, hidden. A layout builds a settings window.
  Form(Application& app, Component* owner, platform::WindowKind kind,
       const platform::FormLayout* layout = nullptr);
  ~Form() override;

  Application& App() const { return app_; }
  platform::WindowId Handle() const { return window_; }

  int Left() const { return pos_.x; }
  int Top() const { return pos_.y; }
  void SetPos(platform::Point topLeft);  // does nothing when unchanged
  platform::Size ClientSize() const { return size_; }
  void SetSize(platform::Size size);  // does nothing when unchanged

  bool Visible() const { return visible_; }
  // Hidden to shown runs OnShow first, before the window becomes visible;
  // showing a shown form only brings it to the front.
  void Show();
  void Hide();
  // A close request: the close query, then for the main form the end of the
  // message loop, for any other form a hide.
  void Close();
  bool CloseQuery();

  std::function<void()> onShow;
  std::function<void()> onHide;
  std::function<void()> onMouseMove;
  std::function<void()> onDblClick;
  std::function<bool()> onCloseQuery;  // false keeps the form open
  std::function<void()> onDestroy;     // the window is about to go
  // A form that keeps out of the way of full-screen windows places itself in
  // or out of the topmost band (the roster's setting goes through it), and
  // hears when a monitor's full-screen window comes or goes.
  std::function<void(bool topmost)> onTopmost;
  std::function<void()> onFullScreen;

  // Messages for forms that handle more than the common events.
  virtual void Message(unsigned msg) { (void)msg; }
  virtual void TrayNotify(int event) { (void)event; }
  virtual void TrayMenuCommand(int item) { (void)item; }
  virtual void SessionRequest(const platform::SessionRequest& request) { (void)request; }
  virtual void TaskbarCreated() {}
  // A log-off that the form agreed to was cancelled by another program.
  virtual void SessionResumed() {}
  virtual void ControlInput(int control, const platform::ControlInput& input) {
    (void)control;
    (void)input;
  }
  virtual bool ControlChar(int control, char32_t ch) {
    (void)control;
    (void)ch;
    return true;
  }
  // The window was shown or hidden from outside the program (the window
  // manager, a user's close button); keeps the form's state in step.
  void ShownChanged(bool shown);

 protected:
  void NameChanged(std::string_view oldName) override;

 private:
  Application& app_;
  platform::WindowId window_;
  platform::Point pos_;
  platform::Size size_;
  bool visible_ = false;
};

}  // namespace buzzmote
