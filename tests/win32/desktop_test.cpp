// The message loop, timers, modal loops and what crosses them, on the
// Windows desktop of the test process.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <string>

#include "backends/win32/flies.h"
#include "core/component/error.h"
#include "core/main/main_form_layout.h"
#include "tests/win32/win32_fixture.h"

namespace buzzmote::win32test {
namespace {

using platform::MessageIcon;
using platform::TimerId;
using platform::WindowId;
using platform::WindowKind;

HWND OwnMessageBox(const wchar_t* caption) {
  return FindOwnWindow(L"#32770", caption);
}

TEST_F(DesktopTest, TimersFireWhileAMessageBoxIsOpenAndItsTextsAreWide) {
  int ticks = 0;
  std::wstring title, text;
  const TimerId timer = os_->SetTimer(10, 0);
  ASSERT_TRUE(timer);
  sink_.onTimer = [&](TimerId) {
    if (++ticks != 3) return;
    HWND box = OwnMessageBox(L"苍蝇");
    ASSERT_NE(box, nullptr);
    wchar_t buffer[64] = {};
    GetWindowTextW(box, buffer, 64);
    title = buffer;
    SendMessageW(box, WM_COMMAND, IDOK, 0);
  };
  os_->MessageBox("苍蝇", "嗡嗡 — 🐝", MessageIcon::Stop);
  os_->KillTimer(timer);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(title, L"苍蝇");
}

// What a handler throws (the program ends itself this way from the tray
// menu's Exit) comes out of the call the program made, wherever the loop
// that ran the handler was, and leaves no modal window behind.
enum class Caller { HandleMessage, ProcessMessage, MessageBox, NestedMessageBox, PopupMenu };

void PrintTo(Caller caller, std::ostream* os) {
  constexpr const char* kNames[] = {"HandleMessage", "ProcessMessage", "MessageBox",
                                    "NestedMessageBox", "PopupMenu"};
  *os << kNames[static_cast<int>(caller)];
}

class ThrownInAHandler : public DesktopTest, public ::testing::WithParamInterface<Caller> {};

TEST_P(ThrownInAHandler, ReachesTheCallerAndClosesModalLoops) {
  const WindowId app = os_->CreateWindow(WindowKind::Application, nullptr);
  const TimerId timer = os_->SetTimer(10, 0);
  int ticks = 0;
  sink_.onTimer = [&](TimerId) {
    ++ticks;
    if (GetParam() == Caller::NestedMessageBox && ticks == 1) {
      os_->MessageBox("inner", "inner", MessageIcon::None);
    }
    if (ticks >= 2) throw Halt{255};
  };
  int exitCode = -1;
  try {
    switch (GetParam()) {
      case Caller::HandleMessage:
        for (;;)
          os_->HandleMessage();
      case Caller::ProcessMessage:
        for (;;)
          if (!os_->ProcessMessage()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      case Caller::MessageBox:
      case Caller::NestedMessageBox:
        os_->MessageBox("outer", "outer", MessageIcon::Stop);
        break;
      case Caller::PopupMenu: {
        const platform::MenuItem items[] = {{"a", "一", false, true, true}, {"b", "二"}};
        os_->TrackPopupMenu(app, items, {100, 100});
        break;
      }
    }
  } catch (const Halt& halt) {
    exitCode = halt.exitCode;
  }
  os_->KillTimer(timer);
  EXPECT_EQ(exitCode, 255);
  EXPECT_EQ(ticks, 2);  // no handler ran after the one that threw
  EXPECT_EQ(OwnMessageBox(L"outer"), nullptr);
  EXPECT_EQ(OwnMessageBox(L"inner"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Callers, ThrownInAHandler,
                         ::testing::Values(Caller::HandleMessage, Caller::ProcessMessage,
                                           Caller::MessageBox, Caller::NestedMessageBox,
                                           Caller::PopupMenu),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

TEST_F(DesktopTest, PostedMessagesReachTheWindowTheyWerePostedTo) {
  const WindowId app = os_->CreateWindow(WindowKind::Application, nullptr);
  const WindowId fly = os_->CreateWindow(WindowKind::Fly, nullptr);
  os_->PostMessage(app, 1127);
  os_->PostMessage(fly, 0x8000 + 3);
  os_->PostMessage(app, 0);  // a null message: nothing to deliver
  os_->PostQuitMessage(7);
  while (os_->ProcessMessage()) {
  }
  const std::vector<std::string> expected = {"message 1127 " + std::to_string(app.value),
                                             "message 32771 " + std::to_string(fly.value),
                                             "quit 7"};
  EXPECT_EQ(sink_.log, expected);
  os_->DestroyWindow(fly);
}

// Any process can post to the settings window. Of all the messages of the
// user range only the close request reaches the program: the numbers its
// menu's commands once travelled under, posted from outside, do nothing.
TEST_F(DesktopTest, FromOutsideOnlyTheCloseRequestReachesTheProgram) {
  os_->CreateWindow(WindowKind::Application, nullptr);
  const WindowId form = os_->CreateWindow(WindowKind::MainForm, &main::kMainFormLayout);
  HWND window = FindOwnWindow(L"TfrmMain", nullptr);
  ASSERT_NE(window, nullptr);
  for (UINT msg = 0x8000; msg < 0x8000 + 12; ++msg)
    PostMessageW(window, msg, 0, 0);
  for (UINT msg :
       {UINT{WM_USER + 1}, UINT{WM_USER + 5}, UINT{0x8000 + 0x3FF}, UINT{0xBFFF}, UINT{1127}})
    PostMessageW(window, msg, 0, 0);
  // The program's own messages go on as before, through its own queue.
  os_->PostMessage(form, 0x8000);
  ASSERT_TRUE(RunUntil([&] { return sink_.log.size() >= 2; }));
  RunUntil([] { return false; });  // anything that would still come
  const std::vector<std::string> expected = {"message 1127 " + std::to_string(form.value),
                                             "message 32768 " + std::to_string(form.value)};
  EXPECT_EQ(sink_.log, expected);
  os_->DestroyWindow(form);
}

// A quit posted while the tray menu is open (a close request that came
// meanwhile) closes the menu and still reaches the program's loop: the
// menu's own loop must not swallow it.
TEST_F(DesktopTest, AQuitPostedWhileTheMenuIsOpenReachesTheLoop) {
  const WindowId app = os_->CreateWindow(WindowKind::Application, nullptr);
  const TimerId timer = os_->SetTimer(50, 0);
  int ticks = 0;
  sink_.onTimer = [&](TimerId) {
    if (++ticks == 2) os_->PostQuitMessage(0);
  };
  const platform::MenuItem items[] = {{"a", "一", false, true, true}, {"b", "二"}};
  EXPECT_EQ(os_->TrackPopupMenu(app, items, {100, 100}), -1);
  os_->KillTimer(timer);
  EXPECT_TRUE(RunUntil(
      [&] { return std::find(sink_.log.begin(), sink_.log.end(), "quit 0") != sink_.log.end(); }));
}

// Start-up loops over ProcessMessage after each fly it makes. When a pass
// over the flies' timers outlasts their interval (many flies, a busy
// machine), every timer is due again before the pass ends: the loop still
// ends, each timer served once, and the timers go on afterwards.
TEST_F(DesktopTest, ALoopOverProcessMessageEndsThoughThePassOutlastsTheTimers) {
  constexpr int kTimers = 12;
  std::map<std::uint32_t, int> ticks;
  std::vector<TimerId> timers;
  for (int i = 0; i < kTimers; ++i)
    timers.push_back(os_->SetTimer(10, static_cast<std::uint32_t>(i)));
  int all = 0;
  sink_.onTimer = [&](TimerId id) {
    ++ticks[id.value];
    ++all;
    Sleep(4);  // a fly's tick on a slow desktop: twelve of them outlast the interval
  };
  Sleep(30);  // every timer due
  // Bounded, so that a loop that never ends fails rather than hangs.
  while (all < 1000 && os_->ProcessMessage()) {
  }
  EXPECT_LT(all, 1000) << "the loop did not end";
  for (TimerId timer : timers)
    EXPECT_EQ(ticks[timer.value], 1) << "timer " << timer.value;

  EXPECT_TRUE(RunUntil([&] {
    for (TimerId timer : timers)
      if (ticks[timer.value] < 2) return false;
    return true;
  }));
  for (TimerId timer : timers)
    os_->KillTimer(timer);
}

TEST_F(DesktopTest, AKilledTimersIdIsNeverGivenAgainNorFiresAgain) {
  const TimerId first = os_->SetTimer(10, 0);
  os_->KillTimer(first);
  const TimerId second = os_->SetTimer(10, 0);
  std::vector<std::uint32_t> fired;
  sink_.onTimer = [&](TimerId id) { fired.push_back(id.value); };
  ASSERT_TRUE(RunUntil([&] { return fired.size() >= 3; }));
  os_->KillTimer(second);
  EXPECT_NE(first, second);
  EXPECT_EQ(fired, std::vector<std::uint32_t>(fired.size(), second.value));
}

TEST_F(DesktopTest, ATimerBringsBackTheProgramsCookie) {
  const TimerId timer = os_->SetTimer(10, 0xCAFEF00Du);
  std::vector<std::uint32_t> fired;
  sink_.onTimer = [&](TimerId id) { fired.push_back(id.value); };
  ASSERT_TRUE(RunUntil([&] { return !fired.empty(); }));
  os_->KillTimer(timer);
  EXPECT_EQ(fired.front(), timer.value);
  EXPECT_EQ(sink_.lastCookie, 0xCAFEF00Du);
}

// The session's notifications and the display's power, sent to the
// application window as Windows sends them: the program hears only changes
// of whether anyone can see the desktop.
struct Notice {
  UINT message;
  WPARAM wParam;
  DWORD display;  // for WM_POWERBROADCAST
};

TEST_F(DesktopTest, LockDisconnectAndDisplayOffMakeTheDesktopUnseen) {
  os_->CreateWindow(WindowKind::Application, nullptr);
  HWND app = FindOwnWindow(L"TApplication", nullptr);
  ASSERT_NE(app, nullptr);
  // What Windows told at registration, if anything, is not this test's.
  while (os_->ProcessMessage()) {
  }
  sink_.log.clear();
  constexpr WPARAM kLock = 7, kUnlock = 8, kConsoleDisconnect = 2, kConsoleConnect = 1;
  const Notice notices[] = {
      {WM_WTSSESSION_CHANGE, kLock, 0},                // unseen
      {WM_WTSSESSION_CHANGE, kLock, 0},                // no change
      {WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0},  // off, still unseen
      {WM_WTSSESSION_CHANGE, kUnlock, 0},              // display still off
      {WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 2},  // dimmed: seen
      {WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 1},  // on: no change
      {WM_WTSSESSION_CHANGE, kConsoleDisconnect, 0},   // unseen
      {WM_WTSSESSION_CHANGE, kConsoleConnect, 0},      // seen
  };
  for (const Notice& n : notices) {
    if (n.message == WM_POWERBROADCAST) {
      // The setting with its four bytes of data, laid out as Windows sends it.
      alignas(POWERBROADCAST_SETTING) unsigned char data[sizeof(POWERBROADCAST_SETTING) + 4] = {};
      const GUID display = {
          0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
      const DWORD length = sizeof(DWORD);
      std::memcpy(data + offsetof(POWERBROADCAST_SETTING, PowerSetting), &display, sizeof display);
      std::memcpy(data + offsetof(POWERBROADCAST_SETTING, DataLength), &length, sizeof length);
      std::memcpy(data + offsetof(POWERBROADCAST_SETTING, Data), &n.display, sizeof n.display);
      SendMessageW(app, n.message, n.wParam, reinterpret_cast<LPARAM>(data));
    } else {
      SendMessageW(app, n.message, n.wParam, 0);
    }
  }
  // A setting that is not ours, and a number that points nowhere, change nothing.
  POWERBROADCAST_SETTING other{};
  other.DataLength = sizeof(DWORD);
  SendMessageW(app, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(&other));
  SendMessageW(app, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0x10);
  const std::vector<std::string> expected = {"unseen", "seen", "unseen", "seen"};
  EXPECT_EQ(sink_.log, expected);
}

// Windows asks every top-level window; the program answers once per log-off.
TEST_F(DesktopTest, OneCloseQueryPerLogOffOnTheApplicationWindow) {
  os_->CreateWindow(WindowKind::Application, nullptr);
  const WindowId fly = os_->CreateWindow(WindowKind::Fly, nullptr);
  HWND app = FindOwnWindow(L"TApplication", nullptr);
  HWND flyWindow = FindOwnWindow(L"TFlyForm", nullptr);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(flyWindow, nullptr);

  bool answer = false;
  sink_.onQueryEndSession = [&] { return answer; };
  EXPECT_EQ(SendMessageW(app, WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_EQ(SendMessageW(app, WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_EQ(SendMessageW(flyWindow, WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(app, WM_ENDSESSION, FALSE, 0);
  answer = true;
  EXPECT_EQ(SendMessageW(app, WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(app, WM_ENDSESSION, TRUE, 0);
  const std::vector<std::string> expected = {"queryendsession", "endsession no", "queryendsession",
                                             "endsession yes"};
  EXPECT_EQ(sink_.log, expected);
  os_->DestroyWindow(fly);
}

TEST_F(DesktopTest, AFlysCloseRequestGoesToTheProgramAndLeavesTheWindow) {
  const WindowId fly = os_->CreateWindow(WindowKind::Fly, nullptr);
  HWND window = FindOwnWindow(L"TFlyForm", nullptr);
  SendMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(sink_.log, std::vector<std::string>{"close " + std::to_string(fly.value)});
  os_->DestroyWindow(fly);
  EXPECT_FALSE(IsWindow(window));
}

// Before an icon is added its callback number is just a message from
// outside, which the program does not take; after, it carries the mouse
// event of the icon.
TEST_F(DesktopTest, TheTrayCallbackCarriesTheMouseEventOnceTheIconIsAdded) {
  const WindowId fly = os_->CreateWindow(WindowKind::Fly, nullptr);
  HWND window = FindOwnWindow(L"TFlyForm", nullptr);
  SendMessageW(window, 1025, 1, WM_RBUTTONUP);
  const platform::TrayIconData icon{fly, 1, 1025, platform::IconId::MainForm, "苍蝇"};
  const bool added = os_->NotifyIcon(platform::TrayAction::Add, icon);
  SendMessageW(window, 1025, 1, WM_LBUTTONDBLCLK);
  const bool deleted = os_->NotifyIcon(platform::TrayAction::Delete,
                                       {fly, 1, 1025, platform::IconId::Application, "苍蝇"});
  const std::string id = std::to_string(fly.value);
  EXPECT_EQ(sink_.log, (std::vector<std::string>{"tray 515 " + id}));
  EXPECT_TRUE(added);
  EXPECT_TRUE(deleted);
  os_->DestroyWindow(fly);
}

}  // namespace
}  // namespace buzzmote::win32test

namespace buzzmote::win32test {
namespace {

// A 60 by 60 image of one premultiplied colour.
std::vector<std::uint8_t> Solid(std::uint8_t alpha) {
  std::vector<std::uint8_t> bgra(60 * 60 * 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = bgra[i + 1] = bgra[i + 2] = alpha / 2;
    bgra[i + 3] = alpha;
  }
  return bgra;
}

TEST_F(DesktopTest, ALayeredFlyTakesItsImageWhereItIsToldAndSizedByIt) {
  const WindowId fly = os_->CreateWindow(WindowKind::Fly, nullptr);
  HWND window = FindOwnWindow(L"TFlyForm", nullptr);
  ASSERT_TRUE(os_->SetLayeredStyle(fly));
  EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED);
  const auto half = Solid(128), full = Solid(255);
  // The same key twice (a kept bitmap), another key, and no key at all.
  const platform::LayeredImage images[] = {{half.data(), {60, 60}, 7},
                                           {half.data(), {60, 60}, 7},
                                           {full.data(), {60, 60}, 8},
                                           {full.data(), {60, 60}, 0}};
  int x = 100;
  for (const auto& image : images) {
    ASSERT_TRUE(os_->UpdateLayeredWindow(fly, {x, 200}, image, 255)) << os_->LastErrorText();
    RECT r{};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.bottom - r.top, 60);
    x += 10;
  }
  os_->DestroyWindow(fly);
}

TEST_F(DesktopTest, AnUpdateRefusedGivesTheSystemsReason) {
  const WindowId fly = os_->CreateWindow(WindowKind::Fly, nullptr);
  const auto pixels = Solid(255);
  // Not layered yet: the system refuses the update.
  EXPECT_FALSE(os_->UpdateLayeredWindow(fly, {0, 0}, {pixels.data(), {60, 60}, 1}, 255));
  const std::string reason = os_->LastErrorText();
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(reason.find("Error "), std::string::npos) << reason;  // a text, not just a number
  EXPECT_NE(reason.back(), '\n');
  // The code of the failing call, kept: not whatever the last call left behind.
  SetLastError(0);
  EXPECT_NE(os_->LastErrorText(), SystemErrorText(0)) << reason;
  os_->DestroyWindow(fly);
}

}  // namespace
}  // namespace buzzmote::win32test

namespace buzzmote::win32test {
namespace {

// The menu shows only the visible items, yet gives back the index of the
// chosen item in the program's own list. Keys are typed into the menu's loop
// from a timer that fires inside it.
TEST_F(DesktopTest, TheMenuLeavesHiddenItemsOutAndReturnsTheProgramsIndex) {
  const WindowId app = os_->CreateWindow(WindowKind::Application, nullptr);
  HWND owner = FindOwnWindow(L"TApplication", nullptr);
  const platform::MenuItem items[] = {
      {"hidden", "隐藏", false, false},
      {"first", "一", false, true, true},
      {"gap", "", true},
      {"alsoHidden", "也", false, false},
      {"second", "二"},
  };
  struct Case {
    std::vector<WPARAM> keys;
    int chosen;
  };
  const Case cases[] = {
      {{VK_DOWN, VK_RETURN}, 1},           // the first item shown
      {{VK_DOWN, VK_DOWN, VK_RETURN}, 4},  // past the separator
      {{VK_UP, VK_RETURN}, 4},             // from the foot
      {{VK_ESCAPE}, -1},
  };
  for (const Case& c : cases) {
    std::size_t next = 0;
    const TimerId timer = os_->SetTimer(50, 0);
    sink_.onTimer = [&](TimerId) {
      if (next < c.keys.size()) PostMessageW(owner, WM_KEYDOWN, c.keys[next++], 0);
    };
    SetForegroundWindow(owner);
    EXPECT_EQ(os_->TrackPopupMenu(app, items, {100, 100}), c.chosen) << c.keys.size() << " keys";
    os_->KillTimer(timer);
  }
}

}  // namespace
}  // namespace buzzmote::win32test
