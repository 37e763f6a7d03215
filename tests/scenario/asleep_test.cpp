// While nobody can see the desktop (session locked, display off) the flies'
// timers stop; when it is seen again each fly goes on from where it was. The
// tray, the settings window and message 1127 work all the while.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/scenario/sim_run.h"

namespace buzzmote::scenario {
namespace {

std::string Registry(int flies) {
  return "Windows Registry Editor Version 5.00\n\n"
         "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n"
         "\"Flies\"=dword:0000000" +
         std::to_string(flies) + "\n";
}

long T(const TraceEvent& e) {
  return std::stol(e.at("t"));
}

bool Is(const TraceEvent& e, const char* ev) {
  return e.at("ev") == ev;
}

// A fly's tick as it would read at any time: everything but the time.
std::string Content(TraceEvent e) {
  e.erase("t");
  std::string s;
  for (const auto& [k, v] : e)
    s += k + "=" + v + " ";
  return s;
}

struct Spell {
  const char* name;
  std::string script;  // goes unseen at 2000 ms, seen again at 5000 ms
};

const Spell kSpells[] = {
    {"lock", "2000 lock on\n5000 lock off\n"},
    {"display", "2000 display off\n5000 display on\n"},
    // Seen again only when both have ended.
    {"lock_then_display", "2000 lock on\n3000 display off\n4000 lock off\n5000 display on\n"},
};

class Asleep : public testing::TestWithParam<Spell> {};

TEST_P(Asleep, NoFlyTicksOrDrawsUntilTheDesktopIsSeenAndThenEveryRunningTimerStarts) {
  SimRun run;
  run.registry = Registry(5);
  run.seconds = 8;
  run.script = GetParam().script;
  const SimResult result = RunSim(run);
  ASSERT_EQ(result.exitCode, 0) << result.errors;

  std::vector<TraceEvent> timers;
  std::set<std::string> tickedBefore, tickedAfter;
  int during = 0;
  for (const TraceEvent& e : result.events) {
    if (Is(e, "timers")) timers.push_back(e);
    if (!Is(e, "tick") && !Is(e, "draw")) continue;
    const long t = T(e);
    if (t >= 2000 && t < 5000) ++during;
    if (Is(e, "tick") && t >= 1000 && t < 2000) tickedBefore.insert(e.at("fly"));
    if (Is(e, "tick") && t >= 5000 && t < 7000) tickedAfter.insert(e.at("fly"));
  }
  EXPECT_EQ(during, 0);
  ASSERT_EQ(timers.size(), 2u);
  EXPECT_EQ(T(timers[0]), 2000);
  EXPECT_EQ(timers[0].at("running"), "false");
  EXPECT_EQ(T(timers[1]), 5000);
  EXPECT_EQ(timers[1].at("running"), "true");
  // Every fly's timer runs (a run or a pause) when the desktop goes unseen,
  // and so does the settings window's like button, which hops from the start.
  EXPECT_EQ(timers[0].at("count"), "6");
  EXPECT_EQ(timers[1].at("count"), "6");
  EXPECT_EQ(tickedAfter.size(), 5u);
  EXPECT_FALSE(tickedBefore.empty());
}

INSTANTIATE_TEST_SUITE_P(Spells, Asleep, testing::ValuesIn(kSpells),
                         [](const auto& info) { return std::string(info.param.name); });

// One fly, locked in the middle of whatever it does: its ticks after the
// lock are, but for their times, the ticks it makes when nothing locks.
TEST(AsleepOneFly, GoesOnWithItsRunAsIfNothingHadHappened) {
  SimRun plain;
  plain.registry = Registry(1);
  plain.seconds = 12;
  plain.seed = 4;
  SimRun locked = plain;
  locked.seconds = 15;  // the three seconds locked, made up
  locked.script = "1234 lock on\n4234 lock off\n";
  const SimResult a = RunSim(plain);
  const SimResult b = RunSim(locked);

  auto ticks = [](const SimResult& r) {
    std::vector<std::string> out;
    for (const TraceEvent& e : r.events)
      if (Is(e, "tick") || Is(e, "draw") || Is(e, "plan")) out.push_back(Content(e));
    return out;
  };
  for (const TraceEvent& e : b.events) {
    if (Is(e, "tick")) {
      EXPECT_TRUE(T(e) < 1234 || T(e) >= 4234) << "a tick at " << T(e);
    }
  }
  const std::vector<std::string> want = ticks(a), got = ticks(b);
  ASSERT_GT(want.size(), 300u);
  ASSERT_GE(got.size(), want.size() - 200);
  for (std::size_t i = 0; i + 200 < want.size(); ++i)
    ASSERT_EQ(got[i], want[i]) << "event " << i;
}

// What the user does while the screen is locked still happens: the tray's
// double click shows the settings window, a fly is added (and waits), and
// message 1127 ends the program with the settings saved.
TEST(AsleepShell, TrayMenuAndTheCloseMessageWork) {
  SimRun run;
  run.registry = Registry(2);
  run.seconds = 12;
  // Unlocked long enough for the added fly's first pause (under 6 s) to end.
  run.script =
      "1000 lock on\n"
      "1500 tray dblclick\n"
      "2000 menu pmiAdd\n"
      "3000 lock off\n"
      "9500 lock on\n"
      "10000 post 1127\n";
  const SimResult result = RunSim(run);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  std::map<std::string, long> first;
  int flies = 0, ticksWhileLocked = 0, regsets = 0;
  long added = -1, addedFirstTick = -1;
  std::string addedFly;
  for (const TraceEvent& e : result.events) {
    const long t = T(e);
    first.try_emplace(e.at("ev"), t);
    if (Is(e, "fly") && ++flies == 3) added = t, addedFly = e.at("fly");
    if (Is(e, "tick") && ((t >= 1000 && t < 3000) || t >= 9500)) ++ticksWhileLocked;
    if (Is(e, "tick") && e.at("fly") == addedFly && addedFirstTick < 0) addedFirstTick = t;
    regsets += Is(e, "regset");
  }
  EXPECT_EQ(first["show"], 1500);
  EXPECT_EQ(added, 2000);
  EXPECT_GE(addedFirstTick, 3000) << "the added fly ticked while locked";
  EXPECT_LT(addedFirstTick, 9500);
  EXPECT_EQ(ticksWhileLocked, 0);
  EXPECT_GT(regsets, 0);
  EXPECT_EQ(first["exit"], 10000);
}

}  // namespace
}  // namespace buzzmote::scenario
