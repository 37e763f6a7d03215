/*
 * Checks the roster functions against FakeOs: the name rule for fly windows, clearing every fly,
 * setting the band of every fly, and making flies at start and from the menu. Flies are Fly-kind
 * forms named with the frmPngFly prefix, each with a running timer. Factory also records the band
 * asked for each fly and can post a message to the Probe after each one. Probe counts kCount
 * messages and clears the flies on kClearAll, so a test can see whether waiting messages ran
 * between two flies.
 */
#include "core/main/roster.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/component/form.h"
#include "core/component/timer.h"
#include "core/desktop/desktop.h"
#include "tests/main/fake_os.h"

namespace buzzmote::main {
namespace {

using platform::WindowKind;

// Only FlyFromCursor is overridden; it is the settings object handed to every factory call.
struct NoSettings : clFly::FlySettings {
  bool FlyFromCursor() const override { return true; }
};

// A form that counts the messages it gets and can clear the flies when told.
class Probe : public Form {
 public:
  // Private message numbers that Message compares against; they carry no other meaning.
  static constexpr unsigned kCount = 9001;
  static constexpr unsigned kClearAll = 9002;
  explicit Probe(Application& app) : Form(app, &app, WindowKind::MainForm) { SetName("frmMain"); }
  void Message(unsigned msg) override {
    if (msg == kCount) ++messages;
    // The count is raised before onCount runs, so the callback already sees this message counted.
    if (msg == kCount && onCount) onCount();
    if (msg == kClearAll) CloseAllFlies(App());
  }
  int messages = 0;
  std::function<void()> onCount;
};

class RosterTest : public ::testing::Test {
 protected:
  // A stand-in fly: a named window with a running timer of its own.
  Form* MakeFly(std::string_view name, bool topmost = true) {
    auto* fly = new Form(app, &app, WindowKind::Fly);
    fly->SetName(name);
    auto* timer = new Timer(app, fly);
    timer->SetInterval(10);
    timer->SetOnTimer([] {});
    desktop::SetDesktopOwner(os, fly->Handle());
    desktop::SetTopmost(os, fly->Handle(), topmost);
    return fly;
  }

  // With postEach 0 nothing is posted; otherwise each made fly posts that message to the probe
  // once.
  FlyFactory Factory(unsigned postEach = 0) {
    return [this, postEach](const clFly::FlySettings&, bool topmost) {
      MakeFly("frmPngFly" + std::to_string(++made), topmost);
      bands.push_back(topmost);
      if (postEach) os.PostMessage(probe->Handle(), postEach);
    };
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (Component* c : app.Components())
      names.push_back(c->Name());
    return names;
  }

