// The settings window under a real user32: where its controls stand, what
// the keys, clicks and typed characters hand to the program, and what a
// person sees of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends/win32/form.h"
// after the system header it needs
#include <commctrl.h>

#include "core/clFly/sprite_bitmap.h"
#include "core/clFly/sprite_decoder.h"
#include "core/main/face.h"
#include "core/main/main_form_layout.h"
#include "resources/resources.h"
#include "tests/win32/pump.h"

namespace buzzmote::win32 {
namespace {

using main::kMainFormLayout;
using platform::ControlInputKind;
namespace m = main;

using win32test::Pump;

// One input as the program received it. The defaulted == compares control, kind and text all at
// once, so a test can match a whole list of inputs.
struct Seen {
  int control;
  ControlInputKind kind;
  std::string text;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// gtest uses this to print a Seen in failure messages; the kind is printed as its number.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.control << ", kind " << static_cast<int>(s.kind) << ", \"" << s.text
             << "\"}";
}

// The window as the program would hold it, with a stand-in for the program
// that records what reaches it.
class Form : public testing::Test {
 protected:
  // Each test gets a new hidden window built from kMainFormLayout, and every event from it is
  // recorded.
  void SetUp() override {
    MainFormWindow::Events events;
    // The point goes into points at the same index as the input in seen, so points[0] belongs to
    // seen[0].
    events.input = [this](int control, const platform::ControlInput& input) {
      seen.push_back({control, input.kind, std::string(input.text)});
      points.push_back(input.point);
    };
    // Records every character the window asks about and returns accept's answer. A test sets
    // accept to decide whether the field takes what is typed.
    events.character = [this](int, char32_t ch) {
      chars.push_back(ch);
      return accept(ch);
    };
    form = std::make_unique<MainFormWindow>(
        kMainFormLayout, std::move(events),
        [](std::string_view name) { return resources::Find(name); });
  }
  // Destroys the window at the end of each test, so every test starts from a freshly built window.
  void TearDown() override { form.reset(); }

  HWND Window(int control) const { return form->Control(control); }

  // Shows the window, brings it to the front and delivers messages for 100 ms. Then it clears
  // seen, so inputs produced by showing the window do not count against the test.
  void Show() {
    ShowWindow(form->Handle(), SW_SHOW);
    SetForegroundWindow(form->Handle());
    Pump(100);
    seen.clear();
  }

  // The child's window rectangle, mapped from screen coordinates into the form's client pixels.
  // The RECT is passed to MapWindowPoints as two POINTs: its top left and bottom right.
  RECT ClientRectOf(HWND child) const {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  std::unique_ptr<MainFormWindow> form;
  std::vector<Seen> seen;
  std::vector<platform::Point> points;  // of each input in `seen`
  std::u32string chars;
  // Accepts every character by default; the typing tests replace it for each case.
  std::function<bool(char32_t)> accept = [](char32_t) { return true; };
};

// The window class name, cut to at most 63 characters by the buffer.
std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// The window starts hidden, and its client size is the designed 427 x 188 scaled by MulDiv, which
// rounds. At 120 dpi the width is 427 * 120 / 96 = 533.75, which becomes 534.
TEST_F(Form, TheWindowHasACaptionButNoSystemMenuAndTheDesignedClientSize) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(form->Handle(), GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, MulDiv(427, static_cast<int>(form->Dpi()), 96));
  EXPECT_EQ(client.bottom, MulDiv(188, static_cast<int>(form->Dpi()), 96));
  // The class name alone finds this window, so another process can locate it without knowing the
  // title.
  EXPECT_EQ(FindWindowW(kMainFormClass, nullptr), form->Handle());
}

TEST_F(Form, EveryControlIsTheNativeKindAtItsRectangle) {
  // Rectangles in the form's client pixels at 96 dpi; a control in the group
  // box is offset by the box (152, 12).
  struct Case {
    int control;
    const wchar_t* cls;
    // Bits of the style to compare with type; a mask of 0 makes the style check pass for any
    // style.
    DWORD typeMask;
    DWORD type;
    RECT at;
  };
  // The link and the like button must carry SS_NOTIFY so that their clicks are reported; the
  // picture must not. The count field's style is not checked, only its class and place. Button1's
  // top, 200, lies below the 188-pixel client height.
  const Case cases[] = {
      {m::lbHomePage,
       L"Static",
       SS_TYPEMASK | SS_NOTIFY,
       SS_LEFT | SS_NOTIFY,
       {152, 160, 264, 173}},
      {m::Image1, L"Static", SS_TYPEMASK, SS_OWNERDRAW, {8, 2, 136, 177}},
      {m::bLike, L"Static", SS_TYPEMASK | SS_NOTIFY, SS_OWNERDRAW | SS_NOTIFY, {73, 56, 126, 81}},
      {m::Button1, L"Button", BS_TYPEMASK, BS_PUSHBUTTON, {8, 200, 49, 225}},
      {m::GroupBox1, L"Button", BS_TYPEMASK, BS_GROUPBOX, {152, 12, 417, 145}},
      {m::chbFlyFromCursor, L"Button", BS_TYPEMASK, BS_CHECKBOX, {168, 36, 363, 53}},
      {m::chbOnTop, L"Button", BS_TYPEMASK, BS_CHECKBOX, {168, 60, 265, 77}},
      {m::chbStartup, L"Button", BS_TYPEMASK, BS_CHECKBOX, {168, 84, 293, 101}},
      {m::Label1, L"Static", SS_TYPEMASK, SS_LEFT, {168, 116, 268, 129}},
      {m::sedFly, L"Edit", 0, 0, {280, 108, 329, 130}},
      {m::bOK, L"Button", BS_TYPEMASK, BS_DEFPUSHBUTTON, {342, 152, 417, 177}},
  };
  const int dpi = static_cast<int>(form->Dpi());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(kMainFormLayout.controls[c.control].name));
    HWND hwnd = Window(c.control);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(GetParent(hwnd), form->Handle());
    // Class names compare without regard to case, so "Static" and "STATIC" both match.
    EXPECT_EQ(_wcsicmp(ClassOf(hwnd).c_str(), c.cls), 0);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    EXPECT_EQ(style & c.typeMask, c.type);
    const RECT r = ClientRectOf(hwnd);
    // Each edge is scaled on its own. At 144 dpi, bOK's right edge 417 becomes 625.5, which rounds
    // to 626.
    EXPECT_EQ(r.left, MulDiv(c.at.left, dpi, 96));
    EXPECT_EQ(r.top, MulDiv(c.at.top, dpi, 96));
    EXPECT_EQ(r.right, MulDiv(c.at.right, dpi, 96));
    EXPECT_EQ(r.bottom, MulDiv(c.at.bottom, dpi, 96));
  }
}

