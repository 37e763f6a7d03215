// The tray icon's popup menu, which is also the settings window's context
// menu. TrackPopupMenu answers with an index into this table.
#pragma once

#include <array>
#include <string_view>

#include "platform/platform.h"

namespace buzzmote::main {

enum MenuIndex : int {
  Settings1,
  Mode1,  // the four entries never shown
  N1,
  Mode1On,
  Mode1Off,
  N2,
  pmiAdd,
  Add5flies1,
  Closeallflies1,
  N4,
  pmiAbout,
  pmiExit,
  kMenuItemCount
};

inline constexpr std::array<platform::MenuItem, kMenuItemCount> kTrayMenu{{
    {"Settings1", "设置", false, true, true},
    {"Mode1", "", false, false, false},
    {"N1", "", true, false, false},
    {"Mode1On", "", false, false, false},
    {"Mode1Off", "", false, false, false},
    {"N2", "", true, true, false},
    {"pmiAdd", "增加", false, true, false},
    {"Add5flies1", "添加 5 只", false, true, false},
    {"Closeallflies1", "清除全部", false, true, false},
    {"N4", "", true, true, false},
    {"pmiAbout", "关于...", false, true, false},
    {"pmiExit", "退出", false, true, false},
}};

// The tray icon's record: one icon, known by the main form's window and id 1.
inline constexpr unsigned kTrayIconId = 1;
inline constexpr unsigned kTrayNotifyMessage = 1025;  // WM_USER + 1
inline constexpr std::string_view kTrayTip = "Buzzmote";

// Tray mouse events arrive as TrayNotify; the chosen menu item is run later,
// when this message of the program's own comes (WM_APP).
inline constexpr unsigned kMenuCommandMessage = 0x8000;
inline constexpr unsigned kNullMessage = 0;      // WM_NULL
inline constexpr unsigned kCloseRequest = 1127;  // WM_USER + 103, from another process

// The maker's site: its home page is Chinese, with an English one beside it;
// the like page lies at the site's root, whatever the language.
inline constexpr std::string_view kHomePage = "https://buzzmote.example.org/";
inline constexpr std::string_view kEnglishHomePage = "https://buzzmote.example.org/en/";
inline constexpr std::string_view kLikePage = "https://buzzmote.example.org/buzzmotelike.html";

}  // namespace buzzmote::main