  fakes::FakeOs os;
  Application app{os};
  Probe* probe = new Probe(app);
  NoSettings settings;
  int made = 0;
  std::vector<bool> bands;
};

// The prefix is case-sensitive and must start the name: "frmPngFly" alone counts, while a shorter
// name, other letter case or a leading character does not.
TEST_F(RosterTest, FlyWindowsAreFormsNamedWithThePrefixAtTheStart) {
  struct {
    const char* name;
    bool fly;
  } cases[] = {{"frmPngFly12345678", true},
               {"frmPngFly", true},
               {"FRMPNGFLY1", false},
               {"frmpngfly1", false},
               {"xfrmPngFly1", false},
               {"frmPngFl", false},
               {"", false}};
  for (auto c : cases) {
    Form* form = new Form(app, &app, WindowKind::Fly);
    form->SetName(c.name);
    EXPECT_EQ(IsFlyWindow(*form), c.fly) << c.name;
    Destroy(form);
  }
  EXPECT_FALSE(IsFlyWindow(*probe)) << "the main form";
  Timer* timer = new Timer(app, &app);
  timer->SetName("frmPngFly1");
  EXPECT_FALSE(IsFlyWindow(*timer)) << "only forms are flies";
}

// The three running timers belong to the three frmPngFly forms. A hidden fly is still cleared,
// while a form with another name and a non-form timer with the prefix both survive.
TEST_F(RosterTest, ClearingDestroysEveryFlyWindowWithItsTimerAndNothingElse) {
  MakeFly("frmPngFly1");
  Form* hidden = MakeFly("frmPngFly2");
  hidden->Close();  // a double-clicked fly: hidden, still running
  auto* other = new Form(app, &app, WindowKind::Fly);
  other->SetName("frmOther");
  MakeFly("frmPngFly3");
  auto* notAForm = new Timer(app, &app);
  notAForm->SetName("frmPngFly4");
  ASSERT_EQ(os.liveTimers.size(), 3u);

  CloseAllFlies(app);

  EXPECT_EQ(Names(), (std::vector<std::string>{"frmMain", "frmOther", "frmPngFly4"}));
  EXPECT_TRUE(os.liveTimers.empty());
  EXPECT_EQ(os.liveWindows.size(), 3u);  // application, main form, frmOther
}

// With no fly present, neither call reaches the platform at all.
TEST_F(RosterTest, WithNoFliesClearingAndTopmostDoNothing) {
  std::size_t before = os.calls.size();
  CloseAllFlies(app);
  ApplyTopmostToAll(app, false);
  EXPECT_EQ(os.calls.size(), before);
  EXPECT_EQ(Names(), std::vector<std::string>{"frmMain"});
}

// The later fly is handled first, and each fly gets its owner before its band; its visibility
// stays as it was.
TEST_F(RosterTest, TopmostWalksDownwardOwnerFirstHiddenFliesIncluded) {
  Form* a = MakeFly("frmPngFly1");
  Form* b = MakeFly("frmPngFly2");
  b->Close();
  os.calls.clear();

  ApplyTopmostToAll(app, false);

  auto id = [](Form* f) { return std::to_string(f->Handle().value); };
  EXPECT_EQ(os.calls, (std::vector<std::string>{"owner " + id(b), "topmost " + id(b) + " off",
                                                "owner " + id(a), "topmost " + id(a) + " off"}));
  EXPECT_TRUE(os.topmost.empty());
  EXPECT_FALSE(b->Visible()) << "the steps do not show a hidden fly";
}

// The band callback says false, so every start fly lands outside the topmost band, and each posted
// kCount runs before the next fly is made.
TEST_F(RosterTest, StartFliesLetWaitingMessagesRunAfterEachOne) {
  CreateStartFlies(app, Factory(Probe::kCount), settings, 3, [] { return false; });
  EXPECT_EQ(made, 3);
  EXPECT_EQ(probe->messages, 3);
  EXPECT_EQ(bands, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(os.topmost.empty());
}

// Every fly's message clears it before the next one, yet all four are still made and none remains.
TEST_F(RosterTest, StartFliesCountOnlyWhatTheyMadeWhenAHandlerClearsInBetween) {
  CreateStartFlies(app, Factory(Probe::kClearAll), settings, 4, [] { return true; });
  EXPECT_EQ(made, 4);
  // Each fly is cleared by the message its making posted, the last one too.
  EXPECT_EQ(Names(), std::vector<std::string>{"frmMain"});
}

// The band is asked once per fly in making order, so the alternating answers give true, false,
// true.
TEST_F(RosterTest, StartFliesAskTheBandForEveryFly) {
  bool onTop = true;
  CreateStartFlies(app, Factory(), settings, 3, [&] {
    bool now = onTop;
    onTop = !onTop;
    return now;
  });
  EXPECT_EQ(bands, (std::vector<bool>{true, false, true}));
}

// A close taken between two start-up flies ends the start, even where the
// waiting messages never run out, as when a pass over many flies' timers
// outlasts their interval: here a message that posts itself again.
enum class Ending { QuitMessage, SessionEnd };

class StartFliesEnding : public RosterTest, public ::testing::WithParamInterface<Ending> {};

// Each kCount posts another, so the queue never empties; on the second echo the end is signalled,
// and only the first fly may exist.
TEST_P(StartFliesEnding, EndsTheStartThoughMessagesNeverRunOut) {
  int echoes = 0;
  probe->onCount = [&] {
    // Bounded, so that a loop that never ends fails rather than hangs.
    if (echoes++ < 10'000) os.PostMessage(probe->Handle(), Probe::kCount);
    if (echoes != 2) return;
    if (GetParam() == Ending::QuitMessage) {
      app.Terminate();
    } else {
      os.sink->OnEndSession(true);
    }
  };
  CreateStartFlies(app, Factory(Probe::kCount), settings, 5, [] { return true; });
  EXPECT_EQ(made, 1) << "flies made after the end";
  EXPECT_LE(echoes, 3) << "the loop ran on after the end";
  EXPECT_TRUE(app.Terminated());
}

INSTANTIATE_TEST_SUITE_P(Endings, StartFliesEnding,
                         ::testing::Values(Ending::QuitMessage, Ending::SessionEnd),
                         [](const auto& info) {
                           return info.param == Ending::QuitMessage ? "QuitMessage" : "SessionEnd";
                         });

// Zero and a negative count both make no fly and leave made at 0.
TEST_F(RosterTest, NoStartFliesForACountBelowOne) {
  for (int count : {0, -3}) {
    CreateStartFlies(app, Factory(), settings, count, [] { return true; });
    EXPECT_EQ(made, 0) << count;
  }
}

// Menu flies always go in the topmost band, and their posts wait in the queue until the test runs
// it.
TEST_F(RosterTest, MenuFliesAreTopmostAndNothingRunsBetweenThem) {
  AddFlies(Factory(Probe::kCount), settings, 5);
  EXPECT_EQ(made, 5);
  EXPECT_EQ(bands, std::vector<bool>(5, true));
  EXPECT_EQ(probe->messages, 0);
  os.RunQueue();
  EXPECT_EQ(probe->messages, 5);
}

}  // namespace
}  // namespace buzzmote::main
