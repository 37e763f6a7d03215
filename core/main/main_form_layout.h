// The settings window as one table: every backend builds its window from it
// and the main form addresses its controls by these indices.
#pragma once

#include <algorithm>
#include <array>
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

// Button1 sits below the client area on purpose: it is the first tab stop,
// so it takes the focus on the first showing and Enter then does nothing.
// The link is the last tab stop, so that a keyboard alone can open it.
inline constexpr std::array<ControlSpec, kControlCount> kMainFormControls{{
    {"lbHomePage", ControlKind::LinkLabel, -1, 152, 160, 112, 13, "更多...", 3, false, "", false},
    {"Image1", ControlKind::Image, -1, 8, 2, 128, 175, "", -1, false, "IMAGE1", false},
    {"bLike", ControlKind::FlatButton, -1, 73, 56, 53, 25, "", -1, false, "LIKEGLYPH", false},
    {"Button1", ControlKind::Button, -1, 8, 200, 41, 25, "Button1", 0, false, "", false},
    {"GroupBox1", ControlKind::GroupBox, -1, 152, 12, 265, 133, " 设置 ", 1, false, "", false},
    {"chbFlyFromCursor", ControlKind::CheckBox, GroupBox1, 16, 24, 195, 17, "触碰到鼠标时飞走", 3,
     true, "", false},
    {"chbOnTop", ControlKind::CheckBox, GroupBox1, 16, 48, 97, 17, "总在最前", 0, true, "", false},
    {"chbStartup", ControlKind::CheckBox, GroupBox1, 16, 72, 125, 17, "启动软件时载入", 1, true, "",
     false},
    {"Label1", ControlKind::Label, GroupBox1, 16, 104, 100, 13, "载入数量", -1, false, "", false},
    {"sedFly", ControlKind::SpinEdit, GroupBox1, 128, 96, 49, 22, "5", 2, false, "", false},
    {"bOK", ControlKind::Button, -1, 342, 152, 75, 25, "确定", 2, false, "", true},
}};

inline constexpr platform::FormLayout kMainFormLayout{
    "frmMain", "Buzzmote 1.5", {527, 339}, {427, 188}, "FORMICON", kMainFormControls};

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
// the controls inside it.
constexpr bool TakesFocus(const ControlSpec& c) {
  return c.tabOrder >= 0 && c.kind != ControlKind::GroupBox;
}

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
        if (TakesFocus(kMainFormControls[inner])) order[n++] = inner;
      }
    } else if (TakesFocus(kMainFormControls[top])) {
      order[n++] = top;
    }
  }
  for (int i = n; i < kControlCount; ++i)
    order[i] = -1;
  return order;
}

inline constexpr std::array<int, kControlCount> kTabSequence = TabSequence();

static_assert(kTabSequence[0] == Button1 && kTabSequence[1] == chbOnTop &&
                  kTabSequence[2] == chbStartup && kTabSequence[3] == sedFly &&
                  kTabSequence[4] == chbFlyFromCursor && kTabSequence[5] == bOK &&
                  kTabSequence[6] == lbHomePage && kTabSequence[7] == -1,
              "the tab order of the settings window");

}  // namespace buzzmote::main
