// The settings window in native controls, built from the program's control
// table. The program owns what the controls hold: a click, a key or a typed
// character is handed to it, and it answers by setting the control back.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "backends/win32/system.h"
#include "platform/platform.h"

namespace buzzmote::win32 {

class MainFormWindow {
 public:
  struct Events {
    std::function<void(int control, const platform::ControlInput& input)> input;
    std::function<bool(int control, char32_t ch)> character;
    std::function<void()> close;
    std::function<void(bool shown)> shown;
    // Every message the window itself leaves alone (posted messages, the
    // tray icon's callback, ...); the answer is the window procedure's.
    std::function<LRESULT(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)> other;
  };

  // The window (class kMainFormClass), hidden, with its controls.
  MainFormWindow(const platform::FormLayout& layout, Events events);
  ~MainFormWindow();
  MainFormWindow(const MainFormWindow&) = delete;
  MainFormWindow& operator=(const MainFormWindow&) = delete;

  HWND Handle() const;
  void SetChecked(int control, bool checked);
  void SetText(int control, std::string_view text);
  void SetTop(int control, int top);
  void Focus(int control);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace buzzmote::win32