// The up-down control is a child of the edit field. Without UDS_SETBUDDYINT and UDS_ARROWKEYS it
// never writes a number into the field or takes the arrow keys, so only the program moves the
// count.
TEST_F(Form, TheCountFieldsArrowsOnlyReportAndSitInsideItsRightEdge) {
  HWND arrows = form->Arrows(m::sedFly);
  ASSERT_TRUE(arrows);
  EXPECT_EQ(GetParent(arrows), Window(m::sedFly));
  EXPECT_EQ(_wcsicmp(ClassOf(arrows).c_str(), UPDOWN_CLASSW), 0);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(arrows, GWL_STYLE));
  EXPECT_EQ(style & (UDS_SETBUDDYINT | UDS_ARROWKEYS), 0u);
  RECT field, box;
  GetClientRect(Window(m::sedFly), &field);
  GetWindowRect(arrows, &box);
  MapWindowPoints(nullptr, Window(m::sedFly), reinterpret_cast<POINT*>(&box), 2);
  // In the field's own client pixels: the arrows fill its full height at the right edge and take
  // less than half its width.
  EXPECT_EQ(box.right, field.right);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.bottom, field.bottom);
  EXPECT_GT(box.left, field.right / 2);
}

TEST_F(Form, LaterControlsLieOverEarlierOnes) {
  // GW_HWNDNEXT walks downward through the z-order, so lower turns up after upper only when it
  // lies beneath upper.
  const auto above = [](HWND upper, HWND lower) {
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
      if (w == lower) return true;
    return false;
  };
  // The like button covers part of the picture, and the group box's contents cover the box.
  EXPECT_TRUE(above(Window(m::bLike), Window(m::Image1)));
  for (int box : {m::chbFlyFromCursor, m::chbOnTop, m::chbStartup, m::Label1, m::sedFly})
    EXPECT_TRUE(above(Window(box), Window(m::GroupBox1))) << box;
}

TEST_F(Form, TheProgramSetsChecksTextsAndTops) {
  // The table starts chbOnTop checked.
  EXPECT_EQ(SendMessageW(Window(m::chbOnTop), BM_GETCHECK, 0, 0), BST_CHECKED);
  form->SetChecked(m::chbOnTop, false);
  EXPECT_EQ(SendMessageW(Window(m::chbOnTop), BM_GETCHECK, 0, 0), BST_UNCHECKED);

  form->SetText(m::sedFly, "99");
  wchar_t text[16] = {};
  GetWindowTextW(Window(m::sedFly), text, 16);
  EXPECT_STREQ(text, L"99");
  // What the program writes is not news to it.
  Pump();
  EXPECT_TRUE(seen.empty());

  const int dpi = static_cast<int>(form->Dpi());
  // SetTop moves only the top edge: the left edge stays at the table's 73.
  form->SetTop(m::bLike, 55);
  EXPECT_EQ(ClientRectOf(Window(m::bLike)).top, MulDiv(55, dpi, 96));
  EXPECT_EQ(ClientRectOf(Window(m::bLike)).left, MulDiv(73, dpi, 96));
  // The group box's top is 12, so 50 inside it becomes 62 in the form's client pixels.
  form->SetTop(m::chbOnTop, 50);  // inside the box: relative to it
  EXPECT_EQ(ClientRectOf(Window(m::chbOnTop)).top, MulDiv(62, dpi, 96));
}

