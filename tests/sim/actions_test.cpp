// The scripted user: what each action delivers, and when it misses.
#include <gtest/gtest.h>

#include "tests/sim/recording_sink.h"

namespace buzzmote::sim {
namespace {

using platform::ControlKind;
using platform::ControlSpec;
using platform::WindowId;
using platform::WindowKind;
using testing::RecordingSink;

// parent is another entry's index in kControls (chbOnTop's 1 is GroupBox1) or -1; the link label
// uses tabOrder -1.
ControlSpec Spec(std::string_view name, ControlKind kind, int parent, platform::Point at,
                 platform::Size size, int tabOrder, bool checked = false) {
  ControlSpec c;
  c.name = name;
  c.kind = kind;
  c.parent = parent;
  c.left = at.x;
  c.top = at.y;
  c.width = size.width;
  c.height = size.height;
  c.tabOrder = tabOrder;
  c.checked = checked;
  return c;
}

// Tests address controls by their index here: 2 is chbOnTop, 3 sedFly, 4 lbHomePage, 5 bOK.
// Button1's top of 200 lies below the client height of 188, which
// ControlsThatCannotBeReachedAreMissed expects to miss, and chbOnTop starts checked.
const ControlSpec kControls[] = {
    Spec("Button1", ControlKind::Button, -1, {8, 200}, {41, 25}, 0),
    Spec("GroupBox1", ControlKind::GroupBox, -1, {152, 12}, {265, 133}, 1),
    Spec("chbOnTop", ControlKind::CheckBox, 1, {16, 48}, {97, 17}, 0, true),
    Spec("sedFly", ControlKind::SpinEdit, 1, {128, 96}, {49, 22}, 2),
    Spec("lbHomePage", ControlKind::LinkLabel, -1, {152, 160}, {112, 13}, -1),
    Spec("bOK", ControlKind::Button, -1, {342, 152}, {75, 25}, 2),
};

platform::FormLayout Layout() {
  platform::FormLayout l;
  l.name = "frmMain";
  l.caption = "Buzzmote 1.5";
  l.position = {527, 339};
  l.clientSize = {427, 188};
  l.controls = kControls;
  return l;
}

// A separator gets an empty caption; any other item shows its name.
platform::MenuItem Item(std::string_view name, bool separator = false, bool visible = true) {
  platform::MenuItem m;
  m.name = name;
  m.caption = separator ? "" : name;
  m.separator = separator;
  m.visible = visible;
  return m;
}

// Indices matter: Settings1 is 0, the separator N2 1, the hidden Hidden1 2 and pmiAdd 3, as the
// chosen and traymenu results expect.
const platform::MenuItem kMenu[] = {Item("Settings1"), Item("N2", true),
                                    Item("Hidden1", false, false), Item("pmiAdd")};

platform::TrayIconData Icon(WindowId window) {
  platform::TrayIconData d;
  d.window = window;
  d.tip = "Buzzmote";
  return d;
}

// A settings window with a tray icon, and a sink that answers as the program
// does: check boxes toggle, the tray's right click opens the menu.
class Actions : public ::testing::Test {
 protected:
  // Tracing is kept before anything happens so LastTrace has lines to read; the tray icon is added
  // because tray and menu actions miss without one.
  Actions() : sink(desk) {
    desk.KeepTrace();
    platform::FormLayout layout = Layout();
    form = desk.CreateWindow(WindowKind::MainForm, &layout);
    desk.ShowWindow(form, true);
    desk.NotifyIcon(platform::TrayAction::Add, Icon(form));
    // Clicking control 2 flips its checked state as a real check box would; tests set onInput to
    // null to model a box that does not answer.
    sink.onInput = [this](int control, const platform::ControlInput& in) {
      if (in.kind == platform::ControlInputKind::Click && control == 2) {
        desk.SetControlChecked(form, 2, !desk.FindWindow(form)->controls[2].checked);
      }
    };
    // Each right-button-up opens the program's popup menu and records the index chosen, -1 when
    // the action chooses nothing.
    sink.onTray = [this](int event) {
      if (event == platform::kTrayRButtonUp) chosen.push_back(desk.TrackPopupMenu(form, kMenu, {}));
    };
  }
  // Needs at least one trace line.
  std::string LastTrace() { return desk.TraceLines().back(); }

