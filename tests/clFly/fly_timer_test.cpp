// The behaviour tick and the flee trigger, one tick at a time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/component/timer.h"
#include "tests/clFly/fly_world.h"

namespace buzzmote::clFly {
namespace {

using testing::FlyState;
using testing::FlyWorld;
using testing::Put;

// A world with one fly in it, driven by calling its tick directly: the
// virtual clock does not move, so nothing else happens in between.
class FlyTick : public ::testing::Test {
 protected:
  explicit FlyTick(platform::Size screen = {1920, 1080}, platform::Size workArea = {1920, 1040})
      : world_(screen, workArea), fly_(world_.NewFly()) {
    world_.Mark();
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i)
      fly_->FlyTimer();
  }
  platform::Point WindowPos() const { return world_.WindowOf(*fly_).pos; }

  FlyWorld world_;
  TFlyForm* fly_;
};

struct StepCase {
  int heading;
  double dx, dy;  // one crawl step
};

// Step vectors as the program fixes them; fleeing and re-entry go twelve times as far.
constexpr StepCase kSteps[] = {
    {1, -1.5, -3}, {2, 1, -3},   {3, 3, -2},   {4, 2.5, 1},
    {5, 2, 3},     {6, -1, 2.5}, {7, -3, 1.5}, {8, -3, -1.5},
};

TEST_F(FlyTick, CrawlsOneStepAndFleesTwelveAlongEachHeading) {
  for (const auto& c : kSteps) {
    SCOPED_TRACE("heading " + std::to_string(c.heading));
    Put(*fly_, {.mode = fmCrawl, .x = 500, .y = 500, .heading = c.heading, .frame = 3});
    Tick();
    EXPECT_EQ(fly_->PosX, 500 + c.dx);
    EXPECT_EQ(fly_->PosY, 500 + c.dy);
    EXPECT_EQ(fly_->Sprite, std::to_string(c.heading) + "_3");
    EXPECT_EQ(fly_->Frame, 4);
    EXPECT_EQ(fly_->StepsLeft, 49);

    Put(*fly_, {.mode = fmFlee, .x = 500, .y = 500, .heading = c.heading, .wobble = 3});
    Tick();
    EXPECT_EQ(fly_->PosX, 500 + 12 * c.dx);
    EXPECT_EQ(fly_->PosY, 500 + 12 * c.dy);
    EXPECT_EQ(fly_->StepsLeft, 50) << "flight steps are not counted";
  }
}

// The window shows where the fly was before the step, rounded halves to even.
TEST_F(FlyTick, WindowShowsTheOldPositionRoundedHalvesToEven) {
  Put(*fly_, {.x = 100, .y = 200, .heading = 1, .frame = 6});
  Tick();
  EXPECT_EQ(fly_->Sprite, "1_6");
  EXPECT_EQ(fly_->Frame, 1);
  EXPECT_EQ(WindowPos(), (platform::Point{100, 200}));
  EXPECT_EQ(fly_->PosX, 98.5);
  EXPECT_EQ(fly_->PosY, 197);
  Tick();
  EXPECT_EQ(fly_->Sprite, "1_1");
  EXPECT_EQ(WindowPos(), (platform::Point{98, 197}));
  EXPECT_EQ(fly_->PosX, 97);
  EXPECT_EQ(fly_->PosY, 194);

  const struct {
    double pos;
    int window;
  } rounding[] = {{100.5, 100}, {101.5, 102}, {-0.5, 0},  {-1.5, -2},   {-2.5, -2},
                  {99.49, 99},  {99.51, 100}, {-20, -20}, {-19.5, -20}, {1000.25, 1000}};
  for (const auto& r : rounding) {
    SCOPED_TRACE(r.pos);
    Put(*fly_, {.x = r.pos, .y = r.pos + 600, .heading = 4});
    Tick();
    EXPECT_EQ(WindowPos(), (platform::Point{r.window, r.window + 600}));
  }
}

struct BoundsCase {
  const char* what;
  int heading;
  double x, y;            // before the step
  bool inside;            // the stepped position
  double afterX, afterY;  // after the tick (nudged when outside)
};

// Work area 1920 by 1040 on a 1920 by 1080 screen.
TEST_F(FlyTick, TestsBoundsWithEqualityInsideAndNudgesBackWhenOutside) {
  const BoundsCase cases[] = {
      {"x = -20", 7, -17, 500, true, -20, 501.5},
      {"x = -20.5", 1, -19, 500, false, -17.5, 497},
      {"y = -20", 2, 500, -17, true, 501, -20},
      {"y = -20.5", 8, 500, -19, false, 497, -17.5},
      {"x + 40 = width", 3, 1877, 500, true, 1880, 498},
      {"x + 40 > width", 3, 1878, 500, false, 1878, 498},
      {"y + 40 = work-area height", 5, 500, 997, true, 502, 1000},
      {"y + 40 > work-area height", 5, 500, 998, false, 502, 998},
      {"x on the edge, y past it", 5, 1878, 998, false, 1880, 998},
      {"past the top-left corner", 1, -19, -19, false, -17.5, -19},
      {"far outside", 4, 3000, -400, false, 2999.5, -396},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Put(*fly_, {.x = c.x, .y = c.y, .heading = c.heading, .steps = 50});
    fly_->BaseDirection = 4;
    world_.Mark();
    Tick();
    EXPECT_EQ(fly_->PosX, c.afterX);
    EXPECT_EQ(fly_->PosY, c.afterY);
    EXPECT_EQ(world_.Drawn().size(), c.inside ? 1u : 0u);
    if (c.inside) {
      EXPECT_EQ(fly_->StepsLeft, 49);
      EXPECT_EQ(fly_->Timer->Interval(), 10u);
    } else {
      // A new plan with a fresh base heading, after a whole pause.
      ASSERT_EQ(world_.Events("plan").size(), 1u);
      EXPECT_EQ(testing::Field(world_.Events("plan")[0], "new"), "true");
      EXPECT_GE(fly_->StepsLeft, 10);
      EXPECT_TRUE(fly_->Timer->Enabled());
    }
  }
}

TEST(FlyTickWorkArea, OnlyTheWorkAreasExtentBoundsACrawl) {
  // A taskbar at the left: the work area is narrower, yet starts at x = 0.
  FlyWorld world({1920, 1080}, {1800, 1080});
  TFlyForm* fly = world.NewFly();
  Put(*fly, {.x = 1757, .y = 1037, .heading = 5});  // to (1759, 1040): 1799 wide, 1080 high
  world.Mark();
  fly->FlyTimer();
  EXPECT_EQ(world.Drawn().size(), 1u);
  Put(*fly, {.x = 1758, .y = 500, .heading = 3});  // to (1761, 498): one past
  fly->FlyTimer();
  EXPECT_EQ(fly->PosX, 1758);
  // The work area is asked afresh at every tick.
  world.desk.SetWorkAreaSize({1920, 1040});
  Put(*fly, {.x = 1758, .y = 500, .heading = 3});
  world.Mark();
  fly->FlyTimer();
  EXPECT_EQ(world.Drawn().size(), 1u);
}

TEST_F(FlyTick, RunsOutOfStepsAndPlansAfterAFullPause) {
  Put(*fly_, {.x = 500, .y = 500, .heading = 4, .steps = 2});
  fly_->BaseDirection = 6;
  Tick();
  EXPECT_EQ(fly_->StepsLeft, 1);
  EXPECT_TRUE(world_.Events("plan").empty());
  Tick();
  ASSERT_EQ(world_.Events("plan").size(), 1u);
  EXPECT_EQ(testing::Field(world_.Events("plan")[0], "new"), "false");
  EXPECT_EQ(fly_->BaseDirection, 6);
  EXPECT_EQ(fly_->Timer->Interval(),
            static_cast<unsigned>(std::stoi(testing::Field(world_.Events("plan")[0], "pause"))));
}

struct GroomCase {
  int spell;
  int startFrame;
  std::vector<std::string> sprites;
  int frameAfter;
};

TEST_F(FlyTick, GroomsWithLegFramesThenStandsForTheLastNineTicks) {
  const GroomCase cases[] = {
      {12,
       6,
       {"L3_1", "L3_2", "L3_3", "3_2", "3_2", "3_2", "3_2", "3_2", "3_2", "3_2", "3_2", "3_2"},
       3},
      {14,
       2,
       {"L3_2", "L3_3", "L3_4", "L3_5", "L3_1", "3_2", "3_2", "3_2", "3_2", "3_2", "3_2", "3_2",
        "3_2", "3_2"},
       6},
      {5, 6, {"3_2", "3_2", "3_2", "3_2", "3_2"}, 6},
      {1, 4, {"3_2"}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("spell of " + std::to_string(c.spell));
    Put(*fly_, {.x = 700.5, .y = 300, .heading = 3, .frame = c.startFrame, .groom = c.spell});
    fly_->BaseDirection = 3;
    fly_->Window->SetPos({5, 5});
    world_.Mark();
    for (int i = 0; i < c.spell; ++i) {
      Tick();
      if (i + 1 < c.spell) {
        EXPECT_GE(fly_->Timer->Interval(), 30u);
        EXPECT_LE(fly_->Timer->Interval(), 109u);
        EXPECT_TRUE(world_.Events("plan").empty());
      }
    }
    EXPECT_EQ(world_.Drawn(), c.sprites);
    ASSERT_EQ(world_.Events("plan").size(), 1u) << "a new plan when the spell ends";
    // Grooming neither moves the fly nor its window.
    EXPECT_EQ(fly_->PosX, 700.5);
    EXPECT_EQ(fly_->PosY, 300);
    EXPECT_EQ(WindowPos(), (platform::Point{5, 5}));
    // The next crawl starts with the frame grooming left.
    EXPECT_EQ(fly_->Frame, c.frameAfter);
  }
}

// Wobble from every heading at the moment it is due: one of its two
// neighbours or itself, around the ring, each of them seen.
TEST_F(FlyTick, FleeWobbleTurnsAroundTheRing) {
  const struct {
    int heading;
    std::set<int> reachable;
  } cases[] = {{8, {7, 8, 1}}, {1, {8, 1, 2}}, {4, {3, 4, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    std::set<int> seen;
    for (int i = 0; i < 60; ++i) {
      Put(*fly_, {.mode = fmFlee, .x = 900, .y = 500, .heading = c.heading, .wobble = 0});
      Tick();
      seen.insert(fly_->Heading);
      EXPECT_EQ(fly_->WobbleCount, 10);
    }
    EXPECT_EQ(seen, c.reachable);
  }
}

// On a screen large enough to flee for a while: the heading can change on
// the 6th flee tick and every 11th after it, and on no other.
TEST(FlyFlee, WobblesOnTheSixthFleeTickThenEveryEleventh) {
  FlyWorld world({40000, 40000}, {40000, 40000});
  TFlyForm* fly = world.NewFly();
  std::set<int> changedOn;
  for (int flight = 0; flight < 40; ++flight) {
    Put(*fly, {.mode = fmCrawl, .x = 20000, .y = 20000, .heading = 1 + flight % 8});
    fly->FlyMouseMove();
    for (int tick = 1; tick <= 40; ++tick) {
      const int before = fly->Heading;
      fly->FlyTimer();
      ASSERT_EQ(fly->Mode, fmFlee);
      if (fly->Heading != before) changedOn.insert(tick);
    }
  }
  EXPECT_EQ(changedOn, (std::set<int>{6, 17, 28, 39}));
}

struct EntryCase {
  int heading;
  platform::Point at;
};

// 1366 by 768, taskbar at the bottom: entry points follow the screen, not the
// work area.
class FlyReturn : public FlyTick {
 protected:
  FlyReturn() : FlyTick({1366, 768}, {1366, 728}) {}
};

TEST_F(FlyReturn, LeavesTheWorkAreaParksAndComesBackAtTheEntryPointOfANewHeading) {
  const EntryCase entries[] = {
      {1, {1406, 808}}, {2, {455, 808}}, {3, {0, 808}},  {4, {-40, 192}},
      {5, {-40, -40}},  {6, {683, -40}}, {7, {1406, 0}}, {8, {1406, 808}},
  };
  std::set<int> seen;
  for (int trial = 0; trial < 200 && seen.size() < 8; ++trial) {
    // Fleeing right past the edge.
    Put(*fly_, {.mode = fmFlee, .x = 1300, .y = 300, .heading = 4, .steps = 33, .wobble = 3});
    world_.Mark();
    Tick();
    ASSERT_EQ(fly_->Mode, fmAway);
    EXPECT_EQ(fly_->PosX, -50);
    EXPECT_EQ(fly_->PosY, -50);
    EXPECT_EQ(WindowPos(), (platform::Point{-50, -50}));
    EXPECT_TRUE(world_.Drawn().empty());

    fly_->AwayLeft = 3;
    Tick(2);
    EXPECT_EQ(fly_->Mode, fmAway);
    EXPECT_EQ(fly_->AwayLeft, 1);
    EXPECT_EQ(WindowPos(), (platform::Point{-50, -50}));
    Tick();
    ASSERT_EQ(fly_->Mode, fmEnter);
    EXPECT_GE(fly_->EnterLeft, 5);
    EXPECT_LE(fly_->EnterLeft, 14);
    const EntryCase& e = entries[fly_->Heading - 1];
    EXPECT_EQ(fly_->PosX, e.at.x) << "heading " << e.heading;
    EXPECT_EQ(fly_->PosY, e.at.y) << "heading " << e.heading;
    EXPECT_EQ(WindowPos(), e.at);
    EXPECT_TRUE(world_.Drawn().empty());
    EXPECT_EQ(fly_->StepsLeft, 33);
    seen.insert(fly_->Heading);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST_F(FlyReturn, EntersFastThenCrawlsOnWithTheStepsItHad) {
  // From the top-left entry point, heading 5: 24 right and 36 down a tick.
  Put(*fly_,
      {.mode = fmEnter, .x = -40, .y = -40, .heading = 5, .frame = 1, .steps = 33, .enter = 2});
  fly_->BaseDirection = 2;
  Tick();
  EXPECT_EQ(fly_->Mode, fmEnter);
  EXPECT_EQ(fly_->PosX, -16);
  EXPECT_EQ(fly_->PosY, -4);
  EXPECT_EQ(WindowPos(), (platform::Point{-40, -40}));
  EXPECT_EQ(fly_->StepsLeft, 33);
  EXPECT_EQ(world_.Drawn(), std::vector<std::string>{"5_1"});
  // The last fast step is already a crawling one, and counts.
  Tick();
  EXPECT_EQ(fly_->Mode, fmCrawl);
  EXPECT_EQ(fly_->PosX, 8);
  EXPECT_EQ(fly_->PosY, 32);
  EXPECT_EQ(fly_->StepsLeft, 32);
  Tick();
  EXPECT_EQ(fly_->PosX, 10);
  EXPECT_EQ(fly_->PosY, 35);
  EXPECT_EQ(fly_->BaseDirection, 2) << "the flight leaves the base heading alone";
}

TEST_F(FlyReturn, AnEntryStepOutsideDrawsNothingAndGoesOn) {
  // From the bottom-right corner, heading 1: still outside after a step.
  Put(*fly_, {.mode = fmEnter, .x = 1406, .y = 808, .heading = 1, .enter = 5});
  Tick();
  EXPECT_EQ(fly_->Mode, fmEnter);
  EXPECT_EQ(fly_->EnterLeft, 4);
  EXPECT_EQ(fly_->PosX, 1388);
  EXPECT_EQ(fly_->PosY, 772);
  Tick();
  EXPECT_EQ(WindowPos(), (platform::Point{1388, 772}));
  EXPECT_TRUE(world_.Drawn().empty());
}

TEST_F(FlyReturn, ALastEntryStepOutsideIsNudgedAndReplannedWithAFreshBase) {
  // Heading 8 from the bottom-right corner lands at (1370, 790): outside.
  Put(*fly_, {.mode = fmEnter, .x = 1406, .y = 808, .heading = 8, .steps = 40, .enter = 1});
  Tick();
  EXPECT_EQ(fly_->Mode, fmCrawl);
  EXPECT_EQ(fly_->PosX, 1367);
  EXPECT_EQ(fly_->PosY, 787);
  ASSERT_EQ(world_.Events("plan").size(), 1u);
  EXPECT_EQ(testing::Field(world_.Events("plan")[0], "new"), "true");
}

// No 12-unit step from the parking place lands inside, whatever the heading.
TEST_F(FlyReturn, AParkedFlyTouchedAgainParksAgain) {
  for (int heading = 1; heading <= 8; ++heading) {
    SCOPED_TRACE(heading);
    Put(*fly_, {.mode = fmAway, .x = -50, .y = -50, .heading = heading, .away = 50});
    fly_->FlyMouseMove();
    EXPECT_EQ(fly_->Mode, fmFlee);
    fly_->WobbleCount = 3;
    world_.Mark();
    Tick();
    EXPECT_EQ(fly_->Mode, fmAway);
    EXPECT_EQ(fly_->PosX, -50);
    EXPECT_EQ(fly_->PosY, -50);
    EXPECT_GE(fly_->AwayLeft, 100);
    EXPECT_TRUE(world_.Drawn().empty());
  }
}

struct TouchCase {
  const char* what;
  FlyMode mode;
  bool flyAway;
  bool flees;
};

TEST_F(FlyTick, TouchStartsAFlightInEveryModeButFleeingWhenTheSettingIsOn) {
  const TouchCase cases[] = {
      {"crawling", fmCrawl, true, true},
      {"entering", fmEnter, true, true},
      {"away", fmAway, true, true},
      {"fleeing", fmFlee, true, false},
      {"crawling, setting off", fmCrawl, false, false},
      {"entering, setting off", fmEnter, false, false},
      {"away, setting off", fmAway, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    world_.settings.flyAway = c.flyAway;
    Put(*fly_, {.mode = c.mode, .groom = 20, .away = 77, .wobble = 7});
    fly_->Timer->SetInterval(2500);
    world_.Mark();
    fly_->FlyMouseMove();
    if (c.flees) {
      EXPECT_EQ(fly_->Mode, fmFlee);
      EXPECT_EQ(fly_->GroomLeft, 0);
      EXPECT_EQ(fly_->Timer->Interval(), 10u);
      EXPECT_EQ(fly_->WobbleCount, 5);
      EXPECT_GE(fly_->AwayLeft, 100);
      EXPECT_LE(fly_->AwayLeft, 399);
      ASSERT_EQ(world_.Events("flee").size(), 1u);
      EXPECT_EQ(testing::Field(world_.Events("flee")[0], "away"), std::to_string(fly_->AwayLeft));
    } else {
      EXPECT_EQ(fly_->Mode, c.mode);
      EXPECT_EQ(fly_->GroomLeft, 20);
      EXPECT_EQ(fly_->Timer->Interval(), 2500u);
      EXPECT_EQ(fly_->AwayLeft, 77) << "not drawn again";
      EXPECT_EQ(fly_->WobbleCount, 7);
      EXPECT_TRUE(world_.Events("flee").empty());
    }
  }
}

// Through the simulated desktop: the cursor on the fly's body cuts its pause
// short, it flies off the screen, stays away and comes back in.
TEST(FlyFlee, ATouchedFlyLeavesStaysAwayAndComesBack) {
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  fly->Timer->SetEnabled(false);
  fly->StartRun(50, 4, 0, 5000);
  world.Mark();
  ASSERT_TRUE(world.desk.Perform("touch 1"));
  ASSERT_EQ(fly->Mode, fmFlee);
  const int away = fly->AwayLeft;
  world.desk.RunFor(10);
  EXPECT_EQ(world.Events("tick").size(), 1u) << "the pause is cut short";
  // 12 units a tick: off the screen well within 100 ticks.
  for (int tick = 0; tick < 100 && fly->Mode == fmFlee; ++tick)
    world.desk.RunFor(10);
  ASSERT_EQ(fly->Mode, fmAway);
  EXPECT_EQ(world.WindowOf(*fly).pos, (platform::Point{-50, -50}));
  // Placed on the away-th tick after the one in which it left.
  world.desk.RunFor(10 * (away - 1));
  EXPECT_EQ(fly->Mode, fmAway);
  EXPECT_EQ(fly->AwayLeft, 1);
  world.desk.RunFor(10);
  EXPECT_EQ(fly->Mode, fmEnter);
  EXPECT_NE(world.WindowOf(*fly).pos, (platform::Point{-50, -50}));
}

}  // namespace
}  // namespace buzzmote::clFly
