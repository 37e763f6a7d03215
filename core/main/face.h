// The program's own texts in the user's language: the settings window, the
// tray menu and the home page. The program was written for Chinese readers;
// everyone else gets an English face. Texts the system produces (its error
// texts) and the program's message boxes, which were English already, are
// the same in both.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "core/main/main_form_layout.h"
#include "core/main/tray_menu.h"
#include "platform/platform.h"

namespace buzzmote::main {

enum class Language { Chinese, English };

// `code` as the platform reports the user's language (ISO 639).
constexpr Language LanguageOf(std::string_view code) {
  return code == "zh" ? Language::Chinese : Language::English;
}

// A caption in another language, and the control's size where the Chinese
// one is too small for it (0: the size stays).
struct Translation {
  int control = 0;
  std::string_view caption;
  int width = 0;
  int height = 0;
};

// Each must fit its control in the window's font: a caption that outgrew
// its control gets the size it needs here, never a clipped text.
inline constexpr std::array<Translation, 7> kEnglishControls{{
    {lbHomePage, "More..."},
    {GroupBox1, " Settings "},
    {chbFlyFromCursor, "Fly away when touched"},
    {chbOnTop, "Always on top"},
    {chbStartup, "Start at login"},
    {Label1, "Flies at start"},
    {bOK, "OK"},
}};

// What a screen reader says of the controls without a caption.
struct SpokenName {
  int control = 0;
  std::string_view name;
};

inline constexpr std::array<SpokenName, 2> kEnglishSpokenNames{{
    {Image1, "Cartoon figure giving a thumbs-up"},
    {bLike, "Like"},
}};

inline constexpr std::array<std::string_view, kMenuItemCount> kEnglishMenu{
    "Settings",    "",          "", "",         "",    "", "Add a fly",
    "Add 5 flies", "Clear all", "", "About...", "Exit"};

constexpr std::array<platform::ControlSpec, kControlCount> Translated(
    std::span<const Translation> translations, std::span<const SpokenName> spoken) {
  std::array<platform::ControlSpec, kControlCount> out{};
  for (int i = 0; i < kControlCount; ++i)
    out[i] = kMainFormControls[i];
  for (const Translation& t : translations) {
    out[t.control].caption = t.caption;
    if (t.width) out[t.control].width = t.width;
    if (t.height) out[t.control].height = t.height;
  }
  for (const SpokenName& n : spoken)
    out[n.control].spokenName = n.name;
  return out;
}

constexpr std::array<platform::MenuItem, kMenuItemCount> TranslatedMenu(
    const std::array<std::string_view, kMenuItemCount>& captions) {
  std::array<platform::MenuItem, kMenuItemCount> out{};
  for (int i = 0; i < kMenuItemCount; ++i) {
    out[i] = kTrayMenu[i];
    out[i].caption = captions[i];
  }
  return out;
}

inline constexpr std::array<platform::ControlSpec, kControlCount> kEnglishFormControls =
    Translated(kEnglishControls, kEnglishSpokenNames);
inline constexpr platform::FormLayout kEnglishFormLayout{kMainFormLayout.name,
                                                         kMainFormLayout.caption,
                                                         kMainFormLayout.position,
                                                         kMainFormLayout.clientSize,
                                                         kMainFormLayout.icon,
                                                         kEnglishFormControls,
                                                         "Increase",
                                                         "Decrease"};
inline constexpr std::array<platform::MenuItem, kMenuItemCount> kEnglishMenuItems =
    TranslatedMenu(kEnglishMenu);

// Told once, at start, where the desktop shows no tray icon: the launcher's
// actions are then the only way to the settings and to Exit.
inline constexpr std::string_view kChineseNoTray =
    "此桌面没有托盘图标。打开设置、增加或清除苍蝇、退出：请使用 Buzzmote "
    "启动器的操作（在应用程序菜单或程序坞中右击它），或运行 buzzmote --settings、"
    "buzzmote --exit。";
inline constexpr std::string_view kEnglishNoTray =
    "This desktop shows no tray icon. To open the settings, add or clear flies, or exit, "
    "use the actions of the Buzzmote launcher (right-click it in the applications menu or "
    "dock), or run buzzmote --settings or buzzmote --exit.";

struct Face {
  const platform::FormLayout& form;
  std::span<const platform::MenuItem> menu;
  std::string_view homePage;
  std::string_view likePage;
  std::string_view noTray;
};

inline constexpr Face kChineseFace{kMainFormLayout, kTrayMenu, kHomePage, kLikePage,
                                   kChineseNoTray};
inline constexpr Face kEnglishFace{kEnglishFormLayout, kEnglishMenuItems, kEnglishHomePage,
                                   kLikePage, kEnglishNoTray};

constexpr const Face& FaceOf(Language language) {
  return language == Language::Chinese ? kChineseFace : kEnglishFace;
}

// Everything but the texts and the sizes made for them stays as the Chinese
// window has it: positions, tab order, states, the menu's items.
constexpr bool OnlyTextsDiffer() {
  for (int i = 0; i < kControlCount; ++i) {
    const auto &a = kMainFormControls[i], &b = kEnglishFormControls[i];
    if (a.name != b.name || a.kind != b.kind || a.parent != b.parent || a.left != b.left ||
        a.top != b.top || a.tabOrder != b.tabOrder || a.checked != b.checked ||
        a.resource != b.resource || a.isDefault != b.isDefault || a.label != b.label ||
        a.spokenName.empty() != b.spokenName.empty())
      return false;
    if ((a.caption.empty() || a.kind == platform::ControlKind::SpinEdit || a.name == "Button1") &&
        a.caption != b.caption)
      return false;
  }
  for (int i = 0; i < kMenuItemCount; ++i) {
    const auto &a = kTrayMenu[i], &b = kEnglishMenuItems[i];
    if (a.name != b.name || a.separator != b.separator || a.visible != b.visible ||
        a.isDefault != b.isDefault || (a.caption.empty() != b.caption.empty()))
      return false;
  }
  return true;
}
static_assert(OnlyTextsDiffer(), "the English face differs in more than its texts");
static_assert(EveryControlHasASpokenName(kEnglishFormControls),
              "a control a screen reader cannot name");

}  // namespace buzzmote::main