  Desktop desk;
  RecordingSink sink;
  WindowId form;
  std::vector<int> chosen;
};

TEST_F(Actions, TrayEventsAsWindowsSendsThem) {
  // Each tray action must produce exactly this sequence of tray events, logged as time:event.
  struct Case {
    const char* action;
    std::vector<std::string> log;
  } cases[] = {
      {"tray dblclick", {"0:tray 515"}},
      {"tray click", {"0:tray 513", "0:tray 514"}},
      {"tray rclick", {"0:tray 516", "0:tray 517"}},
      {"tray activate", {"0:tray 1024"}},  // a panel's own, for a left click
  };
  for (const Case& c : cases) {
    // Cleared per case so each log is compared on its own.
    sink.log.clear();
    EXPECT_TRUE(desk.Perform(c.action));
    EXPECT_EQ(sink.log, c.log) << c.action;
  }
  // Only the rclick case ends in the event that opens the menu.
  EXPECT_EQ(chosen, std::vector<int>{-1});  // a right click alone chooses nothing
}

TEST_F(Actions, MenuChoosesTheNamedItem) {
  // Each menu action opens the menu through the tray's right click, so chosen and Menus() grow
  // even on a miss: pmiAdd gives 3, while Hidden1 and the separator N2 give -1.
  EXPECT_TRUE(desk.Perform("menu pmiAdd"));
  EXPECT_FALSE(desk.Perform("menu Hidden1"));  // not shown, cannot be chosen
  EXPECT_EQ(LastTrace(),
            R"({"t":0,"ev":"script-miss","line":0,"why":"no item Hidden1 in the menu"})");
  EXPECT_FALSE(desk.Perform("menu N2"));
  EXPECT_EQ(chosen, (std::vector<int>{3, -1, -1}));
  // All three openings count, the two misses included.
  EXPECT_EQ(desk.Menus().size(), 3u);
}

TEST_F(Actions, TrayMenuChoosesFromTheMenuThePanelWasGiven) {
  EXPECT_FALSE(desk.Perform("traymenu pmiAdd"));  // nothing given yet
  EXPECT_EQ(LastTrace(),
            R"({"t":0,"ev":"script-miss","line":0,"why":"no item pmiAdd in the tray's menu"})");
  // Gives the tray its own menu; traymenu actions choose from it directly, without going through
  // onTray.
  desk.SetTrayMenu(form, kMenu);
  sink.log.clear();
  // A visible item is sent as traymenu with its index in kMenu; hidden, separator and unknown
  // items miss and send nothing.
  struct Case {
    const char* action;
    bool performed;
    std::vector<std::string> log;
  } cases[] = {
      {"traymenu pmiAdd", true, {"0:traymenu 3"}},
      {"traymenu Settings1", true, {"0:traymenu 0"}},
      {"traymenu Hidden1", false, {}},  // a panel does not draw it
      {"traymenu N2", false, {}},       // nor makes a separator a choice
      {"traymenu Nothing", false, {}},
  };
  for (const Case& c : cases) {
    sink.log.clear();
    EXPECT_EQ(desk.Perform(c.action), c.performed) << c.action;
    EXPECT_EQ(sink.log, c.log) << c.action;
  }
  EXPECT_TRUE(desk.Menus().empty()) << "the program's own menu opened";
  ASSERT_EQ(desk.TrayMenu().size(), std::size(kMenu));
  // The tray menu is kept as given, hidden item included.
  EXPECT_EQ(desk.TrayMenu()[2].name, "Hidden1");
  EXPECT_FALSE(desk.TrayMenu()[2].visible);
}

// A notification is traced with its outcome and recorded either way; the notify fault, switched on
// here by a script action, makes it fail with shown false.
TEST_F(Actions, NotificationsAreTracedAndTheFaultTakesTheServiceAway) {
  EXPECT_TRUE(desk.ShowNotification("Buzzmote", "no tray"));
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"notify","title":"Buzzmote","text":"no tray","ok":true})");
  EXPECT_TRUE(desk.Perform("fault notify on"));
  EXPECT_FALSE(desk.ShowNotification("Buzzmote", "again"));
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"notify","title":"Buzzmote","text":"again","ok":false})");
  ASSERT_EQ(desk.Notifications().size(), 2u);
  EXPECT_TRUE(desk.Notifications()[0].shown);
  EXPECT_FALSE(desk.Notifications()[1].shown);
}

