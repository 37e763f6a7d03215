// The whole program on the simulated desktop: each row runs buzzmote-sim
// with a command line, a registry and a script, and checks the exit code,
// what the shell did (tray, settings window, pages, registry, message boxes,
// exit) in order, the registry file it left, and a few counts of fly events.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "tests/scenario/reg_text.h"
#include "tests/scenario/sim_run.h"

namespace buzzmote::scenario {
namespace {

using Lines = std::vector<std::string>;

// Counts of fly events; -1 leaves one unchecked.
struct FlyCounts {
  int fly = -1;      // flies shown
  int destroy = -1;  // fly windows destroyed, the end of the run included
  int flee = -1;     // flights started by the cursor
  int topOn = -1;    // fly windows put into the topmost band
  int topOff = -1;   // and taken out of it
};

struct Scenario {
  const char* name;
  std::string args;
  std::optional<std::string> registry;
  std::string script;
  int seconds;
  int code;
  Lines shell;  // the shell's events in order; '*' in one matches any text
  std::vector<std::pair<std::string, std::string>>
      registryOut;  // "key tail\name" -> value, "-": none
  FlyCounts flies;
  int seed = 1;
  int msgboxMs = 0;
  std::vector<std::string> faults = {};  // on from before start-up
};

void PrintTo(const Scenario& s, std::ostream* os) {
  *os << s.name;
}

constexpr const char* kSettings = "Software\\BuzzmotePro";
constexpr const char* kRun = "CurrentVersion\\Run";
constexpr const char* kRunData = R"("\"C:\\Program Files\\Buzzmote\\Buzzmote.exe\"")";
constexpr const char* kRunTraced =
    R"(regset Run BuzzmotePro REG_SZ "C:\Program Files\Buzzmote\Buzzmote.exe")";

// A .reg file with the given value lines under the settings key and, when
// any, under the Run key.
std::string Reg(std::initializer_list<const char*> settings,
                std::initializer_list<const char*> run = {}) {
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  text += "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n";
  for (const char* line : settings)
    text += std::string(line) + "\n";
  if (run.size()) {
    text += "\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n";
    for (const char* line : run)
      text += std::string(line) + "\n";
  }
  return text;
}

// The writes of one save, in the program's order.
Lines Saved(int flyAway, int onTop, int startup, long long flies,
            const char* startupName = "Startup") {
  auto set = [](const std::string& name, long long v) {
    return "regset BuzzmotePro " + name + " REG_DWORD " + std::to_string(v);
  };
  Lines lines = {set("FlyAway", flyAway), set("OnTop", onTop), set(startupName, startup),
                 set("Flies", flies)};
  if (startup) lines.push_back(kRunTraced);
  return lines;
}

Lines Seq(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string Dword(std::uint32_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "dword:%08x", v);
  return text;
}

// The four values and the Run entry as one save leaves them.
std::vector<std::pair<std::string, std::string>> Stored(int flyAway, int onTop, int startup,
                                                        std::uint32_t flies) {
  return {{std::string(kSettings) + "\\FlyAway", Dword(flyAway)},
          {std::string(kSettings) + "\\OnTop", Dword(onTop)},
          {std::string(kSettings) + "\\Startup", Dword(startup)},
          {std::string(kSettings) + "\\Flies", Dword(flies)},
          {std::string(kRun) + "\\BuzzmotePro", startup ? kRunData : "-"}};
}

std::optional<std::string> ShellEvent(const TraceEvent& e) {
  const std::string& ev = e.at("ev");
  auto field = [&](const char* k) { return e.contains(k) ? e.at(k) : std::string("?"); };
  auto keyTail = [&] {
    std::string key = field("key");
    return key.ends_with("\\Run") ? std::string("Run") : key.substr(key.find_last_of('\\') + 1);
  };
  if (ev == "tray") return "tray " + field("action") + (field("ok") == "false" ? " refused" : "");
  if (ev == "show" || ev == "hideform") return ev;
  if (ev == "open") return "open " + field("url");
  if (ev == "regset")
    return "regset " + keyTail() + " " + field("name") + " " + field("type") + " " + field("value");
  if (ev == "regdel") return "regdel " + keyTail() + " " + field("name");
  if (ev == "msgbox")
    return "msgbox " + field("caption") + "|" + field("text") + "|" + field("icon");
  if (ev == "failure") return "failure " + field("text");
  if (ev == "script-miss") return "script-miss";
  if (ev == "request") return "request " + field("command") + " " + field("count");
  if (ev == "start") return "start " + field("args") + "|" + field("code") + "|" + field("msgbox");
  if (ev == "exit") return "exit " + field("code");
  return std::nullopt;
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
  std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  if (!text.starts_with(pattern.substr(0, star))) return false;
  std::string_view rest = pattern.substr(star + 1);
  for (std::size_t i = star; i <= text.size(); ++i)
    if (GlobMatch(rest, text.substr(i))) return true;
  return false;
}

class ScenarioTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ScenarioTest, Runs) {
  const Scenario& s = GetParam();
  SimResult result =
      RunSim({s.args, s.registry, s.script, s.seconds, s.seed, true, s.msgboxMs, s.faults, {}});
  ASSERT_TRUE(result.errors.empty()) << result.errors;
  EXPECT_EQ(result.exitCode, s.code);

