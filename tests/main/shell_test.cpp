#include <gtest/gtest.h>

#include <algorithm>

#include "core/component/error.h"
#include "core/main/face.h"
#include "core/main/tray_menu.h"
#include "tests/main/main_form_fixture.h"

namespace buzzmote::main {
namespace {

using fakes::Dword;
using platform::RegType;

TEST_F(MainFormTest, UpdateTrayIconKnowsThreeActions) {
  struct {
    int action;
    platform::IconId icon;
    std::vector<std::string> calls;
  } cases[] = {
      {1,
       platform::IconId::MainForm,
       {"tray add w=" + Id() + " id=1 msg=1025 icon=MainForm tip=Buzzmote"}},
      {2,
       platform::IconId::Application,
       {"tray delete w=" + Id() + " id=1 msg=1025 icon=Application tip=Buzzmote"}},
      {3,
       platform::IconId::MainForm,
       {"tray modify w=" + Id() + " id=1 msg=1025 icon=MainForm tip=Buzzmote"}},
      {0, platform::IconId::MainForm, {}},
      {4, platform::IconId::MainForm, {}},
      {-1, platform::IconId::MainForm, {}},
  };
  for (const auto& c : cases) {
    os.calls.clear();
    frm->UpdateTrayIcon(c.action, c.icon);
    EXPECT_EQ(os.calls, c.calls) << c.action;
  }
}

TEST_F(MainFormTest, TrayEventsReadTheCursorAndOnlyTwoOfThemAct) {
  os.cursor = {1800, 1050};
  struct {
    int event;
    std::vector<std::string> calls;
  } cases[] = {
      {platform::kTrayMouseMove, {"cursor"}},
      {platform::kTrayLButtonDown, {"cursor"}},
      {platform::kTrayLButtonUp, {"cursor"}},
      {platform::kTrayRButtonDown, {"cursor"}},
      {platform::kTrayRButtonUp,
       {"cursor", "foreground " + Id(), "menu " + Id() + " at 1800,1050 items=12",
        "post " + Id() + " 0"}},
  };
  for (const auto& c : cases) {
    os.calls.clear();
    os.sink->OnTrayNotify(frm->Handle(), c.event);
    EXPECT_EQ(os.calls, c.calls) << c.event;
  }
  EXPECT_FALSE(frm->Visible());
  os.sink->OnTrayNotify(frm->Handle(), platform::kTrayLButtonDblClk);
  EXPECT_TRUE(frm->Visible());
}

// A panel that draws the icon over D-Bus sends no double click: its
// "activate" for a left click is the only way to the settings there.
TEST_F(MainFormTest, ThePanelsActivateShowsTheSettingsWindowAsADoubleClickDoes) {
  os.calls.clear();
  os.sink->OnTrayNotify(frm->Handle(), platform::kTraySelect);
  EXPECT_TRUE(frm->Visible());
  ASSERT_GE(os.calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(os.calls.end() - 2, os.calls.end()),
            (std::vector<std::string>{"show " + Id(), "foreground " + Id()}));
}

// Each menu item, chosen from the tray menu, with the chbOnTop switch off.
struct ItemCase {
  const char* what;
  int item;
  bool shown;
  int flies;  // starting from two flies
  int topmostFlies;
  std::vector<std::string> urls;
};

class MenuItemTest : public MainFormTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MenuItemTest, RunsItsHandlerAsAMessageOfItsOwn) {
  const ItemCase& c = GetParam();
  frm->SetChecked(Switch::OnTop, false);
  frm->CreateStartFlies();  // five, outside the band
  frm->CloseAllFlies();
  frm->pmiAddClick();
  frm->pmiAddClick();
  os.menuChoice = c.item;
  os.sink->OnTrayNotify(frm->Handle(), platform::kTrayRButtonUp);
  EXPECT_EQ(FlyCount(), 2) << "ran inside the menu";
  os.RunQueue();
  EXPECT_EQ(frm->Visible(), c.shown);
  EXPECT_EQ(FlyCount(), c.flies);
  EXPECT_EQ(static_cast<int>(os.topmost.size()), c.topmostFlies);
  EXPECT_EQ(os.urls, c.urls);
}

// The same item chosen where the panel drew the menu: the panel's call comes
// back before the handler runs, and the handler does what the own menu's does.
TEST_P(MenuItemTest, ChosenFromThePanelsMenuRunsTheSameHandlerAfterTheCall) {
  const ItemCase& c = GetParam();
  frm->SetChecked(Switch::OnTop, false);
  frm->CreateStartFlies();
  frm->CloseAllFlies();
  frm->pmiAddClick();
  frm->pmiAddClick();
  os.sink->OnTrayMenuCommand(frm->Handle(), c.item);
  EXPECT_EQ(FlyCount(), 2) << "ran inside the panel's call";
  EXPECT_FALSE(frm->Visible()) << "ran inside the panel's call";
  os.RunQueue();
  EXPECT_EQ(frm->Visible(), c.shown);
  EXPECT_EQ(FlyCount(), c.flies);
  EXPECT_EQ(static_cast<int>(os.topmost.size()), c.topmostFlies);
  EXPECT_EQ(os.urls, c.urls);
}

INSTANTIATE_TEST_SUITE_P(
    Menu, MenuItemTest,
    ::testing::Values(ItemCase{"Settings1", Settings1, true, 2, 2, {}},
                      ItemCase{"pmiAdd", pmiAdd, false, 3, 3, {}},
                      ItemCase{"Add5flies1", Add5flies1, false, 7, 7, {}},
                      ItemCase{"Closeallflies1", Closeallflies1, false, 0, 0, {}},
                      ItemCase{
                          "pmiAbout", pmiAbout, false, 2, 2, {"https://buzzmote.example.org/"}},
                      ItemCase{"Nothing", -1, false, 2, 2, {}},
                      ItemCase{"NeverShownEntry", Mode1On, false, 2, 2, {}},
                      ItemCase{"Separator", N2, false, 2, 2, {}},
                      ItemCase{"PastTheEnd", kMenuItemCount, false, 2, 2, {}}),
    [](const auto& info) { return info.param.what; });

TEST_F(MainFormTest, TheMenuTableListsTheVisibleItemsInOrder) {
  std::vector<std::string> visible;
  for (const platform::MenuItem& item : kTrayMenu)
    if (item.visible) visible.emplace_back(item.separator ? "-" : item.caption);
  EXPECT_EQ(visible, (std::vector<std::string>{"设置", "-", "增加", "添加 5 只", "清除全部", "-",
                                               "关于...", "退出"}));
  EXPECT_TRUE(kTrayMenu[Settings1].isDefault);
}

// The panel's menu is the program's own one, item for item, in the user's
// language, given with the icon before the panel can ask for it.
TEST(TrayMenuForThePanel, IsTheOwnMenuItemForItem) {
  for (const char* language : {"zh", "en"}) {
    fakes::FakeOs os;
    os.language = language;
    Application app{os};
    auto* frm = new TfrmMain(app, [](const clFly::FlySettings&, bool) {});
    frm->StartShell();
    const auto& own = FaceOf(LanguageOf(language)).menu;
    ASSERT_EQ(os.trayMenu.size(), own.size()) << language;
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(os.trayMenu[i].name, own[i].name) << language << " " << i;
      EXPECT_EQ(os.trayMenu[i].caption, own[i].caption) << language << " " << i;
      EXPECT_EQ(os.trayMenu[i].separator, own[i].separator) << language << " " << i;
      EXPECT_EQ(os.trayMenu[i].visible, own[i].visible) << language << " " << i;
      EXPECT_EQ(os.trayMenu[i].isDefault, own[i].isDefault) << language << " " << i;
    }
  }
}

