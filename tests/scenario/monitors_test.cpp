// Flies on a desktop of several monitors at different scales: each fly lives
// on one monitor at a time, in its logical pixels, comes back from a flight
// on any of them, and leaves a monitor that is unplugged.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/scenario/sim_run.h"

namespace buzzmote::scenario {
namespace {

struct Area {
  int left, top, width, height;
  bool Holds(double x, double y) const {
    return x >= left && y >= top && x < left + width && y < top + height;
  }
};

struct Screen {
  Area bounds;
  Area work;
  double scale;
};

// 1920x1080 at scale 1 with its taskbar, and 1280x720 at 1.5 on its right:
// below the second lies a hole of 1280 by 360 pixels that is no monitor.
const std::vector<Screen> kTwo = {
    {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
    {{1920, 0, 1280, 720}, {1920, 0, 1280, 720}, 1.5},
};
const std::vector<std::string> kTwoOptions = {"--monitor", "1920x1080+0+0", "--monitor",
                                              "1280x720+1920+0@1.5"};

double Num(const TraceEvent& e, const char* key) {
  return std::stod(e.at(key));
}

// Each fly's monitor (1-based) over the run, from its first show on.
struct FlyLife {
  int monitor = 1;
  std::vector<int> monitors;  // every monitor it was put on, in order
  int flights = 0;
  int returns = 0;  // ticks that end a return and crawl on
  bool away = false;
  bool justShown = false;  // a monitor event now names where it was shown
};

struct Walk {
  std::map<std::string, FlyLife> flies;
  int crawlTicks = 0;
  std::vector<std::string> strays;  // crawling ticks outside their monitor's work area
};

// Follows every fly through the trace and holds each crawling step that
// landed inside the bounds against its monitor's work area: the centre of a
// 60-pixel sprite, in desktop pixels, must lie in it.
Walk Follow(const std::vector<TraceEvent>& events, const std::vector<Screen>& screens,
            long untilMs = -1) {
  Walk walk;
  for (const TraceEvent& e : events) {
    if (untilMs >= 0 && std::stol(e.at("t")) > untilMs) break;
    const std::string& ev = e.at("ev");
    if (ev == "fly") {
      FlyLife& life = walk.flies[e.at("fly")];
      life.monitors.push_back(1);
      life.justShown = true;
    } else if (ev == "monitor") {
      FlyLife& life = walk.flies[e.at("fly")];
      life.monitor = std::stoi(e.at("monitor"));
      if (life.justShown && !life.monitors.empty()) {
        life.monitors.back() = life.monitor;
      } else {
        life.monitors.push_back(life.monitor);
      }
      life.justShown = false;
    } else if (ev == "flee") {
      ++walk.flies[e.at("fly")].flights;
    } else if (ev == "tick") {
      FlyLife& life = walk.flies[e.at("fly")];
      life.justShown = false;
      const int mode = std::stoi(e.at("mode"));
      if (mode == 2) life.away = true;
      if (mode == 0 && life.away) {
        life.away = false;
        ++life.returns;
      }
      if (mode != 0 || e.at("enabled") != "true") continue;
      const double x = Num(e, "x"), y = Num(e, "y");
      const Screen& s = screens.at(static_cast<std::size_t>(life.monitor - 1));
      const double logicalW = std::floor(s.work.width / s.scale);
      const double logicalH = std::floor(s.work.height / s.scale);
      const bool inside = x >= -20 && y >= -20 && x + 40 <= logicalW && y + 40 <= logicalH;
      if (!inside) continue;  // nudged back, or still coming in
      ++walk.crawlTicks;
      const double cx = s.bounds.left + (x + 30) * s.scale;
      const double cy = s.bounds.top + (y + 30) * s.scale;
      if (!s.work.Holds(cx, cy)) {
        walk.strays.push_back(e.at("t") + " " + e.at("fly") + " at " + std::to_string(cx) + "," +
                              std::to_string(cy));
      }
    }
  }
  return walk;
}

// Touches one fly after another, every 700 ms, so that flights and returns
// go on all through the run.
std::string Touches(int fromMs, int toMs, int flies) {
  std::string script;
  for (int t = fromMs, n = 1; t < toMs; t += 700, n = n % flies + 1)
    script += std::to_string(t) + " touch " + std::to_string(n) + "\n";
  return script;
}

TEST(Monitors, FliesLiveOnEveryMonitorAndComeBackFromFlights) {
  SimRun run;
  run.registry =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n\"Flies\"=dword:0000000c\n";
  run.options = kTwoOptions;
  run.script = Touches(1000, 25000, 12);
  run.seconds = 40;
  const SimResult result = RunSim(run);
  ASSERT_EQ(result.exitCode, 0) << result.errors;

  const Walk walk = Follow(result.events, kTwo);
  EXPECT_TRUE(walk.strays.empty())
      << walk.strays.size() << " strays, first " << walk.strays.front();
  EXPECT_GT(walk.crawlTicks, 10000);
  std::set<int> shown, entered;
  int flights = 0;
  for (const auto& [name, life] : walk.flies) {
    ASSERT_FALSE(life.monitors.empty()) << name;
    shown.insert(life.monitors.front());
    for (int m : life.monitors)
      entered.insert(m);
    flights += life.flights;
    // Touched last at 25 s, away at most 4 s: every flight has ended by 40 s.
    EXPECT_EQ(life.returns, life.flights) << name;
  }
  EXPECT_EQ(walk.flies.size(), 12u);
  EXPECT_EQ(shown, (std::set<int>{1, 2})) << "new flies start on either monitor";
  EXPECT_EQ(entered, (std::set<int>{1, 2}));
  EXPECT_GT(flights, 10);
}

TEST(Monitors, FliesOfAnUnpluggedMonitorComeBackOnTheOther) {
  SimRun run;
  run.registry =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n\"Flies\"=dword:0000000a\n";
  run.options = kTwoOptions;
  run.script = "3000 monitors 1920x1080+0+0\n";
  run.seconds = 15;
  const SimResult result = RunSim(run);
  ASSERT_EQ(result.exitCode, 0) << result.errors;

  const Walk before = Follow(result.events, kTwo, 2999);
  int onSecond = 0;
  for (const auto& [name, life] : before.flies)
    onSecond += life.monitor == 2;
  ASSERT_GT(onSecond, 0) << "no fly to lose";

  const std::vector<Screen> one = {kTwo[0]};
  std::vector<TraceEvent> after;
  for (const TraceEvent& e : result.events)
    if (std::stol(e.at("t")) >= 3000) after.push_back(e);
  const Walk walk = Follow(after, one);
  EXPECT_TRUE(walk.strays.empty()) << walk.strays.front();
  // Every fly crawls on the one monitor left by the end, none is lost.
  std::map<std::string, int> lastX;
  for (const TraceEvent& e : result.events) {
    if (e.at("ev") == "tick" && std::stol(e.at("t")) > 3000 && e.at("mode") == "0")
      lastX[e.at("fly")] = std::stoi(e.at("wx"));
  }
  EXPECT_EQ(lastX.size(), 10u);
  for (const auto& [name, x] : lastX)
    EXPECT_LT(x, 1920) << name;
}

// Where each fly stands in the z-order, replayed from the trace: in the
// topmost band, below a full-screen window, or neither.
struct Stand {
  int monitor = 1;
  bool topmost = false;
  bool below = false;
};

struct Stacking {
  std::map<std::string, Stand> flies;
  std::set<int> covered;  // monitors with a full-screen window, as the program heard
  std::vector<std::string> fullScreenEvents;
  std::vector<std::string> wrong;  // every moment a fly stood where it should not
  int coveredSteps = 0;            // steps that moved a fly on a covered monitor

  void Take(const TraceEvent& e) {
    const std::string& ev = e.at("ev");
    if (ev == "fullscreen") {
      const int m = std::stoi(e.at("monitor"));
      fullScreenEvents.push_back(e.at("t") + " " + e.at("monitor") + " " + e.at("on"));
      if (e.at("on") == "true") {
        covered.insert(m);
      } else {
        covered.erase(m);
        for (auto& [name, fly] : flies)
          if (fly.monitor == m) fly.below = false;
      }
    } else if (ev == "fly") {
      flies[e.at("fly")] = {};
    } else if (ev == "monitor") {
      Stand& fly = flies[e.at("fly")];
      if (fly.monitor != std::stoi(e.at("monitor"))) fly.below = false;
      fly.monitor = std::stoi(e.at("monitor"));
    } else if (ev == "topmost") {
      Stand& fly = flies[e.at("fly")];
      fly.topmost = e.at("on") == "true";
      if (fly.topmost) fly.below = false;
      if (fly.topmost && covered.count(fly.monitor))
        wrong.push_back(e.at("t") + " " + e.at("fly") + " went on top of a full-screen window");
    } else if (ev == "below") {
      Stand& fly = flies[e.at("fly")];
      fly.monitor = std::stoi(e.at("monitor"));
      fly.below = true;
      fly.topmost = false;
    } else if (ev == "destroy") {
      flies.erase(e.at("fly"));
    } else if (ev == "tick" && e.at("mode") == "0" && e.at("enabled") == "true") {
      coveredSteps += covered.count(flies[e.at("fly")].monitor) != 0;
    }
  }

  void Check(long t, bool onTop) {
    for (const auto& [name, fly] : flies) {
      const bool covered_ = covered.count(fly.monitor) != 0;
      if (fly.topmost != (onTop && !covered_) || fly.below != covered_) {
        wrong.push_back(std::to_string(t) + " " + name + " on monitor " +
                        std::to_string(fly.monitor) + (fly.topmost ? " topmost" : "") +
                        (fly.below ? " below" : "") + (covered_ ? ", covered" : ""));
      }
    }
  }
};

// Another program's full-screen window on one monitor: the flies there keep
// crawling below it, out of the topmost band, and the other monitor's stay on
// top; when it goes they are on top again, if the setting says so. Flights
// carry flies onto and off the covered monitor all the while.
TEST(Monitors, FliesStayBelowAFullScreenWindowOnTheirMonitorOnly) {
  struct Case {
    const char* name;
    bool onTop;
    std::string script;
    std::vector<std::string> fullScreenEvents;  // "t monitor on"
  };
  const Case cases[] = {
      {"on top",
       true,
       "3000 fullscreen 2 on\n6000 fullscreen 2 off\n",
       {"3000 2 true", "6000 2 false"}},
      {"not on top",
       false,
       "3000 fullscreen 2 on\n6000 fullscreen 2 off\n",
       {"3000 2 true", "6000 2 false"}},
      {"primary covered, flies added",
       true,
       "2000 fullscreen 1 on\n4000 menu Add5flies1\n6500 fullscreen 1 off\n",
       {"2000 1 true", "6500 1 false"}},
      // OK in the settings window puts every fly into the band, but those below stay.
      {"settings applied",
       true,
       "3000 fullscreen 2 on\n4000 menu Settings1\n4500 click bOK\n6000 fullscreen 2 off\n",
       {"3000 2 true", "6000 2 false"}},
      // The covered monitor is unplugged: its window goes with it.
      {"unplugged",
       true,
       "3000 fullscreen 2 on\n5000 monitors 1920x1080+0+0\n",
       {"3000 2 true", "5000 2 false"}},
      {"both covered",
       true,
       "2000 fullscreen 1 on\n3000 fullscreen 2 on\n3500 fullscreen 2 on\n"
       "5000 fullscreen 1 off\n6000 fullscreen 2 off\n",
       {"2000 1 true", "3000 2 true", "5000 1 false", "6000 2 false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimRun run;
    run.registry = std::string(
                       "Windows Registry Editor Version 5.00\n\n"
                       "[HKEY_CURRENT_USER\\Software\\BuzzmotePro]\n\"Flies\"=dword:0000000a\n") +
                   "\"OnTop\"=dword:0000000" + (c.onTop ? "1" : "0") + "\n";
    run.options = kTwoOptions;
    run.script = c.script + Touches(1000, 7000, 10);
    run.seconds = 9;
    const SimResult result = RunSim(run);
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    Stacking stacking;
    int belowCovered = 0;
    long next = 0;
    for (const TraceEvent& e : result.events) {
      const long t = std::stol(e.at("t"));
      for (; next < t; next += 100)
        stacking.Check(next, c.onTop);
      stacking.Take(e);
      belowCovered += e.at("ev") == "below";
    }
    EXPECT_EQ(stacking.fullScreenEvents, c.fullScreenEvents);
    EXPECT_TRUE(stacking.wrong.empty())
        << stacking.wrong.size() << " wrong, first " << stacking.wrong.front();
    EXPECT_GT(belowCovered, 0) << "no fly was ever on the covered monitor";
    // Below the window they still crawl.
    EXPECT_GT(stacking.coveredSteps, 50);
  }
}

// The script names a monitor the desktop has: otherwise nothing happens.
TEST(Monitors, FullScreenOnAMonitorThatIsNotThereIsAMiss) {
  SimRun run;
  run.options = kTwoOptions;
  run.script = "1000 fullscreen 3 on\n";
  run.seconds = 2;
  const SimResult result = RunSim(run);
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  int misses = 0;
  for (const TraceEvent& e : result.events) {
    EXPECT_NE(e.at("ev"), "fullscreen");
    EXPECT_NE(e.at("ev"), "below");
    if (e.at("ev") == "script-miss") {
      ++misses;
      EXPECT_EQ(e.at("why"), "no monitor 3");
    }
  }
  EXPECT_EQ(misses, 1);
}

// A layout the simulated desktop cannot have is refused before the run.
TEST(Monitors, BadLayoutsAreRefused) {
  struct Case {
    std::vector<std::string> options;
    const char* says;
  };
  const Case cases[] = {
      {{"--monitor", "1920x1080+0+0", "--monitor", "1280x720+1000+0"}, "overlap"},
      {{"--monitor", "1920x1080"}, "--monitor needs"},
      {{"--monitor", "1920x1080+0+0@9"}, "--monitor needs"},
      {{"--screen", "800x600", "--monitor", "1920x1080+0+0"}, "give one"},
  };
  for (const Case& c : cases) {
    SimRun run;
    run.options = c.options;
    run.seconds = 1;
    const SimResult result = RunSim(run);
    EXPECT_EQ(result.exitCode, 2) << c.says;
    EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
  }
}

}  // namespace
}  // namespace buzzmote::scenario
