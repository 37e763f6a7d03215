#include "backends/win32/form.h"

#include <commctrl.h>
#include <oleacc.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "backends/win32/accessible.h"
#include "backends/win32/process.h"
#include "backends/win32/text.h"
#include "backends/win32/tray.h"
#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"

namespace buzzmote::win32 {
namespace {

using platform::ControlInputKind;
using platform::ControlKind;

constexpr DWORD kFormStyle = WS_CAPTION;  // no system menu, fixed size
constexpr DWORD kFormExStyle = 0;
constexpr int kFirstControlId = 100;
constexpr int kArrowWidth = 15;  // the count field's arrows, at 96 dpi
constexpr int kFontHeight = 12;  // character height at 96 dpi

std::wstring WindowText(HWND hwnd) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Per-monitor DPI arrived with Windows 10; older systems scale by the screen's.
unsigned WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpi) {
    if (const UINT dpi = getDpi(hwnd)) return dpi;
  }
  HDC dc = GetDC(hwnd);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(hwnd, dc);
  return dpi > 0 ? static_cast<unsigned>(dpi) : 96;
}

RECT FrameFor(SIZE client, unsigned dpi) {
  using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = reinterpret_cast<AdjustForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  RECT r{0, 0, client.cx, client.cy};
  if (!adjust || !adjust(&r, kFormStyle, FALSE, kFormExStyle, dpi))
    AdjustWindowRectEx(&r, kFormStyle, FALSE, kFormExStyle);
  return r;
}

int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FaceExists(const wchar_t* face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  HDC dc = GetDC(nullptr);
  EnumFontFamiliesExW(dc, &query, FaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// The captions are Chinese: the first face here that the system has and
// that carries them, at the size the window was designed for.
const wchar_t* ChineseFace() {
  static const wchar_t* const face = [] {
    for (const wchar_t* candidate :
         {L"WenQuanYi Micro Hei", L"Microsoft YaHei UI", L"Microsoft YaHei", L"SimSun"}) {
      if (FaceExists(candidate)) return candidate;
    }
    return L"MS Shell Dlg 2";
  }();
  return face;
}

// A 32-bit top-down DIB section for premultiplied pixels.
HBITMAP CreatePixels(int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

template <typename T>
bool ReadAt(std::span<const std::uint8_t> data, std::size_t offset, T& out) {
  if (offset > data.size() || data.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, data.data() + offset, sizeof(T));
  return true;
}

// The role a screen reader gives each kind of control, whatever window
// class stands for it here.
long RoleOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
      return ROLE_SYSTEM_STATICTEXT;
    case ControlKind::LinkLabel:
      return ROLE_SYSTEM_LINK;
    case ControlKind::Image:
      return ROLE_SYSTEM_GRAPHIC;
    case ControlKind::FlatButton:
    case ControlKind::Button:
      return ROLE_SYSTEM_PUSHBUTTON;
    case ControlKind::GroupBox:
      return ROLE_SYSTEM_GROUPING;
    case ControlKind::CheckBox:
      return ROLE_SYSTEM_CHECKBUTTON;
    case ControlKind::SpinEdit:
      return ROLE_SYSTEM_TEXT;
  }
  return ROLE_SYSTEM_CLIENT;
}

}  // namespace

// --- Pictures -----------------------------------------------------------------