// Without a tray the launcher's actions are the only way in: said once, at
// start, where the desktop can say it; never with "hide", which asked for no
// icon; and the flies come all the same.
TEST(NoTrayAtStart, TellsTheWayInOnceWhereTheDesktopCan) {
  struct Case {
    const char* what;
    const char* args;
    bool trayRefused;
    bool service;
    std::size_t asked;
  } cases[] = {
      {"a tray", "", false, true, 0},
      {"no tray", "", true, true, 1},
      {"no tray, no notification service", "", true, false, 1},
      {"hide", " hide", true, true, 0},
  };
  for (const Case& c : cases) {
    fakes::FakeOs os;
    os.language = "en";
    os.commandLine = std::string("buzzmote") + c.args;
    os.refuseTrayAdd = c.trayRefused;
    os.notificationService = c.service;
    Application app{os};
    app.SetTitle("Buzzmote");
    int flies = 0;
    auto* frm = new TfrmMain(app, [&](const clFly::FlySettings&, bool) { ++flies; });
    frm->StartShell();
    EXPECT_EQ(os.notifications.size(), c.asked) << c.what;
    EXPECT_TRUE(os.boxes.empty()) << c.what;
    EXPECT_EQ(flies, 5) << c.what;
    if (!os.notifications.empty()) {
      EXPECT_TRUE(os.notifications[0].starts_with("Buzzmote|")) << os.notifications[0];
      for (const char* way : {"launcher", "--settings", "--exit"})
        EXPECT_NE(os.notifications[0].find(way), std::string::npos) << way;
    }
  }
}

