// The settings window as one table: every backend builds its window from it
// and the main form addresses its controls by these indices.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace buzzmote::main {

// Indices into kMainFormControls, in creation order (later ones are drawn
// over earlier ones).
enum Control : int {
  lbHomePage,
  Image1,
  bLike,
  Button1,
  GroupBox1,
  chbFlyFromCursor,
  chbOnTop,
  chbStartup,
  Label1,
  sedFly,
  bOK,
  kControlCount
};

using platform::ControlKind;
using platform::ControlSpec;

// Button1 sits below the client area, where nobody sees it: it keeps its
// place in the table, but no keyboard focus or screen reader goes there.
// The link is the last tab stop, so that a keyboard alone can open it.
// The count field is read out by its label; the picture and the like glyph,
// which have no caption, by names of their own.
inline constexpr std::array<ControlSpec, kControlCount> kMainFormControls{{
    {"lbHomePage", ControlKind::LinkLabel, -1, 152, 160, 112, 13, "更多...", 3, false, "", false,
     -1, ""},
    {"Image1", ControlKind::Image, -1, 8, 2, 128, 175, "", -1, false, "IMAGE1", false, -1,
     "竖起大拇指的卡通人物"},
    {"bLike", ControlKind::FlatButton, -1, 73, 56, 53, 25, "", -1, false, "LIKEGLYPH", false, -1,
     "赞"},
    {"Button1", ControlKind::Button, -1, 8, 200, 41, 25, "Button1", 0, false, "", false, -1, ""},
    {"GroupBox1", ControlKind::GroupBox, -1, 152, 12, 265, 133, " 设置 ", 1, false, "", false, -1,
     ""},
    {"chbFlyFromCursor", ControlKind::CheckBox, GroupBox1, 16, 24, 195, 17, "触碰到鼠标时飞走", 3,
     true, "", false, -1, ""},
    {"chbOnTop", ControlKind::CheckBox, GroupBox1, 16, 48, 97, 17, "总在最前", 0, true, "", false,
     -1, ""},
    {"chbStartup", ControlKind::CheckBox, GroupBox1, 16, 72, 125, 17, "启动软件时载入", 1, true, "",
     false, -1, ""},
    {"Label1", ControlKind::Label, GroupBox1, 16, 104, 100, 13, "载入数量", -1, false, "", false,
     -1, ""},
    {"sedFly", ControlKind::SpinEdit, GroupBox1, 128, 96, 49, 22, "5", 2, false, "", false, Label1,
     ""},
    {"bOK", ControlKind::Button, -1, 342, 152, 75, 25, "确定", 2, false, "", true, -1, ""},
}};

inline constexpr platform::FormLayout kMainFormLayout{"frmMain",  "Buzzmote 1.5", {527, 339},
                                                      {427, 188}, "FORMICON",     kMainFormControls,
                                                      "增加",     "减少"};

constexpr bool NamesMatchIndices() {
  constexpr std::array<std::string_view, kControlCount> names{
      "lbHomePage", "Image1",     "bLike",  "Button1", "GroupBox1", "chbFlyFromCursor",
      "chbOnTop",   "chbStartup", "Label1", "sedFly",  "bOK"};
  for (int i = 0; i < kControlCount; ++i) {
    if (kMainFormControls[i].name != names[i]) return false;
  }
  return true;
}
static_assert(NamesMatchIndices(), "control indices out of step with the table");

// Whether the keyboard focus can rest on a control: a group box only orders
// the controls inside it, and a control that cannot be seen takes no focus.
constexpr bool TakesFocus(int control) {
  const ControlSpec& c = kMainFormControls[control];
  return c.tabOrder >= 0 && c.kind != ControlKind::GroupBox &&
         platform::InClientArea(kMainFormLayout, static_cast<std::size_t>(control));
}

// Whether a screen reader has a name to read for every control: its caption,
// its label's, or a name of its own.
constexpr bool EveryControlHasASpokenName(std::span<const ControlSpec> controls) {
  for (const ControlSpec& c : controls) {
    if (c.kind == ControlKind::SpinEdit && c.label < 0) return false;
    if (c.label >= 0 && (c.label >= static_cast<int>(controls.size()) ||
                         controls[c.label].kind != ControlKind::Label))
      return false;
    if (c.kind != ControlKind::SpinEdit && c.label < 0 && c.caption.empty() && c.spokenName.empty())
      return false;
  }
  return true;
}
static_assert(EveryControlHasASpokenName(kMainFormControls),
              "a control a screen reader cannot name");

// The focus order that Tab follows: the form's tab stops by tab order, a
// group box standing for its own controls in their tab order.
constexpr std::array<int, kControlCount> TabSequence() {
  std::array<int, kControlCount> order{};
  int n = 0;
  auto byTabOrder = [](int parent) {
    std::array<int, kControlCount> children{};
    int count = 0;
    for (int i = 0; i < kControlCount; ++i) {
      if (kMainFormControls[i].parent == parent && kMainFormControls[i].tabOrder >= 0)
        children[count++] = i;
    }
    std::sort(children.begin(), children.begin() + count, [](int a, int b) {
      return kMainFormControls[a].tabOrder < kMainFormControls[b].tabOrder;
    });
    for (int i = count; i < kControlCount; ++i)
      children[i] = -1;
    return children;
  };
  for (int top : byTabOrder(-1)) {
    if (top < 0) break;
    if (kMainFormControls[top].kind == ControlKind::GroupBox) {
      for (int inner : byTabOrder(top)) {
        if (inner < 0) break;
        if (TakesFocus(inner)) order[n++] = inner;
      }
    } else if (TakesFocus(top)) {
      order[n++] = top;
    }
  }
  for (int i = n; i < kControlCount; ++i)
    order[i] = -1;
  return order;
}

inline constexpr std::array<int, kControlCount> kTabSequence = TabSequence();

static_assert(kTabSequence[0] == chbOnTop && kTabSequence[1] == chbStartup &&
                  kTabSequence[2] == sedFly && kTabSequence[3] == chbFlyFromCursor &&
                  kTabSequence[4] == bOK && kTabSequence[5] == lbHomePage && kTabSequence[6] == -1,
              "the tab order of the settings window");

}  // namespace buzzmote::main