TEST_F(Form, AClickOnACheckBoxAsksTheProgramAndChangesNothingByItself) {
  Show();
  for (int control : {m::chbFlyFromCursor, m::chbOnTop, m::chbStartup, m::bOK, m::Button1}) {
    SCOPED_TRACE(control);
    seen.clear();
    // BM_CLICK goes through the button's whole click path. Each click must reach the program as a
    // Click. The check mark must still be set afterwards, so the window does not toggle the box by
    // itself.
    SendMessageW(Window(control), BM_CLICK, 0, 0);
    Pump();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (Seen{control, ControlInputKind::Click, ""}));
  }
  EXPECT_EQ(SendMessageW(Window(m::chbOnTop), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(Form, KeysThatMoveOrPressGoToTheProgramInsteadOfTheControl) {
  struct Case {
    int control;
    WPARAM key;
    ControlInputKind kind;
  };
  // Tab and Enter on any control, and Up and Down on the count field and on a check box, must
  // become program inputs rather than move the focus, press a button or change the count.
  const Case cases[] = {
      {m::Button1, VK_TAB, ControlInputKind::KeyTab},
      {m::chbOnTop, VK_TAB, ControlInputKind::KeyTab},
      {m::sedFly, VK_TAB, ControlInputKind::KeyTab},
      {m::bOK, VK_TAB, ControlInputKind::KeyTab},
      {m::Button1, VK_RETURN, ControlInputKind::KeyEnter},
      {m::chbStartup, VK_RETURN, ControlInputKind::KeyEnter},
      {m::sedFly, VK_RETURN, ControlInputKind::KeyEnter},
      {m::sedFly, VK_UP, ControlInputKind::KeyUp},
      {m::sedFly, VK_DOWN, ControlInputKind::KeyDown},
      {m::chbFlyFromCursor, VK_DOWN, ControlInputKind::KeyDown},
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.control << " key " << c.key);
    // Focus goes through the form so that it also records the control to return to later.
    form->Focus(c.control);
    Pump();
    ASSERT_EQ(GetFocus(), Window(c.control));
    seen.clear();
    // As the keyboard sends it: the key, and the character it makes.
    PostMessageW(Window(c.control), WM_KEYDOWN, c.key, 1);
    // Tab and Enter also produce a WM_CHAR, which must not give a second input or reach the field
    // as text.
    if (c.key == VK_TAB || c.key == VK_RETURN)
      PostMessageW(Window(c.control), WM_CHAR, c.key == VK_TAB ? L'\t' : L'\r', 1);
    PostMessageW(Window(c.control), WM_KEYUP, c.key, 0xC0000001);
    Pump();
    // Exactly one input, from the focused control, of the expected kind.
    EXPECT_EQ(seen, (std::vector<Seen>{{c.control, c.kind, ""}}));
    // The control itself did nothing with it.
    EXPECT_EQ(GetFocus(), Window(c.control));
  }
  wchar_t text[16] = {};
  GetWindowTextW(Window(m::sedFly), text, 16);
  // The field still reads 5, so Up and Down did not step the count themselves.
  EXPECT_STREQ(text, L"5");
}

// Presses `keys` (virtual keys, held down in order, then let go in reverse) as the keyboard
// would, into the window with the focus.
void Press(std::initializer_list<WORD> keys) {
  // Every key-down comes first, then the key-ups in reverse order. For {VK_SHIFT, VK_TAB} that is
  // Shift down, Tab down, Tab up, Shift up.
  std::vector<INPUT> input;
  for (WORD key : keys) {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = key;
    input.push_back(down);
  }
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
    INPUT up{};
    up.type = INPUT_KEYBOARD;
    up.ki.wVk = *it;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    input.push_back(up);
  }
  // SendInput returns how many events it inserted; fewer means the system blocked the input.
  ASSERT_EQ(SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT)), input.size());
  // Gives the system 200 ms to turn the events into messages and dispatch them.
  Pump(200);
}

// Everything the mouse does in the window, the keyboard does too: Shift+Tab goes
// backwards, the link takes the focus and Enter, and the context menu opens at the
// control with the focus, kept inside the window for the unseen Button1.
TEST_F(Form, TheKeyboardAloneReachesWhatTheMouseDoes) {
  struct Case {
    const char* what;
    int control;
    std::initializer_list<WORD> keys;
    ControlInputKind kind;
  };
  // Shift+F10 and the menu key must each give exactly one RightClick, on the control that holds
  // the focus. This includes Button1, which cannot be seen.
  const Case cases[] = {
      {"Shift+Tab", m::chbStartup, {VK_SHIFT, VK_TAB}, ControlInputKind::KeyBackTab},
      {"Tab", m::chbStartup, {VK_TAB}, ControlInputKind::KeyTab},
      {"Shift+Tab on the link", m::lbHomePage, {VK_SHIFT, VK_TAB}, ControlInputKind::KeyBackTab},
      {"Enter on the link", m::lbHomePage, {VK_RETURN}, ControlInputKind::KeyEnter},
      {"Shift+F10", m::chbOnTop, {VK_SHIFT, VK_F10}, ControlInputKind::RightClick},
      {"the menu key", m::chbOnTop, {VK_APPS}, ControlInputKind::RightClick},
      {"the menu key on the link", m::lbHomePage, {VK_APPS}, ControlInputKind::RightClick},
      {"Shift+F10 on the unseen Button1",
       m::Button1,
       {VK_SHIFT, VK_F10},
       ControlInputKind::RightClick},
  };
  Show();
  RECT client;
  GetClientRect(form->Handle(), &client);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->Focus(c.control);
    Pump();
    ASSERT_EQ(GetFocus(), Window(c.control));
    seen.clear();
    points.clear();
    Press(c.keys);
    // ASSERT, because points[0] is read below only when an input arrived.
    ASSERT_EQ(seen, (std::vector<Seen>{{c.control, c.kind, ""}}));
    EXPECT_EQ(GetFocus(), Window(c.control)) << "the window moved the focus by itself";
    if (c.kind != ControlInputKind::RightClick) continue;
    // At the control's top left corner, inside the client area: not at (-1, -1), nor at
    // the point that a whole lParam of -1 would give.
    POINT at{points[0].x, points[0].y};
    ScreenToClient(form->Handle(), &at);
    const RECT r = ClientRectOf(Window(c.control));
    EXPECT_TRUE(PtInRect(&client, at)) << at.x << "," << at.y;
    // The corner is pulled into the client area. Button1 at 96 dpi has its top at 200, while the
    // client is 188 high, so its menu opens at y = 187.
    EXPECT_EQ(at.x, std::clamp<LONG>(r.left, 0, client.right - 1));
    EXPECT_EQ(at.y, std::clamp<LONG>(r.top, 0, client.bottom - 1));
  }
}

