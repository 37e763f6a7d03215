// DrawFly: what reaches the window, what goes wrong, and the shared decoder
// and bitmap while a message box of one draw is open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/component/form.h"
#include "core/component/timer.h"
#include "tests/clFly/fly_world.h"
#include "tests/clFly/png_maker.h"

namespace buzzmote::clFly {
namespace {

using testing::Expected;
using testing::FlyWorld;
using testing::Put;

std::vector<std::string> AllSprites() {
  std::vector<std::string> names;
  for (int h = 1; h <= 8; ++h) {
    for (int f = 1; f <= 6; ++f)
      names.push_back(std::to_string(h) + "_" + std::to_string(f));
    for (int f = 1; f <= 5; ++f)
      names.push_back("L" + std::to_string(h) + "_" + std::to_string(f));
  }
  return names;
}

// Kept or decoded afresh, every sprite reaches the window exactly as the
// straight-alpha PNG premultiplied, 60 by 60, where the window already was.
TEST(DrawFly, EverySpriteReachesTheWindowExactlyPremultiplied) {
  for (auto keep : {SpritePresenter::Keep::DecodedSprites, SpritePresenter::Keep::Nothing}) {
    const bool keeps = keep == SpritePresenter::Keep::DecodedSprites;
    SCOPED_TRACE(keeps ? "kept" : "decoded every time");
    FlyWorld world({}, keep);
    TFlyForm* fly = world.NewFly();
    fly->Window->SetPos({-7, 33});
    std::map<std::uint64_t, std::vector<std::uint8_t>> byKey;
    const auto names = AllSprites();
    ASSERT_EQ(names.size(), 88u);
    for (int round = 0; round < 2; ++round) {
      for (const auto& name : names) {
        SCOPED_TRACE(name);
        fly->Sprite = name;
        fly->DrawFly();
        const sim::Window& w = world.WindowOf(*fly);
        ASSERT_EQ(w.content, Expected(world.desk, name));
        EXPECT_EQ(w.size, (platform::Size{60, 60}));
        EXPECT_EQ(w.pos, (platform::Point{-7, 33}));
        if (keeps) {
          // The same key always comes with the same pixels.
          ASSERT_NE(w.contentKey, 0u);
          auto [it, fresh] = byKey.emplace(w.contentKey, w.content);
          EXPECT_EQ(it->second, w.content);
        } else {
          EXPECT_EQ(w.contentKey, 0u);
        }
      }
    }
    // Frames 2 and 5 are one image; every other sprite is its own.
    if (keeps) {
      EXPECT_EQ(byKey.size(), 88u - 8u);
    }
    const auto decodes = world.presenter.GetCounts().decodes;
    EXPECT_EQ(decodes, keeps ? 88u : 1u + 2 * 88u);
  }
}

TEST(DrawFly, ALayeredWindowIsFlaggedAgainWithoutEffect) {
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  const auto before = world.WindowOf(*fly).content;
  fly->DrawFly();
  EXPECT_TRUE(world.WindowOf(*fly).layered);
  EXPECT_EQ(world.WindowOf(*fly).content, before);
  EXPECT_TRUE(world.desk.MessageBoxes().empty());
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}

struct Box {
  std::string text;
  platform::MessageIcon icon;
  friend bool operator==(const Box&, const Box&) = default;
};

std::vector<Box> BoxesOf(const sim::Desktop& desk) {
  std::vector<Box> out;
  for (const auto& b : desk.MessageBoxes()) {
    EXPECT_EQ(b.caption, "Buzzmote");
    out.push_back({b.text, b.icon});
  }
  return out;
}

// The system's own text for a refused style change, as the sim gives it.
std::string StyleRefusedText(sim::Desktop& desk, platform::WindowId window) {
  desk.SetFault(sim::Fault::LayeredStyle, true);
  EXPECT_FALSE(desk.SetLayeredStyle(window));
  std::string text = Trimmed(desk.LastErrorText());
  desk.SetFault(sim::Fault::LayeredStyle, false);
  return text;
}

constexpr const char* kNotFound = "The png image could not be loaded from the resource ID.";

TEST(DrawFly, AStyleRefusalIsToldAndTheDrawGoesOn) {
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  const std::string refused = StyleRefusedText(world.desk, fly->Window->Handle());
  ASSERT_FALSE(refused.empty());
  world.desk.SetFault(sim::Fault::LayeredStyle, true);
  fly->Sprite = "4_3";
  world.Mark();
  world.app.Guarded([&] { fly->DrawFly(); });
  EXPECT_EQ(BoxesOf(world.desk), (std::vector<Box>{{refused, platform::MessageIcon::None}}));
  EXPECT_EQ(world.WindowOf(*fly).content, Expected(world.desk, "4_3"));
  EXPECT_EQ(world.Drawn(), std::vector<std::string>{"4_3"});
}

// A window that never became layered cannot take the image either.
TEST(DrawFly, AStyleRefusalOnTheFirstDrawLeavesTheWindowEmpty) {
  FlyWorld world;
  world.desk.SetFault(sim::Fault::LayeredStyle, true);
  TFlyForm* fly = world.NewFly();
  world.desk.SetFault(sim::Fault::LayeredStyle, false);
  const std::string refused = StyleRefusedText(world.desk, fly->Window->Handle());
  // The update then fails too, for want of the style: one spell, one box.
  EXPECT_EQ(BoxesOf(world.desk), (std::vector<Box>{{refused, platform::MessageIcon::None}}));
  EXPECT_FALSE(world.WindowOf(*fly).HasContent());
  EXPECT_TRUE(fly->Timer->Enabled()) << "the fly lives on";
}

struct DrawFailureCase {
  const char* what;
  std::string sprite;
  Box box;
};

// Names outside the sprite set: the error reaches the application's report
// and the window keeps its image, size and place.
TEST(DrawFly, ASpriteThatIsNotThereIsReportedAndChangesNothing) {
  const DrawFailureCase cases[] = {
      {"direction 0", "0_1", {kNotFound, platform::MessageIcon::Stop}},
      {"direction 9", "9_1", {kNotFound, platform::MessageIcon::Stop}},
      {"crawl frame 7", "1_7", {kNotFound, platform::MessageIcon::Stop}},
      {"grooming frame 6", "L1_6", {kNotFound, platform::MessageIcon::Stop}},
      {"lower-case l", "l1_1", {kNotFound, platform::MessageIcon::Stop}},
      {"empty", "", {kNotFound, platform::MessageIcon::Stop}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FlyWorld world;
    TFlyForm* fly = world.NewFly();
    const auto before = world.WindowOf(*fly).content;
    world.Mark();
    fly->Sprite = c.sprite;
    world.app.Guarded([&] { fly->DrawFly(); });
    EXPECT_EQ(BoxesOf(world.desk), std::vector<Box>{c.box});
    EXPECT_EQ(world.WindowOf(*fly).content, before);
    EXPECT_EQ(world.WindowOf(*fly).size, (platform::Size{60, 60}));
    EXPECT_TRUE(world.Drawn().empty());
    EXPECT_FALSE(world.presenter.Leased());
  }
}

// Through the timer: the rest of the tick is skipped, the timer stays on and
// the next tick draws (and fails) again.
TEST(DrawFly, AMissingSpriteInATickIsReportedTickAfterTick) {
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  fly->Timer->SetEnabled(false);
  fly->StartRun(50, 9, 20, 10);  // grooming towards a heading that has no sprites
  world.desk.RunFor(10);
  ASSERT_EQ(BoxesOf(world.desk), (std::vector<Box>{{kNotFound, platform::MessageIcon::Stop}}));
  EXPECT_EQ(fly->GroomLeft, 19);
  EXPECT_TRUE(fly->Timer->Enabled());
  world.desk.RunFor(110);
  EXPECT_GE(world.desk.MessageBoxes().size(), 2u);
}

TEST(DrawFly, InvalidPngDataIsReportedWithTheDecodersMessage) {
  sim::Desktop desk;
  testing::ResourceOverlay overlay(desk);
  overlay.resources["1_1"] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  overlay.resources["2_1"] = testing::SolidRgba(60, 60, 255, 128, 1, 128);
  SpritePresenter presenter(overlay);
  testing::SettingsStub settings;
  Application app(desk);
  app.SetTitle("Buzzmote");
  testing::MakeMainForm(app);
  TFlyForm* fly = TFlyForm::Create(app, presenter, settings);
  ASSERT_EQ(desk.MessageBoxes().size(), 1u);
  const auto& box = desk.MessageBoxes()[0];
  EXPECT_EQ(box.icon, platform::MessageIcon::Stop);
  EXPECT_EQ(box.text.rfind("The png image is not valid: ", 0), 0u) << box.text;
  EXPECT_EQ(box.text.back(), '.');
  EXPECT_FALSE(desk.FindWindow(fly->Window->Handle())->HasContent());
  // A sprite of stated pixels reaches the window premultiplied.
  fly->Sprite = "2_1";
  fly->DrawFly();
  const auto& content = desk.FindWindow(fly->Window->Handle())->content;
  ASSERT_EQ(content.size(), 60u * 60u * 4u);
  EXPECT_EQ((std::vector<std::uint8_t>(content.begin(), content.begin() + 4)),
            (std::vector<std::uint8_t>{0, 64, 128, 128}));
}

TEST(DrawFly, ARefusedUpdateSaysNoAndKeepsThePreviousImage) {
  FlyWorld world;
  TFlyForm* fly = world.NewFly();
  const auto before = world.WindowOf(*fly).content;
  world.desk.SetFault(sim::Fault::LayeredUpdate, true);
  fly->Sprite = "6_6";
  world.Mark();
  world.app.Guarded([&] { fly->DrawFly(); });
  EXPECT_EQ(BoxesOf(world.desk), (std::vector<Box>{{"No!!!!!", platform::MessageIcon::None}}));
  EXPECT_EQ(world.WindowOf(*fly).content, before);
  EXPECT_TRUE(world.Drawn().empty());
  EXPECT_FALSE(world.presenter.Leased());
  world.desk.SetFault(sim::Fault::LayeredUpdate, false);
  fly->DrawFly();
  EXPECT_EQ(world.WindowOf(*fly).content, Expected(world.desk, "6_6"));
}

// Three flies crawling at a 10 ms pace, message boxes that stay open 300 ms,
// and a helper timer of the test's own that acts while the boxes are open.
class DrawWhileBoxOpen : public ::testing::Test {
 protected:
  DrawWhileBoxOpen() : world_(Options()) {
    for (int i = 0; i < 3; ++i) {
      TFlyForm* fly = world_.NewFly();
      fly->Timer->SetEnabled(false);
      Put(*fly, {.x = 300.0 + 200 * i, .y = 400, .heading = 4, .steps = 1000});
      fly->StartRun(1000, 4, 0, 10);
      flies_.push_back(fly);
    }
    world_.Mark();
  }
  static sim::DesktopOptions Options() {
    sim::DesktopOptions options;
    options.msgboxMs = 300;
    return options;
  }
  // Runs `act` once, `afterMs` from now, inside whatever loop is running then.
  void At(std::int64_t afterMs, std::function<void()> act) {
    auto* timer = new Timer(world_.app, world_.app.MainForm());
    timer->SetInterval(static_cast<unsigned>(afterMs));
    timer->SetOnTimer([timer, act = std::move(act)] {
      timer->SetEnabled(false);
      act();
    });
  }
  // Every fly whose window is still there shows the sprite it last drew.
  void ExpectWindowsShowTheirLastDraw() {
    for (TFlyForm* fly : flies_) {
      if (!fly->HasWindow()) continue;
      std::string last;
      for (const auto& line : world_.Events("draw"))
        if (testing::Field(line, "fly") == fly->Window->Name())
          last = testing::Field(line, "sprite");
      ASSERT_FALSE(last.empty());
      EXPECT_EQ(world_.WindowOf(*fly).content, Expected(world_.desk, last)) << last;
    }
  }

  FlyWorld world_;
  std::vector<TFlyForm*> flies_;
};

// The box of a refused update opens while its draw holds the shared decoder
// and bitmap: draws inside its loop work on objects of their own.
TEST_F(DrawWhileBoxOpen, DrawsInsideANoBoxUseObjectsOfTheirOwn) {
  world_.desk.SetFault(sim::Fault::LayeredUpdate, true);
  bool leasedInside = false;
  std::size_t drawsInside = 0;
  At(15, [&] { world_.desk.SetFault(sim::Fault::LayeredUpdate, false); });
  At(100, [&] {
    leasedInside = world_.presenter.Leased();
    drawsInside = world_.Events("draw").size();
    EXPECT_GT(world_.desk.OpenMessageBoxes(), 0);
    ExpectWindowsShowTheirLastDraw();
  });
  world_.desk.RunFor(2000);
  EXPECT_TRUE(leasedInside);
  EXPECT_GT(drawsInside, 10u);
  EXPECT_GT(world_.presenter.GetCounts().ownPairs, 10u);
  EXPECT_EQ(world_.desk.OpenMessageBoxes(), 0);
  EXPECT_FALSE(world_.presenter.Leased());
  // Once every box is closed, draws go back to the shared pair.
  const auto own = world_.presenter.GetCounts().ownPairs;
  world_.desk.RunFor(500);
  EXPECT_EQ(world_.presenter.GetCounts().ownPairs, own);
  ExpectWindowsShowTheirLastDraw();
}

// The box of a refused style opens before the draw touches the shared pair.
TEST_F(DrawWhileBoxOpen, DrawsInsideAStyleBoxShareThePair) {
  world_.desk.SetFault(sim::Fault::LayeredStyle, true);
  At(15, [&] { world_.desk.SetFault(sim::Fault::LayeredStyle, false); });
  world_.desk.RunFor(2000);
  EXPECT_GT(world_.Events("draw").size(), 100u);
  EXPECT_EQ(world_.presenter.GetCounts().ownPairs, 0u);
  ExpectWindowsShowTheirLastDraw();
}

// A fly's window destroyed while a box of its own draw is open: the draw and
// the tick end without touching it, and the other flies go on.
class DestroyWhileBoxOpen : public DrawWhileBoxOpen {
 protected:
  void Run(sim::Fault fault) {
    world_.desk.SetFault(fault, true);
    TFlyForm* first = flies_.front();  // the first to tick, and so the outermost box
    first->StepsLeft = 1;              // its tick would plan after the draw
    const platform::WindowId id = first->Window->Handle();
    const auto timers = world_.desk.TimerCount();
    int openBoxes = 0;
    At(15, [&] {
      openBoxes = world_.desk.OpenMessageBoxes();
      Destroy(first->Window);
      world_.desk.SetFault(fault, false);
    });
    world_.desk.RunFor(2000);
    EXPECT_GT(openBoxes, 0);
    EXPECT_EQ(world_.desk.FindWindow(id), nullptr);
    EXPECT_EQ(world_.desk.TimerCount(), timers - 1);
    world_.Mark();
    world_.desk.RunFor(100);
    for (std::size_t i = 1; i < flies_.size(); ++i) {
      EXPECT_TRUE(flies_[i]->HasWindow());
      EXPECT_GT(flies_[i]->PosX, 300.0 + 200 * static_cast<double>(i) + 10);
    }
    EXPECT_GE(world_.Events("tick").size(), 2 * 9u);
  }
};

TEST_F(DestroyWhileBoxOpen, StyleBox) {
  Run(sim::Fault::LayeredStyle);
}
TEST_F(DestroyWhileBoxOpen, NoBox) {
  Run(sim::Fault::LayeredUpdate);
}

}  // namespace
}  // namespace buzzmote::clFly