namespace {

// A PNG as premultiplied pixels, decoded as the flies' sprites are.
HBITMAP PictureFromPng(std::span<const std::uint8_t> png, int& width, int& height) {
  clFly::SpriteDecoder decoder(clFly::SpriteDecoder::kMaxPictureSide);
  clFly::SpriteBitmap bitmap;
  try {
    decoder.Decode(png);
    bitmap.Build(decoder);
  } catch (const std::exception&) {
    return nullptr;  // a damaged picture leaves the space empty
  }
  void* bits = nullptr;
  HBITMAP dib = CreatePixels(bitmap.Size().width, bitmap.Size().height, &bits);
  if (!dib) return nullptr;
  std::memcpy(bits, bitmap.Pixels().data(), bitmap.Pixels().size());
  width = bitmap.Size().width;
  height = bitmap.Size().height;
  return dib;
}

// A .bmp file whose lower-left pixel names the colour drawn transparent.
HBITMAP PictureFromBmp(std::span<const std::uint8_t> bmp, int& width, int& height) {
  constexpr std::size_t kFileHeader = 14;
  std::uint16_t magic = 0;
  std::uint32_t bitsAt = 0;
  BITMAPINFOHEADER header{};
  if (!ReadAt(bmp, 0, magic) || magic != 0x4D42 || !ReadAt(bmp, 10, bitsAt) ||
      !ReadAt(bmp, kFileHeader, header) || header.biSize < sizeof(header) || header.biWidth <= 0 ||
      header.biHeight == 0 || header.biWidth > 4096 || header.biHeight > 4096 ||
      header.biHeight < -4096 || header.biPlanes != 1 || header.biCompression != BI_RGB)
    return nullptr;
  const int w = header.biWidth;
  const int h = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  const std::size_t stride = ((static_cast<std::size_t>(w) * header.biBitCount + 31) / 32) * 4;
  if (bitsAt > bmp.size() || bmp.size() - bitsAt < stride * static_cast<std::size_t>(h))
    return nullptr;
  std::size_t paletteBytes = 0;
  if (header.biBitCount <= 8)
    paletteBytes = (header.biClrUsed ? header.biClrUsed : (1u << header.biBitCount)) * 4;
  if (kFileHeader + header.biSize + paletteBytes > bitsAt) return nullptr;

  void* bits = nullptr;
  HBITMAP dib = CreatePixels(w, h, &bits);
  if (!dib) return nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  const int rows =
      SetDIBits(dc, dib, 0, static_cast<UINT>(h), bmp.data() + bitsAt,
                reinterpret_cast<const BITMAPINFO*>(bmp.data() + kFileHeader), DIB_RGB_COLORS);
  DeleteDC(dc);
  if (rows != h) {
    DeleteObject(dib);
    return nullptr;
  }
  GdiFlush();
  auto* px = static_cast<std::uint32_t*>(bits);
  const std::uint32_t key = px[static_cast<std::size_t>(h - 1) * w] & 0x00FFFFFF;
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; ++i)
    px[i] = (px[i] & 0x00FFFFFF) == key ? 0 : (px[i] | 0xFF000000);
  width = w;
  height = h;
  return dib;
}

}  // namespace

// --- The window -----------------------------------------------------------------

MainFormWindow::MainFormWindow(const platform::FormLayout& layout, Events events,
                               Resources resources)
    : events_(std::move(events)), layout_(layout) {
  if (!resources) resources = [](std::string_view name) { return FindResource(name); };
  static const ATOM registered = [] {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainFormClass;
    return RegisterClassExW(&wc);
  }();
  if (!registered) throw std::runtime_error("The settings window's class was refused");

  const std::wstring caption = Wide(layout.caption);
  hwnd_ =
      CreateWindowExW(kFormExStyle, kMainFormClass, caption.c_str(), kFormStyle, layout.position.x,
                      layout.position.y, layout.clientSize.width, layout.clientSize.height, nullptr,
                      nullptr, GetModuleHandleW(nullptr), this);
  if (!hwnd_) throw std::runtime_error("The settings window was refused");
  dpi_ = WindowDpi(hwnd_);
  try {
    CreateFonts();
    CreateControls(resources);
    Layout();
  } catch (...) {
    DestroyWindow(hwnd_);
    throw;
  }

  icons_ = resources(layout.icon);
  SetIcons();
}

void MainFormWindow::SetIcons() {
  // The caption's small icon and Alt+Tab's big one, each drawn at the size the
  // window's dpi asks for, from the icon file's image of that size.
  IconHandle small(IconFromFile(icons_, SystemMetricForDpi(SM_CXSMICON, dpi_)));
  IconHandle big(IconFromFile(icons_, SystemMetricForDpi(SM_CXICON, dpi_)));
  if (!small || !big) return;
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  // The window holds the handles, not copies: the old ones go only now.
  smallIcon_ = std::move(small);
  bigIcon_ = std::move(big);
}