  Lines shell;
  FlyCounts seen{0, 0, 0, 0, 0};
  for (const TraceEvent& e : result.events) {
    if (std::optional<std::string> line = ShellEvent(e)) shell.push_back(*line);
    const std::string& ev = e.at("ev");
    seen.fly += ev == "fly";
    seen.destroy += ev == "destroy";
    seen.flee += ev == "flee";
    seen.topOn += ev == "topmost" && e.at("on") == "true";
    seen.topOff += ev == "topmost" && e.at("on") == "false";
  }
  bool same = shell.size() == s.shell.size();
  for (std::size_t i = 0; same && i < shell.size(); ++i)
    same = GlobMatch(s.shell[i], shell[i]);
  EXPECT_TRUE(same) << "shell events:\n  " << ::testing::PrintToString(shell) << "\nexpected:\n  "
                    << ::testing::PrintToString(s.shell);

  auto check = [](int expected, int actual, const char* what) {
    if (expected >= 0) {
      EXPECT_EQ(actual, expected) << what;
    }
  };
  check(s.flies.fly, seen.fly, "fly");
  check(s.flies.destroy, seen.destroy, "destroy");
  check(s.flies.flee, seen.flee, "flee");
  check(s.flies.topOn, seen.topOn, "topmost on");
  check(s.flies.topOff, seen.topOff, "topmost off");

