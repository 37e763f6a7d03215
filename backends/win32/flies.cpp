/*
 * Creates and draws the fly popups. The constructor registers the window class and makes one
 * memory DC. Create makes a popup and SetLayeredStyle adds WS_EX_LAYERED. Update puts the image's
 * pixels into a DIB section, selects it into that DC and passes it to UpdateLayeredWindow. Bitmaps
 * of keyed images stay in kept_ until destruction, while keyless ones share scratch_ and are
 * rebuilt on each call. Each failure stores its system error code for LastErrorText.
 */
#include "backends/win32/flies.h"

#include <cstring>

#include "backends/win32/text.h"

namespace buzzmote::win32 {

FlyWindows::FlyWindows(WNDPROC procedure, void* param) : param_(param) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A double click hides a fly.
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kFlyClass;
  RegisterClassExW(&wc);
  memory_ = CreateCompatibleDC(nullptr);
}

FlyWindows::~FlyWindows() {
  // The DC's own bitmap goes back in first, because a bitmap still selected cannot be deleted.
  if (original_) SelectObject(memory_, original_);
  for (auto& [key, bitmap] : kept_)
    DeleteObject(bitmap.handle);
  if (scratch_.handle) DeleteObject(scratch_.handle);
  if (memory_) DeleteDC(memory_);
}

HWND FlyWindows::Create() {
  // A tool window has no taskbar button.
  return CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, kFlyClass, L"", WS_POPUP, 0, 0, 0,
                         0, nullptr, nullptr, GetModuleHandleW(nullptr), param_);
}

bool FlyWindows::SetLayeredStyle(HWND window) {
  // GetWindowLongPtrW returns 0 both for an empty style and on failure. The last error is cleared
  // first, so only a 0 with a nonzero error counts as failure.
  SetLastError(0);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if (style == 0 && GetLastError() != 0) {
    lastError_ = GetLastError();
    return false;
  }
  SetLastError(0);
  if (SetWindowLongPtrW(window, GWL_EXSTYLE, style | WS_EX_LAYERED) == 0 && GetLastError() != 0) {
    lastError_ = GetLastError();
    return false;
  }
  return true;
}

FlyWindows::Bitmap FlyWindows::MakeBitmap(const platform::LayeredImage& image) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.size.width;
  info.bmiHeader.biHeight = -image.size.height;  // rows from the top, as the image has them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!handle) return {};
  // A 32-bit DIB row needs no padding, so the copy is width*height*4 bytes; 20 by 10 gives 800.
  // image.bgra must hold that many.
  std::memcpy(bits, image.bgra, std::size_t(image.size.width) * std::size_t(image.size.height) * 4);
  return {handle, image.size};
}

HBITMAP FlyWindows::Select(const platform::LayeredImage& image) {
  Bitmap* bitmap = &scratch_;
  // Key 0 means no key, and such an image uses scratch_. A kept bitmap is reused when its size
  // matches, and its pixels are not copied again.
  if (image.key != 0) {
    bitmap = &kept_[image.key];
    if (bitmap->handle && bitmap->size == image.size) return bitmap->handle;
  }
  if (bitmap->handle) {
    // A bitmap still selected into a DC cannot be deleted.
    if (original_) SelectObject(memory_, original_);
    DeleteObject(bitmap->handle);
  }
  *bitmap = MakeBitmap(image);
  return bitmap->handle;
}

bool FlyWindows::Update(HWND window, platform::Point topLeft, const platform::LayeredImage& image,
                        std::uint8_t constantAlpha) {
  if (!image.bgra || image.size.width <= 0 || image.size.height <= 0) {
    lastError_ = ERROR_INVALID_PARAMETER;
    return false;
  }
  const HBITMAP bitmap = Select(image);
  if (!bitmap) {
    // CreateDIBSection can fail without setting an error; out of memory is reported then.
    lastError_ = GetLastError() ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  const HGDIOBJ previous = SelectObject(memory_, bitmap);
  // The first SelectObject returns the DC's default bitmap. It is saved once so Select and the
  // destructor can put it back.
  if (!original_) original_ = previous;
  POINT destination{topLeft.x, topLeft.y};
  SIZE size{image.size.width, image.size.height};
  POINT source{0, 0};
  // AC_SRC_ALPHA blends by each pixel's alpha, and constantAlpha scales the whole window on top of
  // that.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, constantAlpha, AC_SRC_ALPHA};
  if (!::UpdateLayeredWindow(window, nullptr, &destination, &size, memory_, &source, 0, &blend,
                             ULW_ALPHA)) {
    lastError_ = GetLastError();
    return false;
  }
  return true;
}

std::string FlyWindows::LastErrorText() const {
  return SystemErrorText(lastError_);
}

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // When the system has no text for the code, 1234 for example, the result reads "Error 1234".
  if (n == 0 || !text) return "Error " + std::to_string(code);
  std::wstring message(text, n);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return Utf8(message);
}

}  // namespace buzzmote::win32
