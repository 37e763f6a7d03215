/*
 * Drives the settings form of MainFormTest through the input the fake OS would deliver, and checks
 * what both the form and the fake record. The cases cover the like button's hop timer, which runs
 * only while the form is shown, where the focus lands on each showing, and the tab order that
 * skips the unseen Button1. They also cover the count field, which clamps to 1..99 only when the
 * focus leaves it, and the tray menu opened by right clicks. Several cases build their own FakeOs,
 * Application and TfrmMain so that each starts from a fresh timer and focus.
 */
#include <gtest/gtest.h>

#include "core/main/tray_menu.h"
#include "tests/main/main_form_fixture.h"

namespace buzzmote::main {
namespace {

using Kind = platform::ControlInputKind;

// Right after construction the form is the application's main form and is hidden, all three
// switches are on, and the count reads "5".
TEST_F(MainFormTest, IsTheMainFormHiddenWithTheControlsAsDesigned) {
  EXPECT_EQ(app.MainForm(), frm);
  EXPECT_EQ(frm->Name(), "frmMain");
  EXPECT_FALSE(frm->Visible());
  // Only the last caption sent to the window is checked, so earlier text calls on it do not
  // matter.
  EXPECT_EQ(os.CallsStartingWith("text " + Id()).back(), "text " + Id() + " Buzzmote 1.5");
  EXPECT_TRUE(frm->IsChecked(chbFlyFromCursor));
  EXPECT_TRUE(frm->IsChecked(chbOnTop));
  EXPECT_TRUE(frm->IsChecked(chbStartup));
  EXPECT_EQ(frm->CountText(), "5");
  // TimerLike runs from the start; Timer1 never takes a system timer.
  EXPECT_TRUE(LikeTimer());
  // Exactly one system timer is live: the hop timer, while Timer1 exists as a component but holds
  // none.
  EXPECT_EQ(os.liveTimers.size(), 1u);
  EXPECT_NE(frm->FindComponent("Timer1"), nullptr);
}

// The hop starts at tag 1 and top 56, and each tick flips both. An even tick count gives 1 and 56,
// an odd one gives -1 and 55, so 11 ticks end at -1 and 55.
TEST_F(MainFormTest, TheLikeButtonHopsOnePixelUpAndBack) {
  struct {
    int ticks, tag, top;
  } cases[] = {{0, 1, 56}, {1, -1, 55}, {2, 1, 56}, {3, -1, 55}, {10, 1, 56}, {11, -1, 55}};
  for (auto c : cases) {
    // A fresh fake and form per case, so the tick count starts from zero.
    fakes::FakeOs os2;
    Application app2(os2);
    auto* form = new TfrmMain(app2, Flies());
    platform::TimerId like{};
    // The hop timer is the live timer with interval 500.
    for (auto [id, interval] : os2.liveTimers)
      if (interval == 500) like = {id};
    for (int i = 0; i < c.ticks; ++i)
      os2.FireTimer(like);
    EXPECT_EQ(form->LikeTag(), c.tag) << c.ticks;
    EXPECT_EQ(form->LikeTop(), c.top) << c.ticks;
    // With no tick, no position has been sent to the fake, so os2.tops is only checked after at
    // least one tick.
    if (c.ticks > 0) {
      EXPECT_EQ(os2.tops[bLike], c.top);
    }
  }
}

TEST_F(MainFormTest, HidingStopsTheHopAndShowingRestartsAFullPeriod) {
  platform::TimerId first = LikeTimer();
  os.FireTimer(first);
  frm->Show();
  // Showing while the timer runs must not replace it, or the pending tick would be lost.
  EXPECT_EQ(LikeTimer(), first) << "enabling a running timer changes nothing";
  // OK hides the form, which stops the timer without moving the button back.
  frm->bOKClick();
  EXPECT_FALSE(LikeTimer());
  EXPECT_EQ(frm->LikeTop(), 55) << "the button keeps its last hop";
  frm->Show();
  platform::TimerId second = LikeTimer();
  EXPECT_TRUE(second);
  // A new id means a new timer, so the next tick comes a full period after showing; the tick then
  // flips -1/55 to 1/56.
  EXPECT_NE(second, first) << "a fresh countdown";
  os.FireTimer(second);
  EXPECT_EQ(frm->LikeTag(), 1);
  EXPECT_EQ(frm->LikeTop(), 56);
}

// A second Show on a visible form must not rerun the first-show focus setting; it only brings the
// window forward, and that is its last call.
TEST_F(MainFormTest, ShowingAShownWindowOnlyBringsItToTheFront) {
  frm->Show();
  std::size_t focusCalls = os.CallsStartingWith("setfocus").size();
  frm->Settings1Click();
  EXPECT_EQ(os.CallsStartingWith("setfocus").size(), focusCalls) << "FormShow ran again";
  EXPECT_EQ(os.calls.back(), "foreground " + Id());
}

// The first focus is the first tab stop that can be seen, not Button1 below the client
// area, where a keyboard user would see no focus at all: Enter then presses OK.
TEST_F(MainFormTest, FirstShowingFocusesTheFirstControlThatCanBeSeen) {
  // Enter on a check box acts as OK and hides the form; OK creates no flies.
  frm->Show();
  EXPECT_EQ(os.focusedControl, chbOnTop);
  EXPECT_EQ(frm->FocusedControl(), chbOnTop);
  Key(chbOnTop, Kind::KeyEnter);
  EXPECT_FALSE(frm->Visible());
  EXPECT_EQ(FlyCount(), 0);
}

// Whatever the window reports of Button1, the focus never rests there.
TEST_F(MainFormTest, TheUnseenButtonTakesNoFocus) {
  // Each kind of input that could move the focus onto Button1 is tried; both the form's record and
  // the fake's must stay off it.
  frm->Show();
  for (Kind kind : {Kind::Focus, Kind::Click, Kind::KeyUp, Kind::KeyTab}) {
    Input(Button1, kind);
    EXPECT_NE(frm->FocusedControl(), Button1) << static_cast<int>(kind);
    EXPECT_NE(os.focusedControl, Button1) << static_cast<int>(kind);
  }
}

// With five flies, unchecking OnTop and pressing OK must leave no fly topmost; the click also
// keeps the focus on the check box, so Enter reaches OK from there.
TEST_F(MainFormTest, AfterACheckBoxClickEnterPressesOk) {
  frm->Add5flies1Click();
  frm->Show();
  Click(chbOnTop);
  EXPECT_FALSE(frm->IsChecked(chbOnTop));
  EXPECT_FALSE(os.checked.at(chbOnTop));
  EXPECT_EQ(os.focusedControl, chbOnTop);
  Key(chbOnTop, Kind::KeyEnter);
  EXPECT_FALSE(frm->Visible());
  EXPECT_TRUE(os.topmost.empty()) << "OK applies the unchecked band to every fly";
}

// Tab runs through the tab order and wraps round past the unseen Button1; Shift+Tab runs the
// same round backwards. The link is the last stop, so the keyboard alone reaches it.
TEST_F(MainFormTest, TabAndShiftTabFollowTheTabOrderBothWaysAndWrap) {
  // Each case starts with the focus on chbOnTop after Show. Seven presses visit the six stops and
  // wrap once back to the first stop seen.
  struct {
    Kind key;
    std::vector<int> seen;
  } cases[] = {
      {Kind::KeyTab, {chbStartup, sedFly, chbFlyFromCursor, bOK, lbHomePage, chbOnTop, chbStartup}},
      {Kind::KeyBackTab,
       {lbHomePage, bOK, chbFlyFromCursor, sedFly, chbStartup, chbOnTop, lbHomePage}},
  };
  for (const auto& c : cases) {
    fakes::FakeOs os2;
    Application app2(os2);
    auto* form = new TfrmMain(app2, Flies());
    form->Show();
    std::vector<int> seen;
    for (std::size_t i = 0; i < c.seen.size(); ++i) {
      // The key goes to whichever control holds the focus, as the window would send it.
      form->ControlInput(form->FocusedControl(), {c.key, {}, {}});
      seen.push_back(os2.focusedControl);
      // The form's record of the focus and the fake's must agree after every step.
      EXPECT_EQ(form->FocusedControl(), os2.focusedControl);
    }
    EXPECT_EQ(seen, c.seen) << static_cast<int>(c.key);
  }
}

// Shift+Tab leaves the field like Tab does: 150 is clamped to 99 and written back to the window.
TEST_F(MainFormTest, ShiftTabOutOfTheCountFieldClampsIt) {
  frm->Show();
  Click(sedFly);
  Input(sedFly, Kind::TextEdited, "150");
  Key(sedFly, Kind::KeyBackTab);
  EXPECT_EQ(os.focusedControl, chbStartup);
  EXPECT_EQ(os.texts.at(sedFly), "99");
}

// Enter on the link opens the home page and leaves the window as it is; Enter anywhere else
// but a push button still presses OK.
TEST_F(MainFormTest, TheLinkReachedByKeyboardOpensWithEnter) {
  // Shift+Tab from chbOnTop wraps back to the link, the last stop.
  frm->Show();
  Key(chbOnTop, Kind::KeyBackTab);
  ASSERT_EQ(os.focusedControl, lbHomePage);
  Key(lbHomePage, Kind::KeyEnter);
  EXPECT_EQ(os.urls, std::vector<std::string>{"https://buzzmote.example.org/"});
  // Enter on the link opens its page and leaves the form shown; only after Tab back to chbOnTop
  // does Enter press OK, opening nothing more.
  EXPECT_TRUE(frm->Visible()) << "the link is no OK button";
  Key(lbHomePage, Kind::KeyTab);
  Key(chbOnTop, Kind::KeyEnter);
  EXPECT_EQ(os.urls.size(), 1u);
  EXPECT_FALSE(frm->Visible());
}

// Each showing puts the focus on a control again, whichever way the window was left.
TEST_F(MainFormTest, LaterShowingsGiveTheFocusBack) {
  // The focus on the next showing is the control that held it when the form was hidden, whether by
  // Enter on a check box, a click on OK or Enter on OK.
  struct {
    const char* what;
    std::vector<std::pair<int, Kind>> inputs;  // after the first showing
    int focus;                                 // on the next showing
  } cases[] = {
      {"Enter on a check box",
       {{chbStartup, Kind::Click}, {chbStartup, Kind::KeyEnter}},
       chbStartup},
      {"Enter at once", {{chbOnTop, Kind::KeyEnter}}, chbOnTop},
      {"a click on OK", {{bOK, Kind::Click}}, bOK},
      {"Enter on OK",
       {{chbOnTop, Kind::KeyBackTab}, {lbHomePage, Kind::KeyBackTab}, {bOK, Kind::KeyEnter}},
       bOK},
  };
  for (const auto& c : cases) {
    fakes::FakeOs os2;
    Application app2(os2);
    auto* form = new TfrmMain(app2, Flies());
    form->Show();
    for (auto [control, kind] : c.inputs)
      form->ControlInput(control, {kind, {}, {}});
    ASSERT_FALSE(form->Visible()) << c.what;
    // Clearing the fake's focus proves that the second Show sets it again, instead of leaving the
    // old value in place.
    os2.focusedControl = -1;
    form->Show();
    EXPECT_EQ(os2.focusedControl, c.focus) << c.what;
  }
}

// Typing 150 and pressing Enter keeps 150; leaving the field first clamps it.
struct LeaveCase {
  // One way of finishing after 150 is typed: the inputs sent, then the text and count expected.
  const char* what;
  std::vector<std::pair<int, Kind>> after;  // inputs once 150 is typed into the focused field
  const char* text;
  int count;
};

// Combines the form fixture with the LeaveCase parameters.
class CountFieldFormTest : public MainFormTest, public ::testing::WithParamInterface<LeaveCase> {};

// Only Enter inside the field keeps 150 as both text and count. A click on OK, a Tab, or a focus
// change reported by the window clamps it to 99 first. Every case ends with the form hidden.
TEST_P(CountFieldFormTest, ClampsOnlyWhenTheFocusLeaves) {
  frm->Show();
  Click(sedFly);
  Input(sedFly, Kind::TextEdited, "150");
  for (auto [control, kind] : GetParam().after)
    Input(control, kind);
  EXPECT_EQ(frm->CountText(), GetParam().text);
  EXPECT_EQ(frm->Count(), GetParam().count);
  EXPECT_FALSE(frm->Visible());
}

INSTANTIATE_TEST_SUITE_P(
    Focus, CountFieldFormTest,
    ::testing::Values(LeaveCase{"EnterInTheField", {{sedFly, Kind::KeyEnter}}, "150", 150},
                      LeaveCase{"ClickOnOk", {{bOK, Kind::Click}}, "99", 99},
                      LeaveCase{"TabThenEnter",
                                {{sedFly, Kind::KeyTab}, {chbFlyFromCursor, Kind::KeyEnter}},
                                "99",
                                99},
                      LeaveCase{"FocusMovedByTheWindow",
                                {{chbOnTop, Kind::Focus}, {chbOnTop, Kind::KeyEnter}},
                                "99",
                                99}),
    [](const auto& info) { return info.param.what; });

// Clamping on leave also shows in the window: typed "0" becomes "1".
TEST_F(MainFormTest, ClampingOnLeaveIsShownInTheField) {
  frm->Show();
  Click(sedFly);
  Input(sedFly, Kind::TextEdited, "0");
  Key(sedFly, Kind::KeyTab);
  EXPECT_EQ(os.texts.at(sedFly), "1");
}

// Up and down keys and the arrows step the count by one within 1..99: 99 stepped up and 1 stepped
// down stay put, "150" stepped down gives "99", and an empty field steps up to "2", as from 1.
TEST_F(MainFormTest, KeysAndArrowsStepTheCount) {
  struct {
    const char* text;
    Kind kind;
    const char* after;
  } cases[] = {{"5", Kind::KeyUp, "6"},    {"5", Kind::KeyDown, "4"},    {"99", Kind::StepUp, "99"},
               {"1", Kind::StepDown, "1"}, {"150", Kind::KeyDown, "99"}, {"", Kind::StepUp, "2"}};
  frm->Show();
  for (auto c : cases) {
    // The focus is put on chbOnTop before each case, so the last check shows that the step itself
    // moves the focus into the field.
    Input(chbOnTop, Kind::Focus);
    Input(sedFly, Kind::TextEdited, c.text);
    Input(sedFly, c.kind);
    EXPECT_EQ(frm->CountText(), c.after) << c.text;
    EXPECT_EQ(os.texts.at(sedFly), c.after) << c.text;
    EXPECT_EQ(frm->FocusedControl(), sedFly) << "an arrow moves the focus into the field";
  }
}

// With ',' as the decimal separator, the field accepts digits, ',' and backspace, and refuses '.',
// letters and carriage return, beeping once for each refusal. A character typed into any other
// control is accepted without a beep.
TEST_F(MainFormTest, TypingIntoTheCountFieldBeepsOnWhatItRefuses) {
  os.decimalSeparator = U',';
  struct {
    int control;
    char32_t ch;
    bool accepted;
    int beeps;
  } cases[] = {{sedFly, U'7', true, 0},  {sedFly, U',', true, 0},   {sedFly, U'.', false, 1},
               {sedFly, U'x', false, 1}, {sedFly, U'\r', false, 1}, {sedFly, U'\b', true, 0},
               {bOK, U'x', true, 0}};
  for (auto c : cases) {
    int before = os.beeps;
    // OnControlChar's return value tells whether the character is let through.
    EXPECT_EQ(os.sink->OnControlChar(frm->Handle(), c.control, c.ch), c.accepted)
        << static_cast<int>(c.ch);
    EXPECT_EQ(os.beeps - before, c.beeps) << static_cast<int>(c.ch);
  }
}

// -1 stands for a right click outside any control; every place but the count field opens the tray
// menu at the click point.
TEST_F(MainFormTest, RightClickOpensTheTrayMenuAnywhereButTheCountField) {
  struct {
    int control;
    bool menu;
  } cases[] = {{Image1, true}, {Label1, true},    {chbOnTop, true}, {bOK, true},
               {-1, true},     {GroupBox1, true}, {sedFly, false}};
  frm->Show();
  for (auto c : cases) {
    // The calls are cleared per case, so each case sees only its own menu call.
    os.calls.clear();
    Input(c.control, Kind::RightClick, {}, {640, 400});
    std::vector<std::string> expected;
    if (c.menu) expected.push_back("menu " + Id() + " at 640,400 items=12");
    EXPECT_EQ(os.CallsStartingWith("menu"), expected) << c.control;
  }
}

// The chosen item must not run while the menu is open: no fly exists until the queued message is
// run.
TEST_F(MainFormTest, AnItemChosenFromTheContextMenuRunsAfterTheMenuCloses) {
  frm->Show();
  os.menuChoice = pmiAdd;
  Input(Image1, Kind::RightClick, {}, {10, 10});
  EXPECT_EQ(FlyCount(), 0);
  os.RunQueue();
  EXPECT_EQ(FlyCount(), 1);
}

// Each link opens its own page, in click order, and a click moves the focus to neither.
TEST_F(MainFormTest, LinksOpenTheMakersPages) {
  Click(lbHomePage);
  Click(bLike);
  EXPECT_EQ(os.urls, (std::vector<std::string>{"https://buzzmote.example.org/",
                                               "https://buzzmote.example.org/buzzmotelike.html"}));
  EXPECT_EQ(frm->FocusedControl(), -1) << "a click gives neither link nor flat button the focus";
}

// The form is read through its FlySettings view, which follows the check box as soon as it
// changes.
TEST_F(MainFormTest, FliesReadTheFlyAwaySwitchLive) {
  const clFly::FlySettings& settings = *frm;
  EXPECT_TRUE(settings.FlyFromCursor());
  Click(chbFlyFromCursor);
  EXPECT_FALSE(settings.FlyFromCursor());
}

// When no timer can be had on a later showing, a single stop box with the title and the message is
// shown, and the form still becomes visible.
TEST_F(MainFormTest, NoTimerLeftForTheHopIsReportedAndTheWindowShownAllTheSame) {
  frm->Show();
  frm->bOKClick();
  os.refuseTimers = true;
  app.SetTitle("Buzzmote");
  frm->Show();
  EXPECT_TRUE(frm->Visible());
  EXPECT_EQ(os.boxes, std::vector<std::string>{"Buzzmote|Not enough timers available.|stop"});
}

}  // namespace
}  // namespace buzzmote::main