MainFormWindow::~MainFormWindow() {
  if (hwnd_) {
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

void MainFormWindow::CreateFonts() {
  LOGFONTW lf{};
  lf.lfHeight = -Scale(kFontHeight);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  wcsncpy(lf.lfFaceName, ChineseFace(), LF_FACESIZE - 1);
  font_.reset(CreateFontIndirectW(&lf));
  lf.lfWeight = FW_BOLD;
  lf.lfUnderline = TRUE;
  linkFont_.reset(CreateFontIndirectW(&lf));
}

void MainFormWindow::CreateControls(const Resources& resources) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  items_.resize(layout_.controls.size());
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    item.spec = layout_.controls[i];
    item.top = item.spec.top;
    const ControlKind kind = item.spec.kind;
    const wchar_t* cls = WC_STATICW;
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    DWORD exStyle = 0;
    switch (kind) {
      case ControlKind::Label:
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case ControlKind::LinkLabel:
        // A tab stop of the program's: it takes the focus from the keyboard
        // and shows it with a focus rectangle.
        style |= SS_LEFT | SS_NOPREFIX | SS_NOTIFY | WS_TABSTOP;
        break;
      case ControlKind::Image:
        style |= SS_OWNERDRAW;
        break;
      case ControlKind::FlatButton:
        // A static, not a button: the flat button never takes the focus.
        style |= SS_OWNERDRAW | SS_NOTIFY;
        break;
      case ControlKind::Button:
        cls = WC_BUTTONW;
        style |= WS_TABSTOP | (item.spec.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
      case ControlKind::GroupBox:
        cls = WC_BUTTONW;
        style |= BS_GROUPBOX;
        break;
      case ControlKind::CheckBox:
        // Not an automatic check box: the program decides the state.
        cls = WC_BUTTONW;
        style |= WS_TABSTOP | BS_CHECKBOX;
        break;
      case ControlKind::SpinEdit:
        cls = WC_EDITW;
        style |= WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL | WS_CLIPCHILDREN;
        exStyle |= WS_EX_CLIENTEDGE;
        break;
    }
    if (!platform::InClientArea(layout_, i)) {
      // Nobody can see it: no focus goes there, and a screen reader skips it.
      style &= ~(WS_VISIBLE | WS_TABSTOP);
    }
    const std::wstring caption = Wide(item.spec.caption);
    item.window = CreateWindowExW(
        exStyle, cls, caption.c_str(), style, 0, 0, 0, 0, hwnd_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)), instance, nullptr);
    if (!item.window) throw std::runtime_error("A control of the settings window was refused");
    // Later controls are drawn over earlier ones.
    SetWindowPos(item.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageW(
        item.window, WM_SETFONT,
        reinterpret_cast<WPARAM>(kind == ControlKind::LinkLabel ? linkFont_.get() : font_.get()),
        FALSE);
    SetWindowSubclass(item.window, ControlProc, i, reinterpret_cast<DWORD_PTR>(this));

    if (kind == ControlKind::CheckBox)
      SendMessageW(item.window, BM_SETCHECK, item.spec.checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (kind == ControlKind::SpinEdit) {
      // The arrows live inside the field's frame and only report: the
      // program reads, steps and writes the count itself.
      item.arrows = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                    item.window, nullptr, instance, nullptr);
      SendMessageW(item.arrows, UDM_SETRANGE32, static_cast<WPARAM>(-100), 100);
      SendMessageW(item.arrows, UDM_SETPOS32, 0, 0);
      UDACCEL accel{0, 1};
      SendMessageW(item.arrows, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
      // Only for what a screen reader asks of them.
      SetWindowSubclass(item.arrows, ControlProc, i, reinterpret_cast<DWORD_PTR>(this));
    }
    if (kind == ControlKind::Image || kind == ControlKind::FlatButton) {
      const auto load = [&](std::string_view name, Picture& picture) {
        const std::span<const std::uint8_t> data = resources(name);
        const bool isPng = data.size() >= 4 && data[0] == 0x89 && data[1] == 'P';
        picture.bitmap.reset(isPng ? PictureFromPng(data, picture.width, picture.height)
                                   : PictureFromBmp(data, picture.width, picture.height));
      };
      load(item.spec.resource, item.picture);
      load(std::string(item.spec.resource) + "@2x", item.large);
    }
  }
}

std::wstring MainFormWindow::SpokenName(int index) const {
  const platform::ControlSpec& spec = items_[static_cast<std::size_t>(index)].spec;
  if (!spec.spokenName.empty()) return Wide(spec.spokenName);
  if (spec.label >= 0 && static_cast<std::size_t>(spec.label) < items_.size())
    return Wide(items_[static_cast<std::size_t>(spec.label)].spec.caption);
  // A caption's blanks keep a group box's frame off its letters; a reader
  // has no use for them.
  std::wstring caption = Wide(spec.caption);
  const std::size_t first = caption.find_first_not_of(L' ');
  if (first == std::wstring::npos) return {};
  return caption.substr(first, caption.find_last_not_of(L' ') - first + 1);
}

int MainFormWindow::Scale(int value) const {
  return MulDiv(value, static_cast<int>(dpi_), 96);
}

RECT MainFormWindow::ControlRect(int index) const {
  const Item& item = items_[static_cast<std::size_t>(index)];
  int left = item.spec.left;
  int top = item.top;
  // A group box only frames its controls; they are the form's children,
  // placed relative to the box.
  if (item.spec.parent >= 0 && static_cast<std::size_t>(item.spec.parent) < items_.size()) {
    const Item& box = items_[static_cast<std::size_t>(item.spec.parent)];
    left += box.spec.left;
    top += box.top;
  }
  return RECT{Scale(left), Scale(top), Scale(left + item.spec.width),
              Scale(top + item.spec.height)};
}

void MainFormWindow::Layout() {
  const SIZE client{Scale(layout_.clientSize.width), Scale(layout_.clientSize.height)};
  const RECT frame = FrameFor(client, dpi_);
  SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame the system really drew may not be the one it predicted (a
  // window not yet told of its new dpi, a caption of another height): the
  // client area is what must come out right.
  RECT got;
  GetClientRect(hwnd_, &got);
  if (got.right != client.cx || got.bottom != client.cy) {
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left + client.cx - got.right,
                 frame.bottom - frame.top + client.cy - got.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (std::size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    const RECT r = ControlRect(static_cast<int>(i));
    MoveWindow(item.window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    if (item.arrows) {
      RECT inside;
      GetClientRect(item.window, &inside);
      const int w = std::min<int>(Scale(kArrowWidth), inside.right);
      MoveWindow(item.arrows, inside.right - w, 0, w, inside.bottom, TRUE);
      SendMessageW(item.window, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, w));
    }
  }
}

HWND MainFormWindow::Control(int control) const {
  if (control < 0 || static_cast<std::size_t>(control) >= items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(control)].window;
}

HWND MainFormWindow::Arrows(int control) const {
  if (control < 0 || static_cast<std::size_t>(control) >= items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(control)].arrows;
}

int MainFormWindow::IndexOf(HWND window) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].window == window || (items_[i].arrows && items_[i].arrows == window))
      return static_cast<int>(i);
  }
  return -1;
}