TEST_F(Actions, TrayAndMenuMissWithoutAnIcon) {
  desk.SetTrayMenu(form, kMenu);
  // Once the icon is removed, every tray and menu action must miss before anything reaches the
  // sink.
  desk.NotifyIcon(platform::TrayAction::Delete, Icon(form));
  sink.log.clear();
  EXPECT_FALSE(desk.Perform("tray dblclick"));
  EXPECT_FALSE(desk.Perform("tray activate"));
  EXPECT_FALSE(desk.Perform("traymenu pmiAdd"));
  EXPECT_FALSE(desk.Perform("menu pmiAdd"));
  EXPECT_TRUE(sink.log.empty());
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"script-miss","line":0,"why":"no tray icon"})");
}

TEST_F(Actions, MenuThatNeverOpensIsAMiss) {
  // With no handler the right click opens no menu, so the menu action misses.
  sink.onTray = nullptr;
  EXPECT_FALSE(desk.Perform("menu pmiAdd"));
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"script-miss","line":0,"why":"the menu did not open"})");
}

TEST_F(Actions, TrayAddFaultLeavesNoIcon) {
  desk.NotifyIcon(platform::TrayAction::Delete, Icon(form));
  // With the TrayAdd fault on, adding fails and no icon exists. With it off, an add succeeds, a
  // second add fails while one icon exists, and a delete succeeds once and then fails.
  desk.SetFault(Fault::TrayAdd, true);
  EXPECT_FALSE(desk.NotifyIcon(platform::TrayAction::Add, Icon(form)));
  EXPECT_FALSE(desk.Tray());
  desk.SetFault(Fault::TrayAdd, false);
  EXPECT_TRUE(desk.NotifyIcon(platform::TrayAction::Add, Icon(form)));
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"tray","action":"add","ok":true})");
  EXPECT_FALSE(desk.NotifyIcon(platform::TrayAction::Add, Icon(form)));  // one only
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"tray","action":"add","ok":false})");
  EXPECT_TRUE(desk.NotifyIcon(platform::TrayAction::Delete, Icon(form)));
  EXPECT_FALSE(desk.NotifyIcon(platform::TrayAction::Delete, Icon(form)));
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"tray","action":"delete","ok":false})");
}

TEST_F(Actions, CheckClicksUntilTheBoxShowsTheState) {
  EXPECT_TRUE(desk.Perform("check chbOnTop on"));  // already on: nothing to do
  EXPECT_TRUE(sink.log.empty());
  // Switching off takes the focus first and then one click, which onInput answers by unchecking.
  EXPECT_TRUE(desk.Perform("check chbOnTop off"));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"0:input 2 Focus", "0:input 2 Click"}));
  EXPECT_FALSE(desk.FindWindow(form)->controls[2].checked);

  sink.onInput = nullptr;  // a box that does not answer
  sink.log.clear();
  // Without an answer the box is clicked twice, with no focus step since control 2 kept the focus,
  // and the action misses with the reason traced.
  EXPECT_FALSE(desk.Perform("check chbOnTop on"));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"0:input 2 Click", "0:input 2 Click"}));
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"script-miss","line":0,"why":"chbOnTop stays off"})");
}

TEST_F(Actions, TypeReplacesTheTextKeyByKey) {
  // Only digits are accepted, so typing 1x5 leaves 15. The text is first cleared, and each key is
  // logged by its code with ok or refused. Only accepted keys are followed by the edited text.
  sink.acceptChar = [](int, char32_t ch) { return ch >= '0' && ch <= '9'; };
  EXPECT_TRUE(desk.Perform("type sedFly 1x5"));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"0:input 3 Focus", "0:input 3 TextEdited \"\"",
                                                "0:char 49 ok", "0:input 3 TextEdited \"1\"",
                                                "0:char 120 refused", "0:char 53 ok",
                                                "0:input 3 TextEdited \"15\""}));
  EXPECT_EQ(desk.FindWindow(form)->controls[3].text, "15");
}