TEST_F(MainFormTest, StartShellLoadsAddsTheIconThenMakesTheFlies) {
  os.Store(std::string(kSettingsKey), "Flies", RegType::Dword, Dword(12));
  os.Store(std::string(kSettingsKey), "OnTop", RegType::Dword, Dword(0));
  frm->StartShell();
  EXPECT_EQ(FlyCount(), 12);
  EXPECT_TRUE(os.topmost.empty());
  auto first = [&](std::string_view prefix) {
    return std::ranges::find_if(os.calls,
                                [&](const std::string& c) { return c.starts_with(prefix); }) -
           os.calls.begin();
  };
  EXPECT_LT(first("regclose"), first("tray add"));
  EXPECT_LT(first("tray add"), first("topmost"));
}

TEST_F(MainFormTest, StartShellWithHideAddsNoIcon) {
  os.commandLine = "buzzmote hide";
  frm->StartShell();
  EXPECT_EQ(FlyCount(), 5);
  EXPECT_TRUE(os.CallsStartingWith("tray").empty());
}

TEST_F(MainFormTest, ABadStoredValueIsToldOnceAndStartShellGoesOn) {
  app.SetTitle("Buzzmote");
  os.Store(std::string(kSettingsKey), "Flies", RegType::Sz, std::string("abcd", 5));
  os.Store(std::string(kSettingsKey), "OnTop", RegType::Dword, Dword(0));
  frm->StartShell();
  EXPECT_EQ(os.boxes, std::vector<std::string>{"Buzzmote|Failed to get data for 'Flies'|stop"});
  EXPECT_EQ(os.CallsStartingWith("tray add").size(), 1u);
  EXPECT_EQ(FlyCount(), 5);
  EXPECT_FALSE(frm->IsChecked(chbOnTop));
}

