// The settings window. For now a captioned window of the layout's client
// size; its controls come next.
#include "backends/win32/form.h"

#include <utility>

#include "backends/win32/message.h"
#include "backends/win32/text.h"

namespace buzzmote::win32 {

struct MainFormWindow::Impl {
  Events events;
  HWND window = nullptr;
  bool shown = false;

  static LRESULT CALLBACK Procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, msg, wParam, lParam);
    switch (msg) {
      case WM_CLOSE:
        if (self->events.close) self->events.close();
        return 0;
      case WM_SHOWWINDOW:
        if (self->shown != (wParam != 0)) {
          self->shown = wParam != 0;
          if (self->events.shown) self->events.shown(self->shown);
        }
        break;
      default:
        break;
    }
    if (self->events.other) return self->events.other(window, msg, wParam, lParam);
    return DefWindowProcW(window, msg, wParam, lParam);
  }
};

MainFormWindow::MainFormWindow(const platform::FormLayout& layout, Events events)
    : impl_(std::make_unique<Impl>()) {
  impl_->events = std::move(events);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Impl::Procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kMainFormClass;
  RegisterClassExW(&wc);  // already registered by an earlier window: the same class

  const DWORD style = WS_CAPTION | WS_MINIMIZEBOX;
  RECT frame{0, 0, layout.clientSize.width, layout.clientSize.height};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  impl_->window = CreateWindowExW(
      0, kMainFormClass, Wide(layout.caption).c_str(), style, layout.position.x, layout.position.y,
      frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, impl_.get());
}

MainFormWindow::~MainFormWindow() {
  if (impl_->window) DestroyWindow(impl_->window);
}

HWND MainFormWindow::Handle() const {
  return impl_->window;
}
void MainFormWindow::SetChecked(int, bool) {}
void MainFormWindow::SetText(int, std::string_view) {}
void MainFormWindow::SetTop(int, int) {}
void MainFormWindow::Focus(int) {}

}  // namespace buzzmote::win32
