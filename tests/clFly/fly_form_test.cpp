// A fly's life as a whole: creation, first show, close, topmost, destruction.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/component/component.h"
#include "core/component/error.h"
#include "core/component/timer.h"
#include "tests/clFly/fly_world.h"

namespace buzzmote::clFly {
namespace {

using testing::Field;
using testing::FlyWorld;

struct FirstShowCase {
  platform::Size screen;
  platform::Point centre;
};

TEST(FlyForm, FirstShowPlacesTheFlyAtTheScreenCentreAndDrawsSprite1_1) {
  const FirstShowCase cases[] = {
      {{1920, 1080}, {960, 540}},
      {{1365, 768}, {682, 384}},  // integer division drops the half
      {{1366, 767}, {683, 383}},
      {{801, 601}, {400, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen.width) + "x" + std::to_string(c.screen.height));
    FlyWorld world(c.screen, {c.screen.width, c.screen.height - 40});
    TFlyForm* fly = world.NewFly();
    const sim::Window& w = world.WindowOf(*fly);
    EXPECT_EQ(fly->PosX, c.centre.x);
    EXPECT_EQ(fly->PosY, c.centre.y);
    EXPECT_EQ(w.pos, c.centre);
    EXPECT_TRUE(w.visible);
    EXPECT_TRUE(w.ownerIsDesktop);
    EXPECT_TRUE(w.layered);
    EXPECT_EQ(w.size, (platform::Size{60, 60}));
    EXPECT_EQ(w.constantAlpha, 255);
    EXPECT_EQ(fly->Alpha, 255);
    // Whatever heading the first plan chose, the first sprite is 1_1.
    EXPECT_EQ(world.Drawn(), std::vector<std::string>{"1_1"});
    EXPECT_EQ(w.content, testing::Expected(world.desk, "1_1"));
    // The application's own window carries no taskbar button.
    EXPECT_FALSE(world.desk.FindWindow(world.app.Handle())->visible);
    // First plan made, timer armed with its pause.
    EXPECT_GE(fly->BaseDirection, 1);
    EXPECT_LE(fly->BaseDirection, 8);
    EXPECT_TRUE(fly->Timer->Enabled());
    EXPECT_GE(fly->Timer->Interval(), 1u);
    EXPECT_LE(fly->Timer->Interval(), 5999u);
    // Placed before the first plan.
    const auto& lines = world.desk.TraceLines();
    auto fly_at = std::find_if(lines.begin(), lines.end(),
                               [](const auto& l) { return Field(l, "ev") == "fly"; });
    auto plan_at = std::find_if(lines.begin(), lines.end(),
                                [](const auto& l) { return Field(l, "ev") == "plan"; });
    ASSERT_NE(fly_at, lines.end());
    EXPECT_LT(fly_at, plan_at);
    EXPECT_EQ(Field(*fly_at, "x"), std::to_string(c.centre.x));
    EXPECT_EQ(Field(*fly_at, "y"), std::to_string(c.centre.y));
  }
}

TEST(FlyForm, IsNamedAfterTheTickCountAndARandomNumber) {
  FlyWorld world;
  const std::string tick = std::to_string(world.desk.TickCount());
  TFlyForm* fly = world.NewFly();
  const std::string& name = fly->Window->Name();
  ASSERT_EQ(name.rfind("frmPngFly" + tick, 0), 0u) << name;
  const std::string number = name.substr(9 + tick.size());
  ASSERT_FALSE(number.empty());
  EXPECT_TRUE(number == "0" || number[0] != '0') << "no leading zeros: " << name;
  EXPECT_LE(std::stoi(number), 9998);
  EXPECT_EQ(world.WindowOf(*fly).text, name);
  EXPECT_EQ(world.app.FindComponent(name), fly->Window);
}

TEST(FlyForm, StaysOnItsFirstSpriteForTheWholeFirstPause) {
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  const auto pause = static_cast<std::int64_t>(fly->Timer->Interval());
  world.Mark();
  world.desk.RunFor(pause - 1);
  EXPECT_TRUE(world.Events("tick").empty());
  EXPECT_EQ(world.WindowOf(*fly).pos, (platform::Point{960, 540}));
  world.desk.RunFor(1);
  EXPECT_EQ(world.Events("tick").size(), 1u);
}

// Flies made within one millisecond differ only by their random numbers; a
// number already taken is drawn again.
TEST(FlyForm, FliesMadeInOneMillisecondAllGetNamesOfTheirOwn) {
  FlyWorld world;
  std::set<std::string> names;
  for (int i = 0; i < 1000; ++i)
    names.insert(world.NewFly()->Window->Name());
  EXPECT_EQ(names.size(), 1000u);
  EXPECT_EQ(world.desk.Flies().size(), 1000u);
}

struct TakenCase {
  int taken;  // how many of the next draws give names already in use
  bool clash;
};

// A name in use by any of the application's components (compared without
// case) is drawn again, up to eight draws; after that the clash is an error
// that reaches the caller and leaves nothing behind.
TEST(FlyForm, ANameTakenByEveryDrawIsAClashThatLeavesNothingBehind) {
  const TakenCase cases[] = {{0, false}, {1, false}, {7, false}, {8, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.taken) + " taken");
    FlyWorld world;
    RandomGenerator r = testing::ReseedAlike(world);
    const std::string stem = "FRMPNGFLY" + std::to_string(world.desk.TickCount());
    std::vector<std::string> draws;
    for (int i = 0; i < 8; ++i)
      draws.push_back(stem + std::to_string(r.Next(9999)));
    for (int i = 0; i < c.taken; ++i)
      (new Component(&world.app))->SetName(draws[i]);
    const auto windows = world.desk.Windows().size();
    const auto components = world.app.Components().size();
    try {
      TFlyForm* fly = world.NewFly();
      EXPECT_FALSE(c.clash);
      std::string expected = "frmPngFly" + draws[c.taken].substr(9);
      EXPECT_EQ(fly->Window->Name(), expected);
    } catch (const Error& e) {
      EXPECT_TRUE(c.clash);
      EXPECT_EQ(std::string(e.what()),
                "A component named frmPngFly" + draws[7].substr(9) + " already exists");
      EXPECT_EQ(world.desk.Windows().size(), windows);
      EXPECT_EQ(world.desk.TimerCount(), 0u);
      EXPECT_EQ(world.app.Components().size(), components);
    }
  }
}

// The process ends (the tray's Exit, say) while a box of the first draw is
// open: the half-built fly goes with its window, and nothing is left behind
// that would call into it.
TEST(FlyForm, TheProcessEndingDuringTheFirstShowTakesTheHalfBuiltFlyWithIt) {
  sim::DesktopOptions options;
  options.msgboxMs = 100;
  FlyWorld world(options);
  auto* exit = new Timer(world.app, world.app.MainForm());
  exit->SetInterval(50);
  exit->SetOnTimer([] { throw Halt{255}; });
  world.desk.SetFault(sim::Fault::LayeredStyle, true);
  const auto windows = world.desk.Windows().size();
  try {
    world.NewFly();
    ADD_FAILURE() << "the fly was made";
  } catch (const Halt& halt) {
    EXPECT_EQ(halt.exitCode, 255);
  }
  EXPECT_EQ(world.desk.Windows().size(), windows);
  EXPECT_EQ(world.desk.TimerCount(), 1u) << "only the exit timer";
  EXPECT_EQ(world.desk.OpenMessageBoxes(), 0);
  EXPECT_TRUE(world.desk.Flies().empty());
}

TEST(FlyForm, DoubleClickHidesTheFlyWhileItsBehaviourGoesOn) {
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  fly->SetTopmost(true);
  ASSERT_TRUE(world.desk.Perform("dblclick-fly 1"));
  EXPECT_FALSE(world.WindowOf(*fly).visible);
  EXPECT_EQ(world.Events("hide").size(), 1u);
  world.Mark();
  world.desk.RunFor(20000);
  EXPECT_FALSE(world.WindowOf(*fly).visible);
  EXPECT_GT(world.Events("tick").size(), 100u);
  EXPECT_FALSE(world.Events("draw").empty());
  EXPECT_NE(world.WindowOf(*fly).pos, (platform::Point{960, 540}));
}

TEST(FlyForm, SetTopmostKeepsTheDesktopAsOwner) {
  for (bool topmost : {true, false, true}) {
    SCOPED_TRACE(topmost);
    FlyWorld world;
    TFlyForm* fly = world.NewFly();
    fly->SetTopmost(!topmost);
    fly->SetTopmost(topmost);
    EXPECT_EQ(world.WindowOf(*fly).topmost, topmost);
    EXPECT_TRUE(world.WindowOf(*fly).ownerIsDesktop);
    EXPECT_EQ(world.WindowOf(*fly).pos, (platform::Point{960, 540}));
  }
}

// Whichever way a fly ends, its timer goes first and nothing is freed twice.
TEST(FlyForm, EndsWithItsWindowFreeingTimerThenWindow) {
  enum class How { DestroyWindow, DeleteFly };
  for (How how : {How::DestroyWindow, How::DeleteFly}) {
    SCOPED_TRACE(how == How::DestroyWindow ? "window destroyed" : "fly deleted");
    FlyWorld world;
    TFlyForm* fly = world.NewFly();
    TFlyForm* other = world.NewFly();
    const auto timers = world.desk.TimerCount();
    const platform::WindowId id = fly->Window->Handle();
    world.Mark();
    if (how == How::DestroyWindow) {
      Destroy(fly->Window);
    } else {
      delete fly;
    }
    EXPECT_EQ(world.desk.FindWindow(id), nullptr);
    EXPECT_EQ(world.desk.TimerCount(), timers - 1);
    EXPECT_EQ(world.Events("destroy").size(), 1u);
    // The other fly goes on.
    world.desk.RunFor(6000);
    EXPECT_TRUE(other->HasWindow());
    EXPECT_FALSE(world.Events("tick").empty());
  }
}

TEST(FlyForm, EndsWithTheApplication) {
  sim::Desktop desk;
  SpritePresenter presenter(desk);
  testing::SettingsStub settings;
  {
    Application app(desk);
    testing::MakeMainForm(app);
    for (int i = 0; i < 5; ++i)
      TFlyForm::Create(app, presenter, settings);
    desk.RunFor(3000);
    EXPECT_EQ(desk.Flies().size(), 5u);
  }
  EXPECT_TRUE(desk.Flies().empty());
  EXPECT_EQ(desk.TimerCount(), 0u);
}

}  // namespace
}  // namespace buzzmote::clFly
