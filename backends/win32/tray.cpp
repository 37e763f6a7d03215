/*
 * Builds the tray icon and the tray's popup menu. IconFromFile reads an .ico file held in memory,
 * picks the image nearest the wanted size and makes an HICON of it. TrayIconSide works out that
 * size from the system's dpi; the dpi calls are looked up at run time, and GetSystemMetrics stands
 * in where they are absent. NotifyIcon fills a first-version NOTIFYICONDATAW and hands it to the
 * shell, and TrackPopupMenu builds a menu from the items and maps the chosen command back to an
 * index. Icon and Menu each own one handle and destroy it at the end of their scope.
 */
#include "backends/win32/tray.h"

#include "backends/win32/system.h"

#include <shellapi.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "backends/win32/process.h"
#include "backends/win32/text.h"

namespace buzzmote::win32 {

namespace {

// Little-endian: bytes 10 00 00 00 read as 16.
std::uint32_t Little32(const std::uint8_t* p) {
  return p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

class Icon {
 public:
  explicit Icon(HICON icon) : icon_(icon) {}
  ~Icon() {
    if (icon_) DestroyIcon(icon_);
  }
  Icon(const Icon&) = delete;
  Icon& operator=(const Icon&) = delete;
  HICON get() const { return icon_; }

 private:
  HICON icon_;
};

class Menu {
 public:
  Menu() : menu_(CreatePopupMenu()) {}
  ~Menu() {
    if (menu_) DestroyMenu(menu_);
  }
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;
  HMENU get() const { return menu_; }

 private:
  HMENU menu_;
};

}  // namespace

// Picks the smallest image at least `side` wide, or the widest one when none is that wide. For
// side 16 and widths 32, 16, 48: 32 is taken first, then 16 replaces it (at least 16 and under
// 32), and 48 does not. For side 20 and widths 16, 32: 16 is under 20, so the wider 32 replaces
// it.
HICON IconFromFile(std::span<const std::uint8_t> ico, int side) {
  // ICONDIR: reserved, type 1, count; then 16-byte entries pointing into the file.
  if (ico.size() < 6 || ico[0] != 0 || ico[1] != 0 || ico[2] != 1 || ico[3] != 0) return nullptr;
  const std::size_t count = ico[4] | std::size_t{ico[5]} << 8;
  // All count entries of 16 bytes each must lie inside the data.
  if (count == 0 || ico.size() < 6 + count * 16) return nullptr;
  std::size_t best = count;
  int bestWidth = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = &ico[6 + i * 16];
    // A width byte of 0 stands for 256.
    const int width = entry[0] ? entry[0] : 256;
    const bool better = best == count ||
                        (bestWidth < side ? width > bestWidth : width >= side && width < bestWidth);
    if (better) {
      best = i;
      bestWidth = width;
    }
  }
  const std::uint8_t* entry = &ico[6 + best * 16];
  const std::uint32_t size = Little32(entry + 8);
  const std::uint32_t offset = Little32(entry + 12);
  // The offset is checked first, so ico.size() - offset cannot wrap, and the size is compared
  // without adding offset + size.
  if (size == 0 || offset > ico.size() || size > ico.size() - offset) return nullptr;
  // The picked image is scaled to side by side.
  return CreateIconFromResourceEx(const_cast<BYTE*>(&ico[offset]), size, TRUE, 0x00030000, side,
                                  side, LR_DEFAULTCOLOR);
}

int SystemMetricForDpi(int index, unsigned dpi) {
  using ForDpiFn = int(WINAPI*)(int, UINT);
  // Looked up once, on the first call.
  static const auto forDpi = reinterpret_cast<ForDpiFn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetSystemMetricsForDpi")));
  return forDpi ? forDpi(index, dpi) : GetSystemMetrics(index);
}

int TrayIconSide() {
  using DpiFn = UINT(WINAPI*)();
  static const auto systemDpi = reinterpret_cast<DpiFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
  // The taskbar is drawn at the system's dpi, whichever monitor it is on.
  return systemDpi ? SystemMetricForDpi(SM_CXSMICON, systemDpi()) : GetSystemMetrics(SM_CXSMICON);
}

HICON TrayIcon(platform::IconId icon, int side) {
  // The main form's icon comes from the FORMICON RCDATA resource read as an .ico file, and a
  // missing resource gives a null icon. Every other id loads the MAINICON icon resource.
  if (icon == platform::IconId::MainForm) return IconFromFile(FindResource("FORMICON"), side);
  return static_cast<HICON>(
      LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, side, side, LR_DEFAULTCOLOR));
}

bool NotifyIcon(platform::TrayAction action, HWND window, const platform::TrayIconData& data) {
  NOTIFYICONDATAW nid{};
  // Only the first version's fields are filled and read, so the tip has room for 64 characters.
  nid.cbSize = NOTIFYICONDATAW_V1_SIZE;
  nid.hWnd = window;
  nid.uID = data.id;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = data.callbackMessage;
  // Icon destroys the handle when NotifyIcon returns.
  Icon icon(TrayIcon(data.icon, TrayIconSide()));
  nid.hIcon = icon.get();
  // The first version's tip holds 63 characters and the closing zero.
  const std::wstring tip = Wide(data.tip).substr(0, 63);
  std::wmemcpy(nid.szTip, tip.c_str(), tip.size() + 1);
  // Any action other than Delete or Modify adds the icon.
  DWORD message = NIM_ADD;
  if (action == platform::TrayAction::Delete) message = NIM_DELETE;
  if (action == platform::TrayAction::Modify) message = NIM_MODIFY;
  // The shell copies the icon: it can go once the call returns.
  return Shell_NotifyIconW(message, &nid) != FALSE;
}

// Returns the index of the chosen item in `items`, or -1 when the menu cannot be made or nothing
// is chosen. TPM_RETURNCMD makes the call return the command instead of posting it to the owner.
int TrackPopupMenu(HWND owner, std::span<const platform::MenuItem> items, platform::Point at) {
  Menu menu;
  if (!menu.get()) return -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const platform::MenuItem& item = items[i];
    // A hidden item keeps its number, so the indices stay those of `items`: with item 1 hidden,
    // item 2 is still command 3.
    if (!item.visible) continue;
    // Commands are the item's index plus one: 0 is what the menu returns when nothing is chosen.
    const UINT_PTR command = i + 1;
    if (item.separator) {
      AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
      continue;
    }
    AppendMenuW(menu.get(), MF_STRING, command, Wide(item.caption).c_str());
    // FALSE makes the argument a command, not a position.
    if (item.isDefault) SetMenuDefaultItem(menu.get(), static_cast<UINT>(command), FALSE);
  }
  const int chosen =
      ::TrackPopupMenu(menu.get(), TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, owner, nullptr);
  return chosen > 0 ? chosen - 1 : -1;
}

}  // namespace buzzmote::win32