TEST_F(Actions, ClicksKeysAndSpinArrows) {
  // Cases run in order and share the focus: bOK keeps the focus its click gave it, and the spin
  // edit is focused only by its first action.
  struct Case {
    const char* action;
    std::vector<std::string> log;
  } cases[] = {
      {"click bOK", {"0:input 5 Focus", "0:input 5 Click"}},
      {"key bOK enter", {"0:input 5 KeyEnter"}},  // it has the focus already
      {"click lbHomePage", {"0:input 4 Click"}},  // a link takes no focus
      {"click sedFly.up", {"0:input 3 Focus", "0:input 3 StepUp"}},
      {"click sedFly.down", {"0:input 3 StepDown"}},
      {"key sedFly tab", {"0:input 3 KeyTab"}},
      {"key sedFly shift-tab", {"0:input 3 KeyBackTab"}},
  };
  for (const Case& c : cases) {
    sink.log.clear();
    EXPECT_TRUE(desk.Perform(c.action)) << c.action;
    EXPECT_EQ(sink.log, c.log) << c.action;
  }
}

TEST_F(Actions, ControlsThatCannotBeReachedAreMissed) {
  // Button1 is reached neither by click nor by key; an unknown name and a .up suffix on a button
  // both read as unknown controls.
  struct Case {
    const char* action;
    const char* why;
  } cases[] = {
      {"click Button1", "control Button1 lies outside the window"},
      {"key Button1 enter", "control Button1 lies outside the window"},
      {"click nothing", "no control nothing"},
      {"click bOK.up", "no control bOK.up"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(desk.Perform(c.action));
    EXPECT_EQ(LastTrace(),
              std::string(R"({"t":0,"ev":"script-miss","line":0,"why":")") + c.why + "\"}");
  }
  // A hidden settings window makes even a reachable control miss, and nothing reached the sink
  // throughout.
  desk.ShowWindow(form, false);
  EXPECT_FALSE(desk.Perform("click bOK"));
  EXPECT_EQ(LastTrace(),
            R"({"t":0,"ev":"script-miss","line":0,"why":"the settings window is not shown"})");
  EXPECT_TRUE(sink.log.empty());
}

// close and endsession are delivered at once, while the posted message 1127 arrives only when the
// loop runs at RunUntil(0). The cancel form delivers endsession no although the sink answers true.
TEST_F(Actions, MainFormMessagesAndSession) {
  EXPECT_TRUE(desk.Perform("post 1127"));
  EXPECT_TRUE(desk.Perform("close"));
  sink.endSessionAnswer = true;
  EXPECT_TRUE(desk.Perform("endsession cancel"));
  EXPECT_TRUE(desk.Perform("endsession"));
  desk.RunUntil(0);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"0:close 1", "0:queryendsession", "0:endsession no",
                                                "0:queryendsession", "0:endsession yes",
                                                "0:message 1 1127"}));
}

TEST_F(Actions, ScreenAndWorkArea) {
  // The default work area is the 1920 by 1080 screen less a 40-high taskbar.
  EXPECT_EQ(desk.WorkAreaSize(), (platform::Size{1920, 1040}));
  desk.Perform("screen 1024 768");  // the taskbar stays 40 high
  EXPECT_EQ(desk.ScreenSize(), (platform::Size{1024, 768}));
  EXPECT_EQ(desk.WorkAreaSize(), (platform::Size{1024, 728}));
  // An explicit work area is kept when the screen changes afterwards.
  desk.Perform("work-area 900 768");
  desk.Perform("screen 1920 1080");
  EXPECT_EQ(desk.WorkAreaSize(), (platform::Size{900, 768}));
}

// Flies for the pointer actions: 4x4 images whose left column is transparent.
class Pointer : public Actions {
 protected:
  // Makes a layered fly window at the given point with this image at full opacity and shows it.
  WindowId MakeFly(platform::Point at) {
    WindowId id = desk.CreateWindow(WindowKind::Fly, nullptr);
    desk.SetLayeredStyle(id);
    desk.UpdateLayeredWindow(id, at, {pixels.data(), {4, 4}, 0}, 255);
    desk.ShowWindow(id, true);
    return id;
  }
  // The 64 bytes are 16 RGBA pixels. Alpha, each pixel's fourth byte, is 255 except where i % 4 ==
  // 0, the left column, so a fly's body starts one pixel right of its position.
  std::vector<std::uint8_t> pixels = [] {
    std::vector<std::uint8_t> p(64, 0);
    for (int i = 0; i < 16; ++i)
      if (i % 4 != 0) p[i * 4 + 3] = 255;
    return p;
  }();
};