// WM_CONTEXTMENU as each source sends it. 64-bit Windows sends the keyboard's as
// MAKELPARAM(-1, -1), which is 0xFFFFFFFF and not -1 in a 64-bit lParam; Wine sends -1.
// A click left of the primary monitor has a negative x and is no keyboard menu.
TEST_F(Form, TheContextMenuMessageIsReadByItsTwoCoordinates) {
  struct Case {
    const char* what;
    LPARAM lParam;
    bool keyboard;
    platform::Point click;
  };
  // The keyboard's two forms both have 0xFFFF in each 16-bit half, so read as signed coordinates
  // they give (-1, -1). A click at x = -5 gives (-5, 400), so it still counts as a click.
  const Case cases[] = {
      {"keyboard, 64-bit Windows", static_cast<LPARAM>(0xFFFFFFFFu), true, {}},
      {"keyboard, sign-extended", static_cast<LPARAM>(-1), true, {}},
      {"click", MAKELPARAM(600, 400), false, {600, 400}},
      {"click left of the primary monitor", MAKELPARAM(-5, 400), false, {-5, 400}},
  };
  Show();
  const RECT r = ClientRectOf(Window(m::chbOnTop));
  // For a keyboard menu, the point handed on is the focused control's top left corner in screen
  // pixels.
  POINT corner{r.left, r.top};
  ClientToScreen(form->Handle(), &corner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    points.clear();
    // wParam names the control the menu is for; the window reports the input for that control.
    SendMessageW(form->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Window(m::chbOnTop)),
                 c.lParam);
    ASSERT_EQ(seen, (std::vector<Seen>{{m::chbOnTop, ControlInputKind::RightClick, ""}}));
    const platform::Point want = c.keyboard ? platform::Point{corner.x, corner.y} : c.click;
    EXPECT_EQ(points[0], want) << points[0].x << "," << points[0].y;
  }
}

TEST_F(Form, TheLinkShowsTheFocusWithARectangle) {
  Show();
  HWND link = Window(m::lbHomePage);
  RECT r;
  GetClientRect(link, &r);
  // The pixels along the link's four edges, where a focus rectangle goes.
  const auto edges = [&] {
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(link);
    for (int x = 0; x < r.right; ++x) {
      pixels.push_back(GetPixel(dc, x, 0));
      pixels.push_back(GetPixel(dc, x, r.bottom - 1));
    }
    for (int y = 0; y < r.bottom; ++y) {
      pixels.push_back(GetPixel(dc, 0, y));
      pixels.push_back(GetPixel(dc, r.right - 1, y));
    }
    ReleaseDC(link, dc);
    return pixels;
  };
  // The focus goes to bOK first, so the edges read first are the link drawn without focus.
  form->Focus(m::bOK);
  Pump(100);
  const std::vector<COLORREF> unfocused = edges();
  form->Focus(m::lbHomePage);
  Pump(100);
  const std::vector<COLORREF> focused = edges();
  int differ = 0;
  for (std::size_t i = 0; i < focused.size(); ++i)
    differ += focused[i] != unfocused[i];
  // More changed pixels than one edge is wide: a mark around the link, not a stray pixel or two.
  EXPECT_GT(differ, r.right) << "no focus rectangle";
  form->Focus(m::bOK);
  Pump(100);
  // When the focus leaves, every edge pixel must match the unfocused reading again.
  EXPECT_EQ(edges(), unfocused) << "the rectangle stays when the focus has left";
}

