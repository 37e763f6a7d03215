// Reading scripts: what each line means, and which lines are refused.
#include <gtest/gtest.h>

#include "backends/sim/script.h"

namespace buzzmote::sim {
namespace {

TEST(Script, ActionsRunByTimeAndInFileOrderWithinATime) {
  auto parsed = ParseScript(
      "# a comment\n"
      "\n"
      "500 menu pmiAdd\r\n"
      "  100 touch 2\n"
      "500 tray dblclick\n"
      "0 type sedFly 1 2\n"
      "0 endsession cancel\n"
      "7 fault layered-update on\n");
  ASSERT_TRUE(std::holds_alternative<std::vector<ScriptAction>>(parsed));
  const auto& a = std::get<std::vector<ScriptAction>>(parsed);
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[0].kind, ActionKind::Type);
  EXPECT_EQ(a[0].name, "sedFly");
  // For type, text holds everything after the control name, including the inner space.
  EXPECT_EQ(a[0].text, "1 2");
  // line is the 1-based line in the file, so the comment and blank lines count.
  EXPECT_EQ(a[0].line, 6);
  EXPECT_EQ(a[1].kind, ActionKind::EndSession);
  // "endsession cancel" is read as on being false.
  EXPECT_FALSE(a[1].on);
  EXPECT_EQ(a[2].kind, ActionKind::SetFault);
  // The fault word "layered-update" maps to Fault::LayeredUpdate, and the trailing "on" becomes
  // on.
  EXPECT_EQ(a[2].fault, Fault::LayeredUpdate);
  EXPECT_TRUE(a[2].on);
  EXPECT_EQ(a[3].kind, ActionKind::Touch);
  EXPECT_EQ(a[3].n, 2);
  EXPECT_EQ(a[4].kind, ActionKind::Menu);
  EXPECT_EQ(a[4].line, 3);
  EXPECT_EQ(a[5].kind, ActionKind::Tray);
  EXPECT_EQ(a[5].word, "dblclick");
}

// ParseAction reads a single line that has no leading time. Every spelling here, including
// optional arguments such as "start hide" and the bare "close", must give a ScriptAction; a
// failing line is printed next to the failure.
TEST(Script, EveryActionOfTheTableIsRead) {
  const char* lines[] = {"move 10 -20",
                         "dblclick 1 2",
                         "touch 1",
                         "dblclick-fly 3",
                         "tray rclick",
                         "tray click",
                         "menu Add5flies1",
                         "check chbOnTop off",
                         "type sedFly",
                         "key sedFly up",
                         "click bOK",
                         "click sedFly.up",
                         "post 1127",
                         "close",
                         "endsession",
                         "screen 800 600",
                         "work-area 800 560",
                         "fault tray-add off",
                         "start",
                         "start hide",
                         "lock on",
                         "display off",
                         "tray activate",
                         "traymenu pmiExit",
                         "fault notify on",
                         "taskbar-created",
                         "fullscreen 2 on",
                         "fullscreen 1 off"};
  for (const char* line : lines) {
    EXPECT_TRUE(std::holds_alternative<ScriptAction>(ParseAction(line))) << line;
  }
}

TEST(Script, ALaterStartKeepsItsArgumentsAsWritten) {
  // The two spaces after "start" and the trailing space are dropped, but the quotes and the inner
  // spacing stay as written.
  auto parsed = ParseAction("start  \"--add\" 5 ");
  ASSERT_TRUE(std::holds_alternative<ScriptAction>(parsed));
  const ScriptAction& a = std::get<ScriptAction>(parsed);
  EXPECT_EQ(a.kind, ActionKind::Start);
  EXPECT_EQ(a.text, "\"--add\" 5");
}

TEST(Script, BadLinesAreRefusedWithTheirLineNumber) {
  struct Case {
    const char* script;
    int line;
    const char* message;
  } cases[] = {
      {"x touch 1\n", 1, "time is not a whole number of milliseconds: x"},
      {"\n\n-5 close\n", 3, "time must not be negative"},
      {"10\n", 1, "missing action"},
      {"10 jump 1\n", 1, "unknown action: jump"},
      {"0 move 10\n", 1, "missing y"},
      {"0 move 10 2.5\n", 1, "y is not a whole number: 2.5"},
      {"0 move 1 2 3\n", 1, "unexpected text: 3"},
      {"0 touch 0\n", 1, "fly number must be at least 1"},
      {"0 tray middle\n", 1, "tray event must be one of dblclick, rclick, click, activate: middle"},
      {"0 menu\n", 1, "missing name"},
      {"0 check chbOnTop maybe\n", 1, "state must be one of on, off: maybe"},
      {"0 key sedFly left\n", 1, "key must be one of up, down, enter, tab, shift-tab: left"},
      {"0 post\n", 1, "missing message"},
      {"0 close now\n", 1, "unexpected text: now"},
      {"0 endsession later\n", 1, "endsession argument must be one of cancel: later"},
      {"0 screen 0 600\n", 1, "width must be at least 1"},
      {"0 fault disk on\n", 1,
       "unknown fault kind: disk (timers, layered-style, layered-update, registry-write, "
       "tray-add, notify)"},
      {"0 traymenu\n", 1, "missing name"},
      {"0 fault timers\n", 1, "missing state"},
      {"0 lock\n", 1, "missing state"},
      {"0 display dim\n", 1, "state must be one of on, off: dim"},
      {"0 lock on now\n", 1, "unexpected text: now"},
      {"0 fullscreen 0 on\n", 1, "monitor must be at least 1"},
      {"0 fullscreen 1\n", 1, "missing state"},
      {"0 fullscreen on\n", 1, "monitor is not a whole number: on"},
      {"0 close\n1 touch 1\n2 touch x\n", 3, "fly number is not a whole number: x"},
      {"99999999999999999999 close\n", 1,
       "time is not a whole number of milliseconds: 99999999999999999999"},
  };
  for (const Case& c : cases) {
    auto parsed = ParseScript(c.script);
    ASSERT_TRUE(std::holds_alternative<ScriptError>(parsed)) << c.script;
    const auto& e = std::get<ScriptError>(parsed);
    EXPECT_EQ(e.line, c.line) << c.script;
    EXPECT_EQ(e.message, c.message) << c.script;
  }
}

}  // namespace
}  // namespace buzzmote::sim
