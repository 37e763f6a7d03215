#include "core/component/form.h"

#include "core/component/application.h"

namespace buzzmote {

Form::Form(Application& app, Component* owner, platform::WindowKind kind,
           const platform::FormLayout* layout)
    : Component(owner), app_(app) {
  window_ = app_.Os().CreateWindow(kind, layout);
  if (layout) {
    pos_ = layout->position;
    size_ = layout->clientSize;
  }
  app_.RegisterForm(*this);
}

Form::~Form() {
  if (onDestroy) onDestroy();
  DestroyComponents();
  app_.UnregisterForm(*this);
  app_.Os().DestroyWindow(window_);
}

void Form::SetPos(platform::Point topLeft) {
  if (topLeft == pos_) return;
  pos_ = topLeft;
  app_.Os().SetWindowPos(window_, pos_);
}

void Form::SetSize(platform::Size size) {
  if (size == size_) return;
  size_ = size;
  app_.Os().SetWindowSize(window_, size_);
}

void Form::Show() {
  if (!visible_) {
    // The show handler runs before the window is seen, as the program
    // relies on: a fly is placed and drawn before it first appears.
    // An error in it is reported like any handler's, and the window is
    // shown all the same.
    visible_ = true;
    app_.Guarded(onShow);
    app_.Os().ShowWindow(window_, true);
  }
  app_.Os().SetForegroundWindow(window_);
}

void Form::Hide() {
  if (!visible_) return;
  visible_ = false;
  app_.Os().ShowWindow(window_, false);
  app_.Guarded(onHide);
}

bool Form::CloseQuery() {
  return onCloseQuery ? onCloseQuery() : true;
}

void Form::Close() {
  if (!CloseQuery()) return;
  if (app_.MainForm() == this) {
    app_.Terminate();
  } else {
    Hide();
  }
}

void Form::ShownChanged(bool shown) {
  if (shown == visible_) return;
  visible_ = shown;
  app_.Guarded(shown ? onShow : onHide);
}

void Form::NameChanged(std::string_view oldName) {
  (void)oldName;
  app_.Os().SetWindowText(window_, Name());
}

}  // namespace buzzmote