// Before the settings have loaded, the controls hold the defaults: a close,
// a log-off or the Exit item then ends the program without saving them, and
// start-up goes no further. (Inside the box of a bad value such a request
// reaches the form while StartShell is still loading.)
TEST(ShellBeforeLoading, ARequestToEndSavesNothingAndStartUpGoesNoFurther) {
  enum Request { kClose, kLogOff, kExitItem };
  for (Request request : {kClose, kLogOff, kExitItem}) {
    SCOPED_TRACE(request);
    fakes::FakeOs os;
    Application app{os};
    app.SetTitle("Buzzmote");
    int flies = 0;
    auto* frm = new TfrmMain(app, [&](const clFly::FlySettings&, bool) { ++flies; });
    switch (request) {
      case kClose:
        os.sink->OnClose(frm->Handle());
        break;
      case kLogOff:
        EXPECT_TRUE(os.sink->OnQueryEndSession());
        os.sink->OnEndSession(false);  // even when another program refuses
        break;
      case kExitItem:
        os.menuChoice = pmiExit;
        os.sink->OnTrayNotify(frm->Handle(), platform::kTrayRButtonUp);
        EXPECT_THROW(os.RunQueue(), Halt);
        break;
    }
    EXPECT_TRUE(os.CallsStartingWith("regset").empty());
    EXPECT_TRUE(os.CallsStartingWith("tray").empty());
    if (request == kExitItem) continue;
    frm->StartShell();
    EXPECT_TRUE(os.CallsStartingWith("regset").empty());
    EXPECT_TRUE(os.CallsStartingWith("tray").empty());
    EXPECT_EQ(flies, 0);
    EXPECT_TRUE(os.QuitPosted());
  }
}

// The three requests that close the main form, with and without "hide".
struct CloseCase {
  const char* what;
  const char* commandLine;
  int request;  // 0: message 1127, 1: close request to the form, 2: to the application's window
  bool trayDeleted;
};

