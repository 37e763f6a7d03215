// The fly windows: borderless tool popups with per-pixel alpha, drawn with
// UpdateLayeredWindow from 32-bit top-down DIB sections. A sprite's bitmap
// is made once per image key and kept, so a tick only selects it.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "backends/win32/system.h"
#include "platform/platform.h"

namespace buzzmote::win32 {

inline constexpr wchar_t kFlyClass[] = L"TFlyForm";

class FlyWindows {
 public:
  // Registers the fly window class with `procedure`; its windows take
  // `param` as their creation parameter.
  FlyWindows(WNDPROC procedure, void* param);
  ~FlyWindows();
  FlyWindows(const FlyWindows&) = delete;
  FlyWindows& operator=(const FlyWindows&) = delete;

  HWND Create();
  bool SetLayeredStyle(HWND window);
  bool Update(HWND window, platform::Point topLeft, const platform::LayeredImage& image,
              std::uint8_t constantAlpha);
  // The system's text for the error of the last call that failed.
  std::string LastErrorText() const;

 private:
  struct Bitmap {
    HBITMAP handle = nullptr;
    platform::Size size;
  };
  HBITMAP Select(const platform::LayeredImage& image);
  static Bitmap MakeBitmap(const platform::LayeredImage& image);

  void* param_;
  HDC memory_ = nullptr;
  HGDIOBJ original_ = nullptr;  // the memory DC's own bitmap, put back before it goes
  std::unordered_map<std::uint64_t, Bitmap> kept_;
  Bitmap scratch_;  // an image without a key: made again every time
  DWORD lastError_ = 0;
};

// The system's text for an error code, in UTF-8, without the line break it ends with.
std::string SystemErrorText(DWORD code);

}  // namespace buzzmote::win32