// The caption's small icon and Alt+Tab's big one are drawn at the window's dpi, from the
// image of that size: a 16-pixel icon scaled up shows blurred.
TEST_F(Form, TheSmallAndBigIconsAreOfTheSizesTheWindowsDpiAsksFor) {
  const int dpi = static_cast<int>(form->Dpi());
  const struct {
    WPARAM which;
    int metric;
  } cases[] = {{ICON_SMALL, SM_CXSMICON}, {ICON_BIG, SM_CXICON}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metric);
    const auto icon = reinterpret_cast<HICON>(SendMessageW(form->Handle(), WM_GETICON, c.which, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    // GetIconInfo makes copies of the icon's bitmaps that the caller owns, hence the two
    // DeleteObject calls.
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP color{};
    GetObjectW(info.hbmColor, sizeof color, &color);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(color.bmWidth, GetSystemMetricsForDpi(c.metric, static_cast<UINT>(dpi)));
  }
  // The two icons must be separate handles, each made at its own size.
  EXPECT_NE(form->SmallIcon(), form->BigIcon());
}

TEST_F(Form, FocusGoesToTheProgramAndComesBackWhenTheWindowIsActivatedAgain) {
  // While the window is hidden, Focus only stores the control; Show then gives it the focus.
  form->Focus(m::chbStartup);  // while hidden: remembered, not given
  EXPECT_NE(GetFocus(), Window(m::chbStartup));
  Show();
  EXPECT_EQ(GetFocus(), Window(m::chbStartup));

  // A focus change the program did not ask for is reported to it as a Focus input.
  SetFocus(Window(m::sedFly));  // as a click would
  Pump();
  EXPECT_EQ(seen, (std::vector<Seen>{{m::sedFly, ControlInputKind::Focus, ""}}));

  // After hiding and showing again, the focus returns to the control that last had it: sedFly, not
  // the chbStartup set at first.
  ShowWindow(form->Handle(), SW_HIDE);
  Pump();
  Show();
  EXPECT_EQ(GetFocus(), Window(m::sedFly));
}

TEST_F(Form, TypedCharactersAreAskedForOneWholeCharacterAtATime) {
  struct Case {
    const char* what;
    // Each UTF-16 unit is posted as its own WM_CHAR, as a keyboard delivers a surrogate pair.
    std::u16string typed;  // the UTF-16 units, one WM_CHAR each
    bool accepted;
    std::u32string asked;
    std::u16string field;  // what the field holds afterwards ("" before)
  };
  // The two halves of a pair must be asked about once, as one code point, and kept or dropped
  // together. A lone second half is passed on as it is. Tab and Enter are never asked about and
  // never reach the field.
  const Case cases[] = {
      {"a digit", u"7", true, U"7", u"7"},
      {"a refused letter", u"x", false, U"x", u""},
      {"a pair of halves", u"\U0001F600", true, U"\U0001F600", u"\U0001F600"},
      {"a refused pair", u"\U0002000B", false, U"\U0002000B", u""},
      {"a pair between digits",
       u"1\U0001F600"
       u"2",
       true,
       U"1\U0001F600"
       U"2",
       u"1\U0001F600"
       u"2"},
      {"a lone second half", u"\xDC00", true, U"\xDC00", u"\xDC00"},
      {"Tab and Enter", u"\t\r", true, U"", u""},
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form->SetText(m::sedFly, "");
    form->Focus(m::sedFly);
    chars.clear();
    // Captures c by reference. That is valid because accept is replaced on every pass, before c
    // changes.
    accept = [&](char32_t) { return c.accepted; };
    for (char16_t unit : c.typed)
      PostMessageW(Window(m::sedFly), WM_CHAR, unit, 1);
    Pump();
    EXPECT_EQ(chars, c.asked);
    wchar_t text[16] = {};
    GetWindowTextW(Window(m::sedFly), text, 16);
    // wchar_t and char16_t are both 16-bit units on Windows, so the text compares directly with
    // the case's UTF-16 string.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text)), c.field);
  }
}

TEST_F(Form, ASurrogatePairFromTheKeyboardReachesTheProgramAsOneCharacter) {
  Show();
  form->SetText(m::sedFly, "");
  form->Focus(m::sedFly);
  Pump();
  ASSERT_EQ(GetFocus(), Window(m::sedFly));
  // A character typed by an input method arrives as two packets.
  INPUT input[4] = {};
  // KEYEVENTF_UNICODE sends wScan as a UTF-16 unit. Each half gets a down and an up event, four
  // events in all.
  const wchar_t units[2] = {0xD83D, 0xDE00};
  for (int i = 0; i < 2; ++i) {
    input[i * 2].type = input[i * 2 + 1].type = INPUT_KEYBOARD;
    input[i * 2].ki.wScan = input[i * 2 + 1].ki.wScan = units[i];
    input[i * 2].ki.dwFlags = KEYEVENTF_UNICODE;
    input[i * 2 + 1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
  }
  ASSERT_EQ(SendInput(4, input, sizeof(INPUT)), 4u);
  Pump(200);
  // The two separately typed halves reach the program as one character.
  EXPECT_EQ(chars, U"\U0001F600");
  wchar_t text[16] = {};
  GetWindowTextW(Window(m::sedFly), text, 16);
  // The field holds both halves, so the accepted pair was passed to the edit control.
  EXPECT_STREQ(text, L"\xD83D\xDE00");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), (Seen{m::sedFly, ControlInputKind::TextEdited, "\xF0\x9F\x98\x80"}));
}

TEST_F(Form, TheArrowsStepThroughTheProgramAndLeaveTheTextAlone) {
  Show();
  HWND arrows = form->Arrows(m::sedFly);
  RECT box;
  GetClientRect(arrows, &box);
  struct Case {
    int y;
    ControlInputKind kind;
  };
  // A press in the upper quarter of the arrows steps up, and one in the lower quarter steps down.
  // With arrows 22 pixels high, that is y = 5 and y = 16.
  for (const Case& c : {Case{box.bottom / 4, ControlInputKind::StepUp},
                        Case{box.bottom * 3 / 4, ControlInputKind::StepDown}}) {
    seen.clear();
    SendMessageW(arrows, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(box.right / 2, c.y));
    SendMessageW(arrows, WM_LBUTTONUP, 0, MAKELPARAM(box.right / 2, c.y));
    Pump();
    ASSERT_FALSE(seen.empty());
    // front, not back: a press may give more than one input, and the first must be the step.
    EXPECT_EQ(seen.front(), (Seen{m::sedFly, c.kind, ""}));
  }
  wchar_t text[16] = {};
  GetWindowTextW(Window(m::sedFly), text, 16);
  // The text is still 5 after both steps, so the arrows left the number to the program.
  EXPECT_STREQ(text, L"5");
}