// Flies are numbered from 1 in order of creation among those still existing, and touch aims at an
// opaque point of the body through the hit test: dblclick-fly 1 leaves the cursor at (101, 101)
// for a fly at (100, 100).
TEST_F(Pointer, TouchAimsAtTheBodyThroughTheHitTest) {
  desk.ShowWindow(form, false);
  WindowId first = MakeFly({100, 100});
  WindowId second = MakeFly({300, 300});
  sink.log.clear();
  EXPECT_TRUE(desk.Perform("touch 2"));
  EXPECT_TRUE(desk.Perform("dblclick-fly 1"));
  EXPECT_EQ(sink.log, (std::vector<std::string>{"0:move " + std::to_string(second.value),
                                                "0:dblclick " + std::to_string(first.value)}));
  EXPECT_EQ(desk.CursorPos(), (platform::Point{101, 101}));

  MakeFly({100, 100});  // a third fly right over the first
  sink.log.clear();
  EXPECT_TRUE(desk.Perform("touch 1"));  // the one on top gets it
  // The window hit is the newest fly, not fly 1, since it lies over it.
  EXPECT_EQ(sink.log, std::vector<std::string>{"0:move 4"});

  // A hidden fly keeps its number, but nothing is under its body.
  desk.ShowWindow(second, false);
  EXPECT_FALSE(desk.Perform("touch 2"));
  EXPECT_EQ(LastTrace(),
            R"({"t":0,"ev":"script-miss","line":0,"why":"no window under the fly's body"})");
  EXPECT_FALSE(desk.Perform("touch 9"));
  EXPECT_EQ(LastTrace(), R"({"t":0,"ev":"script-miss","line":0,"why":"no fly 9"})");
  // Destroying the first fly renumbers the rest.
  desk.DestroyWindow(first);
  EXPECT_TRUE(desk.Perform("touch 2"));  // fly 2 is now the third one made
  EXPECT_EQ(sink.log.back(), "0:move 4");
}

TEST_F(Pointer, FlyOffTheScreenCannotBeTouched) {
  // Placed left of the screen edge, so touching it misses.
  MakeFly({-100, 50});
  EXPECT_FALSE(desk.Perform("touch 1"));
  EXPECT_EQ(LastTrace(),
            R"({"t":0,"ev":"script-miss","line":0,"why":"the fly is off the screen"})");
}

TEST_F(Pointer, MoveAndDoubleClickAtAPoint) {
  WindowId fly = MakeFly({10, 10});
  sink.log.clear();
  EXPECT_TRUE(desk.Perform("move 10 10"));  // transparent column: nothing there
  EXPECT_TRUE(desk.Perform("move 11 10"));
  EXPECT_TRUE(desk.Perform("dblclick 12 12"));
  EXPECT_TRUE(desk.Perform("move -50 5000"));  // the cursor stops at the edge
  // Clamped to the 1920 by 1080 screen, whose last row is 1079.
  EXPECT_EQ(desk.CursorPos(), (platform::Point{0, 1079}));
  // Only the opaque hits reach the sink; the transparent column and the clamped move give no
  // event.
  EXPECT_EQ(sink.log, (std::vector<std::string>{"0:move " + std::to_string(fly.value),
                                                "0:dblclick " + std::to_string(fly.value)}));
}

TEST_F(Actions, ScheduledActionsRunInTheLoopBeforeTimersOfTheirTime) {
  auto parsed = ParseScript("10 tray dblclick\n10 touch 1\n");
  desk.Schedule(std::get<std::vector<ScriptAction>>(parsed));
  sink.Timer("t", 10);
  desk.RunUntil(10);
  EXPECT_EQ(sink.log, (std::vector<std::string>{"10:tray 515", "10:timer t"}));
  EXPECT_EQ(LastTrace(), R"({"t":10,"ev":"script-miss","line":2,"why":"no fly 1"})");
}

}  // namespace
}  // namespace buzzmote::sim
