// The settings window, built from native controls after the program's
// control table. The program owns what the controls hold: a click, a key, a
// change of focus or a typed character is handed to it, and it answers by
// setting the control back. Tab order and the default button are the
// program's too, so no dialog manager looks at the keys.
//
// What it implements: every kind of control in the table, the window's
// own icon, per-monitor DPI (the 96-dpi table scaled by the window's dpi),
// a right click anywhere but in the count field handed to the program.
// What it leaves to its owner: every message it does not handle itself (the
// tray's callback, messages posted from outside), through Events::other.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "backends/win32/message.h"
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
    // What a handler threw; it never unwinds through the system's code.
    std::function<void(std::exception_ptr)> failed;
  };
  using Resources = std::function<std::span<const std::uint8_t>(std::string_view)>;

  // Creates the window (class kMainFormClass) hidden, at its design
  // position, its pictures from `resources` (the program's own resources
  // when empty). Throws std::runtime_error when the system refuses it.
  MainFormWindow(const platform::FormLayout& layout, Events events, Resources resources = {});
  ~MainFormWindow();
  MainFormWindow(const MainFormWindow&) = delete;
  MainFormWindow& operator=(const MainFormWindow&) = delete;

  HWND Handle() const { return hwnd_; }
  // The control's own window (the edit of a count field); null when none.
  HWND Control(int control) const;
  // The arrows of a count field; null for any other control.
  HWND Arrows(int control) const;
  // Index of the control a window belongs to; -1 when none.
  int IndexOf(HWND window) const;
  unsigned Dpi() const { return dpi_; }
  // The window's small and big icons (caption, Alt+Tab).
  HICON SmallIcon() const { return smallIcon_.get(); }
  HICON BigIcon() const { return bigIcon_.get(); }
  HFONT Font() const { return font_.get(); }
  // The pixel size of the image a picture or flat button is drawn from at the window's dpi.
  SIZE PictureSource(int control) const;

  void SetChecked(int control, bool checked);
  void SetText(int control, std::string_view text);
  void SetTop(int control, int top);  // in the table's units, relative to its parent
  void Focus(int control);

 private:
  struct DeleteGdiObject {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
  };
  using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteGdiObject>;
  using BitmapHandle = std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteGdiObject>;
  struct DestroyIconHandle {
    void operator()(HICON icon) const { DestroyIcon(icon); }
  };
  using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, DestroyIconHandle>;

  // A picture with premultiplied alpha, drawn with AlphaBlend.
  struct Picture {
    BitmapHandle bitmap;
    int width = 0;
    int height = 0;
  };

  struct Item {
    platform::ControlSpec spec;
    HWND window = nullptr;
    HWND arrows = nullptr;  // count fields only
    int top = 0;            // where the program last put it
    Picture picture;        // pictures and flat buttons
    Picture large;          // the same drawn at twice the size; empty when there is none
    bool hot = false;       // flat buttons: the mouse is over it
    bool pressed = false;   // flat buttons and links: pressed and held
  };

  static LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR index, DWORD_PTR self);
  LRESULT HandleForm(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT HandleControl(HWND hwnd, int index, UINT msg, WPARAM wParam, LPARAM lParam);
  bool HandleKey(int index, WPARAM key);
  // Where a menu asked for from the keyboard opens, in screen pixels.
  POINT KeyboardMenuPoint(int index) const;
  LRESULT HandleChar(HWND hwnd, int index, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMouse(HWND hwnd, int index, UINT msg, LPARAM lParam);

  void CreateControls(const Resources& resources);
  void CreateFonts();
  void SetIcons();
  void Layout();
  RECT ControlRect(int index) const;  // in the form's client pixels
  void Draw(const DRAWITEMSTRUCT& draw);
  void DrawPicture(HDC dc, const Picture& picture, const RECT& to) const;
  // The item's picture or its twice-sized one, whichever is nearer the window's dpi.
  const Picture& Shown(const Item& item) const;
  void Send(int control, platform::ControlInputKind kind, platform::Point point = {},
            std::string_view text = {});
  void Fail();
  int Scale(int value) const;
  // What a screen reader calls the control: its caption, its label's, or
  // the name the table gives a control without a caption.
  std::wstring SpokenName(int index) const;

  Events events_;
  platform::FormLayout layout_;
  HWND hwnd_ = nullptr;
  unsigned dpi_ = 96;
  std::vector<Item> items_;
  FontHandle font_;
  FontHandle linkFont_;
  std::span<const std::uint8_t> icons_;  // the icon file, from the program's resources
  IconHandle smallIcon_;
  IconHandle bigIcon_;
  HWND lastFocus_ = nullptr;  // given back when the window is activated again
  bool shown_ = false;
  bool settingText_ = false;  // the program, not the user, is changing a text
  wchar_t pendingHigh_ = 0;   // first half of a character typed as two
  int dpiChanging_ = 0;
};

}  // namespace buzzmote::win32