void MainFormWindow::SetChecked(int control, bool checked) {
  if (HWND box = Control(control))
    SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainFormWindow::SetText(int control, std::string_view text) {
  HWND window = Control(control);
  if (!window) return;
  const std::wstring wide = Wide(text);
  settingText_ = true;
  SetWindowTextW(window, wide.c_str());
  settingText_ = false;
}

void MainFormWindow::SetTop(int control, int top) {
  if (!Control(control)) return;
  items_[static_cast<std::size_t>(control)].top = top;
  const RECT r = ControlRect(control);
  SetWindowPos(Control(control), nullptr, r.left, r.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainFormWindow::Focus(int control) {
  HWND window = Control(control);
  if (!window) return;
  // A hidden window is not given the focus; it goes there when shown.
  lastFocus_ = window;
  if (IsWindowVisible(hwnd_)) SetFocus(window);
}

void MainFormWindow::Send(int control, ControlInputKind kind, platform::Point point,
                          std::string_view text) {
  if (events_.input) events_.input(control, platform::ControlInput{kind, point, text});
}

void MainFormWindow::Fail() {
  if (events_.failed) {
    events_.failed(std::current_exception());
  } else {
    std::terminate();
  }
}

// --- Drawing ------------------------------------------------------------------

void MainFormWindow::DrawPicture(HDC dc, const Picture& picture, const RECT& to) const {
  if (!picture.bitmap) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, picture.bitmap.get());
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  GdiAlphaBlend(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, source, 0, 0,
                picture.width, picture.height, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

const MainFormWindow::Picture& MainFormWindow::Shown(const Item& item) const {
  // From 144 dpi on, the twice-sized drawing is the nearer one: shrunk, it stays sharp
  // where the small one, blown up, would show its pixels.
  const bool large = dpi_ >= 144 && item.large.bitmap && item.picture.bitmap &&
                     item.large.width == 2 * item.picture.width &&
                     item.large.height == 2 * item.picture.height;
  return large ? item.large : item.picture;
}

SIZE MainFormWindow::PictureSource(int control) const {
  if (control < 0 || static_cast<std::size_t>(control) >= items_.size()) return {0, 0};
  const Picture& shown = Shown(items_[static_cast<std::size_t>(control)]);
  return {shown.width, shown.height};
}

void MainFormWindow::Draw(const DRAWITEMSTRUCT& draw) {
  const int index = IndexOf(draw.hwndItem);
  if (index < 0) return;
  const Item& item = items_[static_cast<std::size_t>(index)];
  const RECT& box = draw.rcItem;
  FillRect(draw.hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
  if (item.spec.kind == ControlKind::Image) {
    DrawPicture(draw.hDC, Shown(item),
                {box.left, box.top, box.left + Scale(item.picture.width),
                 box.top + Scale(item.picture.height)});
    return;
  }
  // A flat button has no face of its own: what lies under it shows through.
  RECT mine = ControlRect(index);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& under = items_[i];
    if (static_cast<int>(i) == index || under.spec.kind != ControlKind::Image) continue;
    const RECT at = ControlRect(static_cast<int>(i));
    DrawPicture(
        draw.hDC, Shown(under),
        {at.left - mine.left, at.top - mine.top, at.left - mine.left + Scale(under.picture.width),
         at.top - mine.top + Scale(under.picture.height)});
  }
  const int shift = item.pressed && item.hot ? 1 : 0;
  const int w = Scale(item.picture.width), h = Scale(item.picture.height);
  const int x = box.left + (box.right - box.left - w) / 2 + shift;
  const int y = box.top + (box.bottom - box.top - h) / 2 + shift;
  DrawPicture(draw.hDC, Shown(item), {x, y, x + w, y + h});
  if (item.hot) {
    RECT edge = box;
    DrawEdge(draw.hDC, &edge, item.pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
}

// --- Messages -----------------------------------------------------------------

LRESULT CALLBACK MainFormWindow::FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* self =
        static_cast<MainFormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainFormWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  try {
    return self->HandleForm(msg, wParam, lParam);
  } catch (...) {
    self->Fail();
    return 0;
  }
}

LRESULT MainFormWindow::HandleForm(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND: {
      const int index = IndexOf(reinterpret_cast<HWND>(lParam));
      if (index < 0) break;
      const ControlKind kind = items_[static_cast<std::size_t>(index)].spec.kind;
      const WORD code = HIWORD(wParam);
      if (code == BN_CLICKED && (kind == ControlKind::Button || kind == ControlKind::CheckBox)) {
        Send(index, ControlInputKind::Click);
      } else if (code == EN_CHANGE && kind == ControlKind::SpinEdit && !settingText_) {
        const std::string text = Utf8(WindowText(items_[static_cast<std::size_t>(index)].window));
        Send(index, ControlInputKind::TextEdited, {}, text);
      }
      return 0;
    }
    case WM_DRAWITEM:
      Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      const int index = IndexOf(reinterpret_cast<HWND>(lParam));
      if (index >= 0 && items_[static_cast<std::size_t>(index)].spec.kind == ControlKind::LinkLabel)
        SetTextColor(dc, GetSysColor(COLOR_HOTLIGHT));
      else
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CONTEXTMENU: {
      // Controls pass a right click up here; the count field keeps its own
      // menu and never does.
      const auto from = reinterpret_cast<HWND>(wParam);
      const int index = from == hwnd_ ? -1 : IndexOf(from);
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // From the keyboard (Shift+F10, the menu key) both halves are -1; the
      // whole lParam is -1 only where the system sign-extends it, so it is
      // the halves that tell.
      if (at.x == -1 && at.y == -1) at = KeyboardMenuPoint(index);
      Send(index, ControlInputKind::RightClick, {at.x, at.y});
      return 0;
    }
    case WM_ACTIVATE:
      // Coming back to the window gives the focus back to the control that
      // had it, as a dialog would.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IndexOf(focus) >= 0) lastFocus_ = focus;
        return 0;
      }
      if (lastFocus_ && IsWindow(lastFocus_)) {
        SetFocus(lastFocus_);
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // The window itself takes no keys: the focus goes on to its control.
      if (lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(hwnd_)) SetFocus(lastFocus_);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const bool visible = IsWindowVisible(hwnd_) != FALSE;
      if (visible != shown_) {
        shown_ = visible;
        if (events_.shown) events_.shown(visible);
        // Hidden while it was the active window, it stays the active one and
        // is not activated again when shown: the focus that it kept on
        // itself goes to the control now.
        if (visible && GetFocus() == hwnd_ && lastFocus_ && IsWindow(lastFocus_))
          SetFocus(lastFocus_);
      }
      break;
    }
    case WM_DPICHANGED: {
      dpi_ = HIWORD(wParam);
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      CreateFonts();
      for (const Item& item : items_) {
        SendMessageW(item.window, WM_SETFONT,
                     reinterpret_cast<WPARAM>(
                         item.spec.kind == ControlKind::LinkLabel ? linkFont_.get() : font_.get()),
                     TRUE);
      }
      Layout();
      SetIcons();
      return 0;
    }
    case WM_CLOSE:
      // The window stays; the program decides what a close request means.
      if (events_.close) events_.close();
      return 0;
    default:
      break;
  }
  if (events_.other) return events_.other(hwnd_, msg, wParam, lParam);
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

LRESULT CALLBACK MainFormWindow::ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR index, DWORD_PTR ref) {
  auto* self = reinterpret_cast<MainFormWindow*>(ref);
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, ControlProc, index);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
  }
  try {
    return self->HandleControl(hwnd, static_cast<int>(index), msg, wParam, lParam);
  } catch (...) {
    self->Fail();
    return 0;
  }
}

POINT MainFormWindow::KeyboardMenuPoint(int index) const {
  // The menu opens at the top left corner of the control with the focus, kept
  // inside the client area (Button1 lies below it); for the window itself,
  // at the client area's corner.
  RECT client;
  GetClientRect(hwnd_, &client);
  POINT at{0, 0};
  if (index >= 0) {
    const RECT r = ControlRect(index);
    at = {std::clamp<LONG>(r.left, 0, client.right > 0 ? client.right - 1 : 0),
          std::clamp<LONG>(r.top, 0, client.bottom > 0 ? client.bottom - 1 : 0)};
  }
  ClientToScreen(hwnd_, &at);
  return at;
}

bool MainFormWindow::HandleKey(int index, WPARAM key) {
  switch (key) {
    case VK_TAB:
      Send(index,
           GetKeyState(VK_SHIFT) < 0 ? ControlInputKind::KeyBackTab : ControlInputKind::KeyTab);
      return true;
    case VK_RETURN:
      Send(index, ControlInputKind::KeyEnter);
      return true;
    case VK_UP:
      Send(index, ControlInputKind::KeyUp);
      return true;
    case VK_DOWN:
      Send(index, ControlInputKind::KeyDown);
      return true;
    default:
      return false;
  }
}

LRESULT MainFormWindow::HandleChar(HWND hwnd, int index, WPARAM wParam, LPARAM lParam) {
  const auto unit = static_cast<wchar_t>(wParam);
  // Tab and Enter went to the program as keys.
  if (unit == L'\t' || unit == L'\r' || unit == L'\n') return 0;
  if (items_[static_cast<std::size_t>(index)].spec.kind != ControlKind::SpinEdit)
    return DefSubclassProc(hwnd, WM_CHAR, wParam, lParam);
  // A character beyond the first 65,536 arrives as two messages; the
  // program sees it once, whole.
  if (IS_HIGH_SURROGATE(unit)) {
    pendingHigh_ = unit;
    return 0;
  }
  const wchar_t high = IS_LOW_SURROGATE(unit) ? pendingHigh_ : 0;
  pendingHigh_ = 0;
  char32_t ch = unit;
  if (high) ch = 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00);
  if (events_.character && !events_.character(index, ch)) return 0;
  if (high) DefSubclassProc(hwnd, WM_CHAR, high, lParam);
  return DefSubclassProc(hwnd, WM_CHAR, wParam, lParam);
}