  ASSERT_TRUE(result.registry.has_value()) << "no registry file written";
  auto values = ParseRegText(*result.registry);
  for (const auto& [path, expected] : s.registryOut) {
    std::size_t cut = path.find_last_of('\\');
    if (cut + 1 == path.size()) {
      EXPECT_EQ(RegHasKey(values, path.substr(0, cut)), expected == "key") << path;
    } else {
      EXPECT_EQ(RegLookup(values, path.substr(0, cut), path.substr(cut + 1)), expected) << path;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sim, ScenarioTest,
    ::testing::Values(
        // First start: the key is made empty, the defaults run, Exit writes everything.
        Scenario{"FirstStartNoKey", "", std::nullopt, "2000 menu pmiExit\n", 10, 255,
                 Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 5), {"exit 255"}}),
                 Stored(1, 1, 1, 5), FlyCounts{.fly = 5, .destroy = 5}},
        // Ended from outside before any save: the empty key stays.
        Scenario{
            "FirstStartLeavesAnEmptyKey",
            "",
            std::nullopt,
            "",
            1,
            0,
            {"tray add", "exit 0"},
            {{std::string(kSettings) + "\\", "key"}, {std::string(kSettings) + "\\Flies", "-"}},
            FlyCounts{.fly = 5}},
        Scenario{"HideThenMessage1127", "hide", std::nullopt, "1000 post 1127\n", 10, 0,
                 Seq({Saved(1, 1, 1, 5), {"exit 0"}}), Stored(1, 1, 1, 5), FlyCounts{.fly = 5}},
        Scenario{"QuotedHide",
                 "\"hide\"",
                 std::nullopt,
                 "1000 post 1127\n",
                 10,
                 0,
                 Seq({Saved(1, 1, 1, 5), {"exit 0"}}),
                 {},
                 {}},
        Scenario{"CapitalHide",
                 "Hide",
                 std::nullopt,
                 "1000 post 1127\n",
                 10,
                 0,
                 Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 5), {"exit 0"}}),
                 {},
                 {}},
        Scenario{"CapitalsHide",
                 "HIDE",
                 std::nullopt,
                 "1000 post 1127\n",
                 10,
                 0,
                 Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 5), {"exit 0"}}),
                 {},
                 {}},
        // Once a plain start, with its icon and its settings saved at the
        // end; an unknown option now, refused before anything starts.
        Scenario{"DashHide",
                 "-hide",
                 std::nullopt,
                 "1000 post 1127\n",
                 10,
                 2,
                 {"msgbox Buzzmote|unknown option -hide*Usage: buzzmote *|stop", "exit 2"},
                 {{std::string(kSettings) + "\\", "-"}},
                 FlyCounts{.fly = 0}},
        Scenario{"HideIsOnlyArgumentOne",
                 "x hide",
                 std::nullopt,
                 "1000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 5), {"exit 0"}}),
                 {},
                 {}},
        // A stored value that is not a number is told once; that setting keeps
        // its default, start-up goes on, and the next save writes a number.
        Scenario{
            "FliesTextOfThree", "", Reg({R"("Flies"="abc")"}), "1000 menu pmiExit\n", 10, 255,
            Seq({{"msgbox Buzzmote|Invalid data type for 'Flies'|stop", "tray add", "tray delete"},
                 Saved(1, 1, 1, 5),
                 {"exit 255"}}),
            Stored(1, 1, 1, 5), FlyCounts{.fly = 5}},
        Scenario{
            "FliesTextOfFour", "", Reg({R"("Flies"="abcd")"}), "1000 menu pmiExit\n", 10, 255,
            Seq({{"msgbox Buzzmote|Failed to get data for 'Flies'|stop", "tray add", "tray delete"},
                 Saved(1, 1, 1, 5),
                 {"exit 255"}}),
            Stored(1, 1, 1, 5), FlyCounts{.fly = 5}},
        // Two bad values, one box; the good ones load as stored.
        Scenario{"TwoBadValuesOneBox", "",
                 Reg({R"("FlyAway"="on")", R"("OnTop"=dword:00000000)",
                      R"("Startup"=dword:00000000)", R"("Flies"=hex(b):2a,00,00,00,00,00,00,00)"}),
                 "1000 menu pmiExit\n", 10, 255,
                 Seq({{"msgbox Buzzmote|Invalid data type for 'FlyAway'\n"
                       "Failed to get data for 'Flies'|stop",
                       "tray add", "tray delete"},
                      Saved(1, 0, 0, 5),
                      {"exit 255"}}),
                 Stored(1, 0, 0, 5), FlyCounts{.fly = 5}},
        // A close while the box of a bad value is open: loading has not
        // finished, so nothing is written, no icon appears and no fly is made.
        Scenario{"CloseBeforeLoadingFinished",
                 "",
                 Reg({R"("FlyAway"="on")", R"("OnTop"=dword:0)", R"("Startup"=dword:0)",
                      R"("Flies"=dword:2a)"}),
                 "100 post 1127\n",
                 10,
                 0,
                 {"msgbox Buzzmote|Invalid data type for 'FlyAway'|stop", "exit 0"},
                 {{std::string(kSettings) + "\\FlyAway", "\"on\""},
                  {std::string(kSettings) + "\\OnTop", Dword(0)},
                  {std::string(kSettings) + "\\Startup", Dword(0)},
                  {std::string(kSettings) + "\\Flies", Dword(42)},
                  {std::string(kRun) + "\\BuzzmotePro", "-"}},
                 FlyCounts{.fly = 0},
                 1,
                 1000},
        Scenario{"LogOffBeforeLoadingFinished",
                 "",
                 Reg({R"("FlyAway"="on")", R"("OnTop"=dword:0)", R"("Startup"=dword:0)",
                      R"("Flies"=dword:2a)"}),
                 "100 endsession\n",
                 10,
                 0,
                 {"msgbox Buzzmote|Invalid data type for 'FlyAway'|stop", "exit 0"},
                 {{std::string(kSettings) + "\\FlyAway", "\"on\""},
                  {std::string(kSettings) + "\\Flies", Dword(42)},
                  {std::string(kRun) + "\\BuzzmotePro", "-"}},
                 FlyCounts{.fly = 0},
                 1,
                 1000},
        // Even a log-off that another program refuses ends a program whose
        // settings never loaded: it could only run on with defaults it must not save.
        Scenario{"RefusedLogOffBeforeLoadingFinished",
                 "",
                 Reg({R"("FlyAway"="on")"}),
                 "100 endsession cancel\n",
                 10,
                 0,
                 {"msgbox Buzzmote|Invalid data type for 'FlyAway'|stop", "exit 0"},
                 {{std::string(kSettings) + "\\FlyAway", "\"on\""}},
                 FlyCounts{.fly = 0},
                 1,
                 1000},
        // Exit chosen while the start-up flies are being made: the program ends
        // at once, and the flies not yet made are not made.
        Scenario{"ExitDuringStartFlies", "", Reg({R"("Flies"=dword:00000003)"}), "0 menu pmiExit\n",
                 10, 255, Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 3), {"exit 255"}}),
                 Stored(1, 1, 1, 3), FlyCounts{.fly = 1, .destroy = 1}},
        // A close from outside taken while the start-up flies are being made
        // ends the start as Exit does: saved once, the flies not yet made are
        // not made, and the program's own loop ends at once.
        Scenario{"PostDuringStartFlies", "", Reg({R"("Flies"=dword:00000003)"}), "0 post 1127\n",
                 10, 0, Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 3), {"exit 0"}}),
                 Stored(1, 1, 1, 3), FlyCounts{.fly = 1, .destroy = 1}},
        Scenario{"CloseDuringStartFlies", "", Reg({R"("Flies"=dword:00000003)"}), "0 close\n", 10,
                 0, Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 3), {"exit 0"}}),
                 Stored(1, 1, 1, 3), FlyCounts{.fly = 1, .destroy = 1}},
        Scenario{"LogOffDuringStartFlies", "", Reg({R"("Flies"=dword:00000003)"}), "0 endsession\n",
                 10, 0, Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 3), {"exit 0"}}),
                 Stored(1, 1, 1, 3), FlyCounts{.fly = 1, .destroy = 1}},
        // A double click while the window is open only brings it to the front.
        Scenario{
            "DoubleClickWhileOpen",
            "",
            Reg({R"("Flies"=dword:00000001)"}),
            "300 tray dblclick\n400 tray dblclick\n450 tray click\n500 click bOK\n"
            "600 close\n",
            10,
            0,
            Seq({{"tray add", "show", "hideform", "tray delete"}, Saved(1, 1, 1, 1), {"exit 0"}}),
            {},
            {}},
        // Stored numbers out of range load clamped and are saved back so.
        Scenario{"FliesZero", "", Reg({R"("Flies"=dword:00000000)"}), "1000 menu pmiExit\n", 10,
                 255, Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 1), {"exit 255"}}),
                 Stored(1, 1, 1, 1), FlyCounts{.fly = 1}},
        Scenario{"FliesNegative", "", Reg({R"("Flies"=dword:fffffffd)"}), "1000 menu pmiExit\n", 10,
                 255, Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 1), {"exit 255"}}),
                 Stored(1, 1, 1, 1), FlyCounts{.fly = 1}},
        // 99 flies are made in one virtual millisecond, so their names differ
        // only by a random number below 9999 and clash in about four runs of
        // ten (start-up then fails on "A component named ... already exists").
        // Seed 2 makes no clash.
        Scenario{"FliesAbove", "", Reg({R"("Flies"=dword:00000096)"}), "3000 menu pmiExit\n", 10,
                 255, Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 99), {"exit 255"}}),
                 Stored(1, 1, 1, 99), FlyCounts{.fly = 99, .destroy = 99}, 2},
        Scenario{"FlyAwayTwo", "",
                 Reg({R"("FlyAway"=dword:00000002)", R"("Flies"=dword:00000002)"}),
                 "1000 menu pmiExit\n", 10, 255,
                 Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 2), {"exit 255"}}),
                 Stored(1, 1, 1, 2), FlyCounts{.fly = 2}},
        // "STARTUP" is the value read as "StartUp" and overwritten by "Startup";
        // switched off, the Run entry goes.
        Scenario{"NameInOtherCase",
                 "",
                 Reg({R"("STARTUP"=dword:00000000)", R"("Flies"=dword:00000001)"},
                     {R"("BuzzmotePro"="C:\\old\\Buzzmote.exe")"}),
                 "1000 menu pmiExit\n",
                 10,
                 255,
                 Seq({{"tray add", "tray delete"},
                      Saved(1, 1, 0, 1, "STARTUP"),
                      {"regdel Run BuzzmotePro", "exit 255"}}),
                 {{std::string(kSettings) + "\\StartUp", Dword(0)},
                  {std::string(kRun) + "\\BuzzmotePro", "-"}},
                 {}},
        // Menu flies are topmost whatever the setting says.
        Scenario{"AddFiveWithTopmostOff",
                 "",
                 Reg({R"("OnTop"=dword:00000000)", R"("Flies"=dword:00000001)"}),
                 "1000 menu Add5flies1\n2000 menu pmiExit\n",
                 10,
                 255,
                 Seq({{"tray add", "tray delete"}, Saved(1, 0, 1, 1), {"exit 255"}}),
                 {},
                 FlyCounts{.fly = 6, .destroy = 6, .topOn = 5, .topOff = 0}},
        // The same, where the panel draws the menu and sends its "activate".
        Scenario{"ThePanelsMenuAndActivate",
                 "",
                 Reg({R"("OnTop"=dword:00000000)", R"("Flies"=dword:00000001)"}),
                 "500 tray activate\n600 click bOK\n1000 traymenu Add5flies1\n"
                 "1500 traymenu Mode1On\n2000 traymenu pmiExit\n",
                 10,
                 255,
                 Seq({{"tray add", "show", "hideform", "script-miss", "tray delete"},
                      Saved(1, 0, 1, 1),
                      {"exit 255"}}),
                 {},
                 FlyCounts{.fly = 6, .destroy = 6, .topOn = 5, .topOff = 0}},
        Scenario{"ClearAllThenAdd",
                 "",
                 Reg({R"("Flies"=dword:00000003)"}),
                 "1000 menu Closeallflies1\n1500 menu pmiAdd\n2000 menu pmiExit\n",
                 10,
                 255,
                 Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 3), {"exit 255"}}),
                 {},
                 FlyCounts{.fly = 4, .destroy = 4}},
        // OK applies the unchecked band to every fly; the setting is saved at the end.
        Scenario{
            "TopmostOffAndOk", "", Reg({R"("Flies"=dword:00000002)"}),
            "500 tray dblclick\n600 check chbOnTop off\n700 click bOK\n1000 menu pmiExit\n", 10,
            255,
            Seq({{"tray add", "show", "hideform", "tray delete"}, Saved(1, 0, 1, 2), {"exit 255"}}),
            Stored(1, 0, 1, 2), FlyCounts{.fly = 2, .topOff = 2}},
        // The fly-away switch is read live, before OK.
        Scenario{"TouchFlees",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "500 touch 1\n1000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "tray delete"}, Saved(1, 1, 1, 1), {"exit 0"}}),
                 {},
                 FlyCounts{.flee = 1}},
        Scenario{"FlyAwayOffThenTouch",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "300 tray dblclick\n400 check chbFlyFromCursor off\n500 touch 1\n1000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "show", "tray delete"}, Saved(0, 1, 1, 1), {"exit 0"}}),
                 {},
                 FlyCounts{.flee = 0}},
        // Closed from outside while the settings window is open: nothing is
        // asked, and what the window shows is saved.
        Scenario{"Message1127WhileSettingsOpen",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "300 tray dblclick\n400 check chbStartup off\n500 type sedFly 42\n"
                 "600 post 1127\n",
                 10,
                 0,
                 Seq({{"tray add", "show", "tray delete"}, Saved(1, 1, 0, 42), {"exit 0"}}),
                 Stored(1, 1, 0, 42),
                 {}},
        // Typed and confirmed with Enter in the field: saved as typed.
        Scenario{"CountTypedThenEnter",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "300 tray dblclick\n400 click sedFly\n450 type sedFly 150\n"
                 "500 key sedFly enter\n1000 menu pmiExit\n",
                 10,
                 255,
                 Seq({{"tray add", "show", "hideform", "tray delete"},
                      Saved(1, 1, 1, 150),
                      {"exit 255"}}),
                 {{std::string(kSettings) + "\\Flies", Dword(150)}},
                 {}},
        Scenario{"Pages",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "300 menu pmiAbout\n400 tray dblclick\n500 click bLike\n600 click lbHomePage\n"
                 "1000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "open https://buzzmote.example.org/", "show",
                       "open https://buzzmote.example.org/buzzmotelike.html",
                       "open https://buzzmote.example.org/", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 0"}}),
                 {},
                 {}},
        // By keyboard alone: Shift+Tab from the first focus reaches the link, Enter opens
        // it and leaves the window up; Tab round to OK, whose Enter hides it.
        Scenario{"PagesByKeyboard",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "400 tray dblclick\n500 key chbOnTop shift-tab\n600 key lbHomePage enter\n"
                 "700 key lbHomePage shift-tab\n800 key bOK enter\n1000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "show", "open https://buzzmote.example.org/", "hideform",
                       "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 0"}}),
                 {},
                 {}},
        // A refused write at Exit says why; the icon comes back, so the user
        // can go on, and a later close saves.
        Scenario{"RefusedWriteAtExit", "", Reg({R"("Flies"=dword:00000001)"}),
                 "1000 fault registry-write on\n1100 menu pmiExit\n1200 menu pmiAdd\n"
                 "1500 fault registry-write off\n2000 post 1127\n",
                 10, 0,
                 Seq({{"tray add", "tray delete",
                       "msgbox Buzzmote|Failed to set data for 'FlyAway': Access is denied.|stop",
                       "tray add", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 0"}}),
                 Stored(1, 1, 1, 1), FlyCounts{.fly = 2}},
        // 1127, a close and a log-off end the program after telling of a
        // refused write, without a box that nobody may be there to answer;
        // none of them leaves it running (a fly added later would show it).
        Scenario{"RefusedWriteAt1127",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "1000 fault registry-write on\n1100 post 1127\n5000 menu pmiAdd\n",
                 10,
                 0,
                 {"tray add", "tray delete",
                  "failure Failed to set data for 'FlyAway': Access is denied.", "exit 0"},
                 {{std::string(kSettings) + "\\Flies", Dword(1)},
                  {std::string(kSettings) + "\\FlyAway", "-"}},
                 FlyCounts{.fly = 1}},
        Scenario{"RefusedWriteAtClose",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "1000 fault registry-write on\n1100 close\n5000 menu pmiAdd\n",
                 10,
                 0,
                 {"tray add", "tray delete",
                  "failure Failed to set data for 'FlyAway': Access is denied.", "exit 0"},
                 {},
                 FlyCounts{.fly = 1}},
        Scenario{"RefusedWriteAtLogOff",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "1000 fault registry-write on\n1100 endsession\n",
                 10,
                 0,
                 {"tray add", "tray delete",
                  "failure Failed to set data for 'FlyAway': Access is denied.", "exit 0"},
                 {},
                 FlyCounts{.fly = 1, .destroy = 1}},
        // A refused window update is told once per failing spell for the
        // whole program, not at every tick of every fly while its box is
        // open; a spell ends with the next good draw of any fly.
        Scenario{"RefusedUpdatesOneBoxPerSpell",
                 "",
                 Reg({R"("Flies"=dword:00000002)"}),
                 "500 fault layered-update on\n3000 fault layered-update off\n"
                 "15000 fault layered-update on\n17000 fault layered-update off\n20000 close\n",
                 30,
                 0,
                 Seq({{"tray add", "msgbox Buzzmote|No!!!!!|none", "msgbox Buzzmote|No!!!!!|none",
                       "tray delete"},
                      Saved(1, 1, 1, 2),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 2},
                 1,
                 1000},
        Scenario{"RefusedStyleOneBoxPerSpell",
                 "",
                 Reg({R"("Flies"=dword:00000002)"}),
                 "500 fault layered-style on\n3000 fault layered-style off\n20000 close\n",
                 30,
                 0,
                 Seq({{"tray add", "msgbox Buzzmote|Access is denied|none", "tray delete"},
                      Saved(1, 1, 1, 2),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 2},
                 1,
                 1000},
        // Log-off refused by another program: saved at the question, and the
        // program runs on whole, its icon back for the menu.
        Scenario{"LogOffRefused",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "1000 endsession cancel\n1500 menu Settings1\n2000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"tray add", "show", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 0"}}),
                 Stored(1, 1, 1, 1),
                 {}},
        Scenario{"LogOff",
                 "hide",
                 Reg({R"("Flies"=dword:00000001)", R"("StartUp"=dword:0)"}),
                 "1000 endsession\n",
                 10,
                 0,
                 Seq({Saved(1, 1, 0, 1, "StartUp"), {"exit 0"}}),
                 {{std::string(kRun) + "\\BuzzmotePro", "-"}},
                 FlyCounts{.fly = 1, .destroy = 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// One copy per session: a later start hands its request to the copy that
// runs, ends with 0, and the one copy does what its menu item does. Started
// alone, only a plain start and --settings start the program.
INSTANTIATE_TEST_SUITE_P(
    OneCopy, ScenarioTest,
    ::testing::Values(
        Scenario{"LaterStartShowsTheSettings",
                 "",
                 Reg({R"("Flies"=dword:00000002)"}),
                 "1000 start\n2000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "start |0|", "request settings 0", "show", "tray delete"},
                      Saved(1, 1, 1, 2),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 2}},
        // "hide" is the later start's own word: the running copy keeps its icon.
        Scenario{"LaterStartWithHideShowsTheSettings",
                 "",
                 Reg({R"("Flies"=dword:00000002)"}),
                 "1000 start hide\n2000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "start hide|0|", "request settings 0", "show", "tray delete"},
                      Saved(1, 1, 1, 2),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 2}},
        Scenario{"LaterSettingsToAHiddenCopy",
                 "hide",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "1000 start --settings\n2000 close\n",
                 10,
                 0,
                 Seq({{"start --settings|0|", "request settings 0", "show"},
                      Saved(1, 1, 1, 1),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 1}},
        Scenario{"LaterAddFive",
                 "",
                 Reg({R"("Flies"=dword:00000002)"}),
                 "1000 start --add 5\n2000 start --add 1\n3000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "start --add 5|0|", "request add 5", "start --add 1|0|",
                       "request add 1", "tray delete"},
                      Saved(1, 1, 1, 2),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 8}},
        Scenario{"LaterClear",
                 "",
                 Reg({R"("Flies"=dword:00000003)"}),
                 "1000 start --clear\n2000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "start --clear|0|", "request clear 0", "tray delete"},
                      Saved(1, 1, 1, 3),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 3, .destroy = 3}},
        // Ends the copy as the menu's Exit does: icon removed, saved, 255.
        Scenario{"LaterExit", "", Reg({R"("Flies"=dword:00000001)"}), "1000 start --exit\n", 10,
                 255,
                 Seq({{"tray add", "start --exit|0|", "request exit 0", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 255"}}),
                 Stored(1, 1, 1, 1), FlyCounts{.fly = 1}},
        // A bad number is told by the later start; the running copy hears nothing.
        Scenario{"LaterAddOutOfRange",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "1000 start --add 100\n1100 start --add -1\n1200 start --add\n2000 close\n",
                 10,
                 0,
                 Seq({{"tray add",
                       "start --add 100|1|--add takes a number of flies from 1 to 99, not 100.",
                       "start --add -1|1|--add takes a number of flies from 1 to 99, not -1.",
                       "start --add|1|--add takes a number of flies from 1 to 99.", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 1}},
        // A request that comes while the settings are loading waits for them.
        Scenario{"LaterAddWhileLoading",
                 "",
                 Reg({R"("FlyAway"="on")", R"("Flies"=dword:00000002)"}),
                 "100 start --add 1\n2000 close\n",
                 10,
                 0,
                 Seq({{"msgbox Buzzmote|Invalid data type for 'FlyAway'|stop", "start --add 1|0|",
                       "request add 1", "tray add", "tray delete"},
                      Saved(1, 1, 1, 2),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 3},
                 1,
                 1000},
        // Started alone: --settings starts the program with its window open;
        // the others find no flies to work on and end at once, touching nothing.
        Scenario{"AloneSettings",
                 "--settings",
                 Reg({R"("Flies"=dword:00000002)"}),
                 "1000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "show", "tray delete"}, Saved(1, 1, 1, 2), {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 2}},
        Scenario{"AloneAdd",
                 "--add 5",
                 Reg({R"("Flies"=dword:00000002)"}),
                 "",
                 10,
                 0,
                 {"exit 0"},
                 {{std::string(kSettings) + "\\Flies", Dword(2)}},
                 FlyCounts{.fly = 0}},
        Scenario{"AloneClear",
                 "--clear",
                 std::nullopt,
                 "",
                 10,
                 0,
                 {"exit 0"},
                 {{std::string(kSettings) + "\\", "-"}},
                 FlyCounts{.fly = 0}},
        Scenario{"AloneExit",
                 "--exit",
                 std::nullopt,
                 "",
                 10,
                 0,
                 {"exit 0"},
                 {{std::string(kSettings) + "\\", "-"}},
                 FlyCounts{.fly = 0}},
        Scenario{"AloneAddWithoutNumber",
                 "--add",
                 std::nullopt,
                 "",
                 10,
                 1,
                 {"msgbox Buzzmote|--add takes a number of flies from 1 to 99.|stop", "exit 1"},
                 {{std::string(kSettings) + "\\", "-"}},
                 FlyCounts{.fly = 0}}),
    [](const auto& info) { return std::string(info.param.name); });

Lines Refused(int n) {
  return Lines(n, "tray add refused");
}

// The tray icon kept: a refused add is tried again every two seconds for two
// minutes, and the icon comes back when the notification area is made anew,
// except under "hide" and once the program removed it on the way out.
INSTANTIATE_TEST_SUITE_P(
    TrayIcon, ScenarioTest,
    ::testing::Values(
        Scenario{"RefusedAtStartComesWithTheRetry",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "5000 fault tray-add off\n9000 menu pmiExit\n",
                 10,
                 255,
                 Seq({{"tray add refused", "tray modify refused"},
                      Refused(2),
                      {"tray add", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 255"}}),
                 Stored(1, 1, 1, 1),
                 FlyCounts{.fly = 1},
                 1,
                 0,
                 {"tray-add"}},
        Scenario{"RetriesEndAfterTwoMinutes",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "125000 fault tray-add off\n130000 close\n",
                 131,
                 0,
                 Seq({{"tray add refused", "tray modify refused"},
                      Refused(60),
                      {"tray delete refused"},
                      Saved(1, 1, 1, 1),
                      {"exit 0"}}),
                 {},
                 FlyCounts{.fly = 1},
                 1,
                 0,
                 {"tray-add"}},
        Scenario{"TaskbarCreatedBringsTheIconBack", "", Reg({R"("Flies"=dword:00000001)"}),
                 "1000 taskbar-created\n2000 menu pmiExit\n", 10, 255,
                 Seq({{"tray add", "tray add", "tray delete"}, Saved(1, 1, 1, 1), {"exit 255"}}),
                 Stored(1, 1, 1, 1), FlyCounts{.fly = 1}},
        Scenario{"TaskbarCreatedWhileRefusedStartsTheTriesAfresh",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "1000 taskbar-created\n4000 fault tray-add off\n9000 menu pmiExit\n",
                 10,
                 255,
                 Seq({{"tray add refused", "tray modify refused", "tray add refused",
                       "tray modify refused"},
                      Refused(1),
                      {"tray add", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 255"}}),
                 Stored(1, 1, 1, 1),
                 FlyCounts{.fly = 1},
                 1,
                 0,
                 {"tray-add"}},
        Scenario{"TaskbarCreatedUnderHide", "hide", Reg({R"("Flies"=dword:00000001)"}),
                 "1000 taskbar-created\n2000 post 1127\n", 10, 0,
                 Seq({Saved(1, 1, 1, 1), {"exit 0"}}), Stored(1, 1, 1, 1), FlyCounts{.fly = 1}},
        // The icon came back when the log-off was cancelled, and comes back
        // again with the notification area.
        Scenario{"TaskbarCreatedAfterACancelledLogOff",
                 "",
                 Reg({R"("Flies"=dword:00000001)"}),
                 "1000 endsession cancel\n1500 taskbar-created\n2000 close\n",
                 10,
                 0,
                 Seq({{"tray add", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"tray add", "tray add", "tray delete"},
                      Saved(1, 1, 1, 1),
                      {"exit 0"}}),
                 Stored(1, 1, 1, 1),
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace buzzmote::scenario