// A real click of the mouse, at a point of the form's client area.
void ClickAt(HWND form, POINT at, bool right) {
  ClientToScreen(form, &at);
  // The mouse events carry no position of their own, so they land where the cursor was put. Pump
  // lets the move be handled before the press.
  SetCursorPos(at.x, at.y);
  Pump();
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

// Delivers messages until `done` holds, for at most a few seconds: a loaded
// machine may take its time.
template <typename Done>
bool PumpUntil(Done done) {
  // GetTickCount counts milliseconds, so the deadline is five seconds away.
  const DWORD until = GetTickCount() + 5000;
  while (!done()) {
    // The unsigned difference cast to signed survives the counter wrapping. With until = 0x10 just
    // after a wrap and now at 0xFFFFFFF0, the difference is 0x20, which is still positive, so
    // waiting goes on.
    if (static_cast<LONG>(until - GetTickCount()) <= 0) return false;
    Pump(10);
  }
  return true;
}

// Closes any popup menu that opens while it lives, as a user pressing Esc
// would, and counts them.
class MenuCloser {
 public:
  // A timer with no window runs Tick whenever this thread dispatches messages, as Pump does. The
  // count is static because the callback receives no object. Each new closer sets it back to zero.
  MenuCloser() : timer_(SetTimer(nullptr, 0, 20, Tick)) { Closed() = 0; }
  ~MenuCloser() { KillTimer(nullptr, timer_); }
  MenuCloser(const MenuCloser&) = delete;
  MenuCloser& operator=(const MenuCloser&) = delete;
  static int& Closed() {
    static int closed = 0;
    return closed;
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    // "#32768" is the system class of popup menus. EndMenu closes the menu that is open on this
    // thread.
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (menu && IsWindowVisible(menu)) {
      EndMenu();
      ++Closed();
    }
  }
  UINT_PTR timer_;
};

TEST_F(Form, MouseClicksOnTheWindowsPartsReachTheProgram) {
  struct Case {
    const char* what;
    POINT at;  // client pixels at 96 dpi
    bool right;
    std::vector<Seen> expected;  // none where the control keeps the click
  };
  // Points are client pixels at 96 dpi. Control -1 marks a right click the window reports as its
  // own, on parts that do not notify: the picture, a label, the bare face.
  const Case cases[] = {
      {"the link", {160, 166}, false, {{m::lbHomePage, ControlInputKind::Click, ""}}},
      {"the like button", {99, 68}, false, {{m::bLike, ControlInputKind::Click, ""}}},
      {"a check box", {175, 68}, false, {{m::chbOnTop, ControlInputKind::Click, ""}}},
      {"the link, right", {160, 166}, true, {{m::lbHomePage, ControlInputKind::RightClick, ""}}},
      {"a check box, right", {175, 68}, true, {{m::chbOnTop, ControlInputKind::RightClick, ""}}},
      {"the picture, right", {40, 150}, true, {{-1, ControlInputKind::RightClick, ""}}},
      {"a label, right", {180, 120}, true, {{-1, ControlInputKind::RightClick, ""}}},
      {"the face, right", {300, 180}, true, {{-1, ControlInputKind::RightClick, ""}}},
      // The count field and its arrows keep the system's edit menu.
      {"the count field, right", {290, 118}, true, {}},
      {"the arrows, right", {323, 115}, true, {}},
  };
  Show();
  // Lives until the test ends, so the edit menus that open on the count field close by themselves,
  // and each one is counted.
  MenuCloser menus;
  const int dpi = static_cast<int>(form->Dpi());
  // Clicking a control may also move the focus and report a Focus input; only the other inputs are
  // compared.
  const auto clicks = [&] {
    std::vector<Seen> out;
    for (const Seen& s : seen)
      if (s.kind != ControlInputKind::Focus) out.push_back(s);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    const int menusBefore = MenuCloser::Closed();
    ClickAt(form->Handle(), {MulDiv(c.at.x, dpi, 96), MulDiv(c.at.y, dpi, 96)}, c.right);
    // Where the control keeps the click, success is seen only as a menu being closed. Otherwise
    // the test waits for the first input; a timeout shows up in the comparison below.
    if (c.expected.empty()) {
      EXPECT_TRUE(PumpUntil([&] { return MenuCloser::Closed() > menusBefore; }))
          << "no edit menu opened";
    } else {
      PumpUntil([&] { return !clicks().empty(); });
    }
    // Lets any further inputs arrive, so extra ones fail the comparison.
    Pump();
    EXPECT_EQ(clicks(), c.expected);
  }
}

TEST_F(Form, TheLinkIsBoldUnderlinedInTheHotLightColourWithAHand) {
  HWND link = Window(m::lbHomePage);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(link, WM_GETFONT, 0, 0)), sizeof(font), &font);
  EXPECT_GE(font.lfWeight, FW_BOLD);
  EXPECT_TRUE(font.lfUnderline);
  LOGFONTW plain{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Window(m::Label1), WM_GETFONT, 0, 0)),
             sizeof(plain), &plain);
  EXPECT_EQ(plain.lfWeight, FW_NORMAL);
  EXPECT_FALSE(plain.lfUnderline);

  HDC dc = GetDC(link);
  // The handler sets the text colour in the DC it is given. Sending it for the link and then for
  // Label1 checks both colours on the same DC.
  SendMessageW(form->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(link));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_HOTLIGHT));
  SendMessageW(form->Handle(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
               reinterpret_cast<LPARAM>(Window(m::Label1)));
  EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT));
  ReleaseDC(link, dc);

  // The arrow is set first, so a hand afterwards can only come from the link's handling of
  // WM_SETCURSOR.
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  SendMessageW(link, WM_SETCURSOR, reinterpret_cast<WPARAM>(link),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
}