class CloseTest : public MainFormTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, RemovesTheIconSavesAndEndsTheLoop) {
  const CloseCase& c = GetParam();
  os.commandLine = c.commandLine;
  frm->StartShell();
  frm->Show();  // the open window is not asked anything
  Input(sedFly, platform::ControlInputKind::TextEdited, "150");
  os.calls.clear();
  switch (c.request) {
    case 0:
      os.PostMessage(frm->Handle(), 1127);
      os.RunQueue();
      break;
    case 1:
      os.sink->OnClose(frm->Handle());
      break;
    case 2:
      os.sink->OnClose(app.Handle());
      break;
  }
  EXPECT_EQ(os.CallsStartingWith("tray delete").size(), c.trayDeleted ? 1u : 0u);
  if (c.trayDeleted) {
    EXPECT_EQ(os.CallsStartingWith("tray")[0],
              "tray delete w=" + Id() + " id=1 msg=1025 icon=Application tip=Buzzmote");
  }
  EXPECT_EQ(os.CallsStartingWith("regset").size(), 5u);
  EXPECT_EQ(os.Stored(std::string(kSettingsKey), "Flies")->data, Dword(150));
  EXPECT_TRUE(os.QuitPosted());
  os.RunQueue();
  EXPECT_TRUE(app.Terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Close, CloseTest,
    ::testing::Values(CloseCase{"Message1127", "buzzmote", 0, true},
                      CloseCase{"Message1127Hidden", "buzzmote hide", 0, false},
                      CloseCase{"CloseRequest", "buzzmote", 1, true},
                      CloseCase{"CloseRequestHidden", "buzzmote hide", 1, false},
                      CloseCase{"ApplicationWindow", "buzzmote", 2, true},
                      CloseCase{"QuotedHide", "buzzmote \"hide\"", 2, false},
                      CloseCase{"CapitalHide", "buzzmote Hide", 2, true}),
    [](const auto& info) { return info.param.what; });

// A close from outside cannot wait for the user to mend the store: the
// refusal is told with the system's reason, and the program ends.
// Nobody need be there to answer a box when a close comes: the refusal is
// told on the failure report, and the program ends.
TEST_F(MainFormTest, ARefusedWriteAtCloseIsToldWithoutABoxAndTheProgramEnds) {
  app.SetTitle("Buzzmote");
  frm->StartShell();
  os.refuseWrites = true;
  os.lastError = "Access is denied.";
  os.sink->OnClose(frm->Handle());
  EXPECT_TRUE(os.boxes.empty());
  EXPECT_EQ(os.failures,
            std::vector<std::string>{"Failed to set data for 'FlyAway': Access is denied."});
  EXPECT_EQ(os.CallsStartingWith("tray delete").size(), 1u);
  EXPECT_TRUE(os.QuitPosted());
}

TEST_F(MainFormTest, ExitRemovesTheIconSavesOnceAndHaltsWith255) {
  frm->StartShell();
  os.menuChoice = pmiExit;
  os.sink->OnTrayNotify(frm->Handle(), platform::kTrayRButtonUp);
  try {
    os.RunQueue();
    ADD_FAILURE() << "did not halt";
  } catch (const Halt& halt) {
    EXPECT_EQ(halt.exitCode, 255);
  }
  EXPECT_EQ(os.CallsStartingWith("tray delete").size(), 1u);
  EXPECT_EQ(os.CallsStartingWith("regset").size(), 5u);
  EXPECT_FALSE(os.QuitPosted()) << "the close query does not run";
}

// After a refused write at Exit the program runs on, and its icon comes
// back so the user can try again; without an icon ("hide") none comes.
TEST_F(MainFormTest, ARefusedWriteAtExitKeepsTheProgramRunningWithItsIcon) {
  app.SetTitle("Buzzmote");
  frm->StartShell();
  for (const char* line : {"buzzmote", "buzzmote hide"}) {
    SCOPED_TRACE(line);
    os.commandLine = line;
    os.calls.clear();
    os.boxes.clear();
    os.refuseWriteOf = "Flies";
    os.menuChoice = pmiExit;
    os.sink->OnTrayNotify(frm->Handle(), platform::kTrayRButtonUp);
    EXPECT_NO_THROW(os.RunQueue());
    EXPECT_EQ(os.boxes, std::vector<std::string>{"Buzzmote|Failed to set data for 'Flies'|stop"});
    if (os.commandLine == "buzzmote") {
      EXPECT_EQ(os.CallsStartingWith("tray"),
                (std::vector<std::string>{
                    "tray delete w=" + Id() + " id=1 msg=1025 icon=Application tip=Buzzmote",
                    "tray add w=" + Id() + " id=1 msg=1025 icon=MainForm tip=Buzzmote"}));
    } else {
      EXPECT_TRUE(os.CallsStartingWith("tray").empty());
    }
    EXPECT_FALSE(os.QuitPosted());
  }
}

TEST_F(MainFormTest, LogOffSavesAndEndsOnlyWhenTheSessionEnds) {
  frm->StartShell();
  EXPECT_TRUE(os.sink->OnQueryEndSession());
  EXPECT_EQ(os.CallsStartingWith("tray delete").size(), 1u);
  EXPECT_EQ(os.CallsStartingWith("regset").size(), 5u);
  // Another program refused: this one keeps running, without its icon.
  os.sink->OnEndSession(false);
  EXPECT_FALSE(app.Terminated());
  os.sink->OnEndSession(true);
  EXPECT_TRUE(app.Terminated());
}

// A log-off is never refused because the settings could not be saved.
TEST_F(MainFormTest, ARefusedWriteNeverRefusesALogOff) {
  frm->StartShell();
  os.refuseFlushes = true;
  EXPECT_TRUE(os.sink->OnQueryEndSession());
  EXPECT_TRUE(os.boxes.empty()) << "a box while the session ends";
  EXPECT_EQ(os.failures.size(), 1u);
  // The system may ask again: the same log-off, no second save.
  EXPECT_TRUE(os.sink->OnQueryEndSession());
  EXPECT_EQ(os.failures.size(), 1u);
  os.sink->OnEndSession(true);
  EXPECT_TRUE(app.Terminated());
}

}  // namespace
}  // namespace buzzmote::main