LRESULT MainFormWindow::HandleMouse(HWND hwnd, int index, UINT msg, LPARAM lParam) {
  Item& item = items_[static_cast<std::size_t>(index)];
  const auto redraw = [&] { InvalidateRect(hwnd, nullptr, FALSE); };
  switch (msg) {
    case WM_MOUSEMOVE: {
      RECT client;
      GetClientRect(hwnd, &client);
      const bool inside = PtInRect(&client, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE;
      if (inside && !item.hot) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
      }
      if (inside != item.hot) {
        item.hot = inside;
        redraw();
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      if (item.hot && GetCapture() != hwnd) {
        item.hot = false;
        redraw();
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      item.pressed = true;
      item.hot = true;
      SetCapture(hwnd);
      redraw();
      return 0;
    case WM_LBUTTONUP: {
      if (!item.pressed) return 0;
      const bool clicked = item.hot;
      item.pressed = false;
      ReleaseCapture();
      redraw();
      if (clicked) Send(index, ControlInputKind::Click);
      return 0;
    }
    case WM_CAPTURECHANGED:
      item.pressed = false;
      redraw();
      return 0;
    default:
      return 0;
  }
}

LRESULT MainFormWindow::HandleControl(HWND hwnd, int index, UINT msg, WPARAM wParam,
                                      LPARAM lParam) {
  const ControlKind kind = items_[static_cast<std::size_t>(index)].spec.kind;
  const bool clickable = kind == ControlKind::LinkLabel || kind == ControlKind::FlatButton;
  if (hwnd == items_[static_cast<std::size_t>(index)].arrows && msg != WM_GETOBJECT)
    return DefSubclassProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_KEYDOWN:
      if (HandleKey(index, wParam)) return 0;
      break;
    case WM_CHAR:
      return HandleChar(hwnd, index, wParam, lParam);
    case WM_SETFOCUS: {
      const LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
      lastFocus_ = hwnd;
      if (kind == ControlKind::LinkLabel) InvalidateRect(hwnd, nullptr, TRUE);
      Send(index, ControlInputKind::Focus);
      return result;
    }
    case WM_KILLFOCUS:
      if (kind == ControlKind::LinkLabel) InvalidateRect(hwnd, nullptr, TRUE);
      break;
    case WM_PAINT:
      if (kind == ControlKind::LinkLabel && GetFocus() == hwnd) {
        // A static draws no focus of its own: the link draws its rectangle
        // over the text the static has drawn.
        const LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
        RECT r;
        GetClientRect(hwnd, &r);
        HDC dc = GetDC(hwnd);
        DrawFocusRect(dc, &r);
        ReleaseDC(hwnd, dc);
        return result;
      }
      break;
    case WM_NOTIFY: {
      // The count field's arrows report to the field, their parent.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->code == UDN_DELTAPOS &&
          header->hwndFrom == items_[static_cast<std::size_t>(index)].arrows) {
        const auto* delta = reinterpret_cast<const NMUPDOWN*>(lParam);
        Send(index, delta->iDelta > 0 ? ControlInputKind::StepUp : ControlInputKind::StepDown);
        return TRUE;  // the arrows keep no position of their own
      }
      break;
    }
    case WM_GETOBJECT:
      if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
        // The arrows are read as the field's, by its name.
        const bool arrows = hwnd == items_[static_cast<std::size_t>(index)].arrows;
        if (const LRESULT object = AccessibleClientOf(
                hwnd, wParam, SpokenName(index), arrows ? ROLE_SYSTEM_SPINBUTTON : RoleOf(kind)))
          return object;
      }
      break;
    case WM_SETCURSOR:
      if (kind == ControlKind::LinkLabel) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (clickable) return HandleMouse(hwnd, index, msg, lParam);
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, msg, wParam, lParam);
}

}  // namespace buzzmote::win32