TEST_F(Form, ANewDpiScalesTheWholeTable) {
  RECT before;
  GetWindowRect(form->Handle(), &before);
  const UINT dpi = 144;
  // The suggested 700 x 400 rectangle is ignored; the client size must come from the table at the
  // new dpi.
  RECT suggested{before.left, before.top, before.left + 700, before.top + 400};
  SendMessageW(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
               reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form->Dpi(), dpi);
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, 641);  // 427 * 1.5, halves rounded up
  EXPECT_EQ(client.bottom, 282);
  struct Case {
    int control;
    RECT at;
  };
  // Each edge is scaled by 1.5 and halves round up. chbOnTop's 96-dpi rectangle (168, 60, 265, 77)
  // becomes (252, 90, 398, 116).
  for (const Case& c : {Case{m::bOK, {513, 228, 626, 266}}, Case{m::chbOnTop, {252, 90, 398, 116}},
                        Case{m::sedFly, {420, 162, 494, 195}}}) {
    SCOPED_TRACE(c.control);
    const RECT r = ClientRectOf(Window(c.control));
    EXPECT_EQ(r.left, c.at.left);
    EXPECT_EQ(r.top, c.at.top);
    EXPECT_EQ(r.right, c.at.right);
    EXPECT_EQ(r.bottom, c.at.bottom);
  }
  LOGFONTW font{};
  GetObjectW(form->Font(), sizeof(font), &font);
  // A negative height gives the character height in pixels. The font is rebuilt for 144 dpi, not
  // kept at its old size.
  EXPECT_EQ(font.lfHeight, -18);
}

TEST_F(Form, TheFontHasEveryCaptionsCharacters) {
  HDC dc = GetDC(form->Handle());
  HGDIOBJ old = SelectObject(dc, form->Font());
  for (const platform::ControlSpec& spec : kMainFormLayout.controls) {
    SCOPED_TRACE(std::string(spec.name));
    wchar_t caption[64] = {};
    // A caption longer than 63 UTF-16 units is cut. If the conversion fails, n is 0 and nothing is
    // checked.
    const int n = MultiByteToWideChar(CP_UTF8, 0, spec.caption.data(),
                                      static_cast<int>(spec.caption.size()), caption, 63);
    std::vector<WORD> glyphs(static_cast<std::size_t>(n) + 1);
    // With GGI_MARK_NONEXISTING_GLYPHS, each character the font lacks gets the index 0xFFFF.
    GetGlyphIndicesW(dc, caption, n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    for (int i = 0; i < n; ++i)
      EXPECT_NE(glyphs[static_cast<std::size_t>(i)], 0xFFFF) << "character " << i;
  }
  SelectObject(dc, old);
  ReleaseDC(form->Handle(), dc);
}

TEST(FormFaces, EveryCaptionFitsItsControlInEitherLanguage) {
  for (const main::Face* face : {&main::kChineseFace, &main::kEnglishFace}) {
    const platform::FormLayout& layout = face->form;
    // Empty Events: this window reports to nobody. Only its measurements are used.
    MainFormWindow form(layout, {}, [](std::string_view name) { return resources::Find(name); });
    const int dpi = static_cast<int>(form.Dpi());
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
      const platform::ControlSpec& spec = layout.controls[i];
      // The count field is skipped, and so is any control with no caption.
      if (spec.caption.empty() || spec.kind == platform::ControlKind::SpinEdit) continue;
      // Button1 lies below the client area, where nobody sees its caption.
      if (spec.top >= layout.clientSize.height) continue;
      SCOPED_TRACE(std::string(spec.name) + " \"" + std::string(spec.caption) + "\"");
      HWND control = form.Control(static_cast<int>(i));
      wchar_t text[64] = {};
      const int n = GetWindowTextW(control, text, 64);
      HDC dc = GetDC(control);
      HGDIOBJ old =
          SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
      SIZE extent{};
      GetTextExtentPoint32W(dc, text, n, &extent);
      SelectObject(dc, old);
      ReleaseDC(control, dc);
      // What else the control draws on the caption's line: a check box its
      // box, a group box its frame on both sides, a button its edges.
      int beside = 0;
      // Widths at 96 dpi, scaled below. A check box's 17 becomes 26 at 144 dpi (25.5 rounded).
      if (spec.kind == platform::ControlKind::CheckBox) beside = 13 + 4;
      if (spec.kind == platform::ControlKind::GroupBox) beside = 2 * 8;
      if (spec.kind == platform::ControlKind::Button) beside = 2 * 4;
      RECT r;
      GetClientRect(control, &r);
      // The caption plus what is drawn beside it must fit within the control's client width.
      EXPECT_LE(extent.cx + MulDiv(beside, dpi, 96), r.right) << "text " << extent.cx;
    }
  }
}

// What the window's client area shows, as 32-bit pixels, rows from the top.
struct Shot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
  COLORREF At(int x, int y) const {
    const std::uint32_t p = px[static_cast<std::size_t>(y) * width + x];
    // The screen pixel is stored as 0x00RRGGBB, so red is taken from bits 16 to 23 and RGB
    // rebuilds it in COLORREF order.
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
};

Shot Capture(HWND hwnd, bool wholeWindow) {
  RECT r;
  if (wholeWindow) {
    // The whole window includes its frame and caption. Otherwise the client rectangle is mapped to
    // screen pixels.
    GetWindowRect(hwnd, &r);
  } else {
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  }
  Shot shot;
  shot.width = r.right - r.left;
  shot.height = r.bottom - r.top;
  BITMAPINFO info{};
  // A negative height makes a top-down bitmap, so row 0 of px is the top row.
  info.bmiHeader = {
      sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  // Copies from the screen, so the shot holds whatever covers the window there; the caller keeps
  // the window on top.
  BitBlt(mem, 0, 0, shot.width, shot.height, screen, r.left, r.top, SRCCOPY);
  // Makes sure the copy has finished before the bitmap's bits are read.
  GdiFlush();
  const auto* p = static_cast<const std::uint32_t*>(bits);
  // The pixels are copied out before DeleteObject frees the bitmap that holds them.
  shot.px.assign(p, p + static_cast<std::size_t>(shot.width) * shot.height);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  DeleteObject(dib);
  return shot;
}

void WriteBmp(const Shot& shot, const char* path) {
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{
      sizeof(BITMAPINFOHEADER), shot.width, -shot.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // Four bytes per pixel, written straight after the two headers at bfOffBits.
  const auto bytes = static_cast<DWORD>(shot.px.size() * 4);
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info);
  file.bfSize = file.bfOffBits + bytes;
  // The screen's fourth byte means nothing; a viewer would take it for alpha.
  std::vector<std::uint32_t> opaque(shot.px);
  for (std::uint32_t& p : opaque)
    p |= 0xFF000000;
  // When the file cannot be opened, nothing is written and there is no error.
  if (FILE* f = std::fopen(path, "wb")) {
    std::fwrite(&file, sizeof(file), 1, f);
    std::fwrite(&info, sizeof(info), 1, f);
    std::fwrite(opaque.data(), 1, bytes, f);
    std::fclose(f);
  }
}

// The picture and the like glyph come drawn at 1x and at twice the size; the window draws
// from the one nearer its dpi: the small one up to 120 dpi, the large one from 144. Run
// again with the system at 192 dpi by the dpi test.
TEST_F(Form, ThePictureAndTheGlyphAreDrawnFromTheImageNearerTheWindowsDpi) {
  // Which of the two images the window is expected to draw from, according to its own dpi.
  const bool large = form->Dpi() >= 144;
  // Set by the run at another system dpi. The window must report the dpi asked for; otherwise the
  // sizes checked below would prove nothing.
  if (const char* want = std::getenv("BUZZMOTE_EXPECT_SYSTEM_DPI")) {
    ASSERT_EQ(form->Dpi(), static_cast<unsigned>(std::atoi(want))) << "LogPixels was not taken";
  }
  struct Case {
    int control;
    SIZE once;
  };
  // Sizes at 1x: the picture is 128 x 175 and the like glyph 49 x 23.
  for (const Case& c : {Case{m::Image1, {128, 175}}, Case{m::bLike, {49, 23}}}) {
    SCOPED_TRACE(c.control);
    const SIZE source = form->PictureSource(c.control);
    EXPECT_EQ(source.cx, large ? 2 * c.once.cx : c.once.cx);
    EXPECT_EQ(source.cy, large ? 2 * c.once.cy : c.once.cy);
  }
}

// The picture's pixel (x, y) laid over the window's face.
COLORREF PictureOverFace(int x, int y) {
  // Four bytes per pixel in blue, green, red, alpha order, rows of 128 pixels, the picture's
  // width.
  clFly::SpriteDecoder decoder(clFly::SpriteDecoder::kMaxPictureSide);
  decoder.Decode(resources::Find("IMAGE1"));
  clFly::SpriteBitmap bitmap;
  bitmap.Build(decoder);
  const std::uint8_t* p = &bitmap.Pixels()[(static_cast<std::size_t>(y) * 128 + x) * 4];
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // Only the face is weighted by the picture's alpha; the colour byte is added as it is. A pixel
  // with alpha 255 shows its own colour, and one with alpha 0 and zero colour shows the face.
  const auto over = [&](int c, int f) { return c + f * (255 - p[3]) / 255; };
  return RGB(over(p[2], GetRValue(face)), over(p[1], GetGValue(face)), over(p[0], GetBValue(face)));
}

// Allows 2 per channel for rounding between the window's blending and this one.
bool Near(COLORREF a, COLORREF b) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
         std::abs(GetBValue(a) - GetBValue(b)) <= 2;
}

TEST_F(Form, ThePictureBlendsIntoTheFaceAndTheGlyphsKeyColourIsSeenThrough) {
  if (form->Dpi() != 96) GTEST_SKIP() << "pixel positions are written for 96 dpi";
  // Kept topmost near the screen's corner so that nothing covers the area the shot reads.
  SetWindowPos(form->Handle(), HWND_TOPMOST, 20, 20, 0, 0, SWP_NOSIZE);
  // The cursor is moved to the screen's far corner, away from the picture and the glyph.
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  Show();
  Pump(300);
  const Shot shot = Capture(form->Handle(), false);
  // Makes sure the shot covers the full window before pixels are read from it.
  ASSERT_GT(shot.width, 400);
  struct Case {
    const char* what;
    POINT window;   // in the client area
    POINT picture;  // the picture's pixel seen there
  };
  // The picture stands at (8, 2), so each window point is its picture pixel plus (8, 2): (70, 60)
  // shows the picture's (62, 58).
  const Case cases[] = {
      {"a transparent corner of the picture", {9, 3}, {1, 1}},
      {"the laptop's screen", {70, 60}, {62, 58}},
      // The glyph (49 x 23) stands centred in the 53 x 25 button at (73, 56):
      // its lower-left pixel is at (75, 79) and shows the screen beneath.
      {"the glyph's lower-left corner", {75, 79}, {67, 77}},
      {"the glyph's upper-right corner", {123, 57}, {115, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const COLORREF seenThere = shot.At(c.window.x, c.window.y);
    const COLORREF expected = PictureOverFace(c.picture.x, c.picture.y);
    EXPECT_TRUE(Near(seenThere, expected))
        << std::hex << seenThere << " where the picture gives " << expected;
  }
  // Inside the glyph, its own colours: the hand's dark blue at its (10, 11).
  EXPECT_TRUE(Near(shot.At(85, 68), RGB(0x1A, 0x30, 0x70))) << std::hex << shot.At(85, 68);

  // When set, the whole window, frame included, is also saved as a bitmap file at that path.
  if (const char* path = std::getenv("BUZZMOTE_SCREENSHOT")) {
    WriteBmp(Capture(form->Handle(), true), path);
  }
}

}  // namespace
}  // namespace buzzmote::win32
