// The Linux desktop's message loop, run in this process on a virtual X
// server: what one loop over ProcessMessage takes when the ticks are slow,
// the timers inside a message box, and the count that SIGUSR1 asks for.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backends/x11/x11.h"
#include "core/clFly/fly_form.h"
#include "core/component/application.h"
#include "core/component/timer.h"
#include "core/main/roster.h"
#include "tests/x11/xfixture.h"

namespace buzzmote::x11test {
namespace {

using namespace std::chrono_literals;

// Thrown by a handler once a loop has gone on far longer than it may. It is
// no std::exception, so it passes the program's error report and comes out
// where the loop was called.
struct LoopRanAway {};

struct NoFlee : clFly::FlySettings {
  bool FlyFromCursor() const override { return false; }
};

class DesktopLoop : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_XVFB(x_);
    setenv("DISPLAY", x_.Display().c_str(), 1);
    os_ = x11::OpenDesktop(1, argv_);
    ASSERT_NE(os_, nullptr);
    app_ = std::make_unique<Application>(*os_);
  }
  void TearDown() override {
    app_.reset();
    os_.reset();
  }

  // A timer of the program whose every tick takes `tick` and is counted in
  // `ticks`; past `limit` ticks in all it ends the loop it runs in.
  Timer& SlowTimer(std::chrono::milliseconds tick, int& ticks, int limit = 200) {
    auto* timer = new Timer(*app_, app_.get());
    timer->SetInterval(10);
    timer->SetOnTimer([this, tick, &ticks, limit] {
      ++ticks;
      if (++allTicks_ > limit) throw LoopRanAway{};
      std::this_thread::sleep_for(tick);
    });
    return *timer;
  }

  // Waits for the timers to have fallen due; the loops below begin then.
  static void LetThemFallDue() { std::this_thread::sleep_for(30ms); }

  XServer x_;
  char name_[16] = "x11_loop_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<platform::Platform> os_;
  std::unique_ptr<Application> app_;
  int allTicks_ = 0;
};

TEST_F(DesktopLoop, ALoopOverProcessMessageTakesEachTimerThatWasDueOnce) {
  struct Case {
    const char* what;
    int timers;
    std::chrono::milliseconds tick;
  };
  const Case cases[] = {
      {"quick ticks", 3, 0ms},
      {"each tick outlasts the interval", 3, 15ms},
      {"a pass outlasts the grid and the interval", 10, 3ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> ticks(c.timers, 0);
    std::vector<Timer*> timers;
    for (int& t : ticks)
      timers.push_back(&SlowTimer(c.tick, t));
    LetThemFallDue();
    try {
      app_->ProcessMessages();
    } catch (const LoopRanAway&) {
      ADD_FAILURE() << "the loop did not end";
    }
    EXPECT_EQ(ticks, std::vector<int>(c.timers, 1));
    for (Timer* t : timers)
      Destroy(t);
    allTicks_ = 0;
  }
}

TEST_F(DesktopLoop, StartUpCompletesWhenAPassOverTheFliesTimersOutlastsTheGrid) {
  // Each start-up fly runs the loop once it is made; every tick takes 4 ms,
  // so from the third fly on a pass over their timers outlasts both the
  // 10 ms frame the timers are served in and the 10 ms interval.
  constexpr int kFlies = 12;
  std::vector<int> ticks(kFlies, 0);
  int made = 0;
  const main::FlyFactory makeFly = [&](const clFly::FlySettings&, bool) {
    SlowTimer(4ms, ticks[made++], /*limit=*/2000);
    std::this_thread::sleep_for(10ms);  // the time a fly takes to be made and shown
  };
  const NoFlee settings;
  try {
    main::CreateStartFlies(*app_, makeFly, settings, kFlies, [] { return true; });
  } catch (const LoopRanAway&) {
    FAIL() << "the start-up loop did not end after " << allTicks_ << " ticks";
  }
  EXPECT_EQ(made, kFlies);
  // Each loop took at most one tick of each fly made before it.
  for (int i = 0; i < kFlies; ++i)
    EXPECT_LE(ticks[i], kFlies - i) << "fly " << i;

  // Afterwards the timers go on as before, in the program's own loop.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.start(5000);
  const std::vector<int> before = ticks;
  auto allTickedAgain = [&] {
    for (int i = 0; i < kFlies; ++i)
      if (ticks[i] == before[i]) return false;
    return true;
  };
  while (!allTickedAgain() && watchdog.isActive())
    app_->HandleMessage();
  EXPECT_TRUE(allTickedAgain());
}

TEST_F(DesktopLoop, TimersGoOnInAMessageBoxThatATickOpened) {
  int others = 0;
  bool boxOpen = false;
  int othersWhileOpen = 0;
  bool boxShown = false;
  auto* opener = new Timer(*app_, app_.get());
  opener->SetInterval(10);
  opener->SetOnTimer([&] {
    if (boxShown) return;
    boxShown = true;
    boxOpen = true;
    os_->MessageBox("Buzzmote", "a box", platform::MessageIcon::None);
    boxOpen = false;
  });
  auto* other = new Timer(*app_, app_.get());
  other->SetInterval(10);
  other->SetOnTimer([&] {
    ++others;
    if (!boxOpen) return;
    // The user presses OK once the other timer has ticked thrice under the box.
    if (++othersWhileOpen == 3)
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  // Should the timers stand still, the box closes after a while all the same.
  QTimer rescue;
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  rescue.start(5000);
  while (!(boxShown && !boxOpen) && rescue.isActive())
    app_->HandleMessage();
  EXPECT_TRUE(boxShown);
  EXPECT_FALSE(boxOpen);
  EXPECT_EQ(othersWhileOpen, 3);
}

TEST_F(DesktopLoop, Sigusr1WritesTheTimerEventsDeliveredSoFarAndTheProgramGoesOn) {
  std::vector<int> ticks(3, 0);
  std::vector<Timer*> timers;
  for (int& t : ticks)
    timers.push_back(&SlowTimer(0ms, t));
  LetThemFallDue();
  app_->ProcessMessages();
  ASSERT_EQ(ticks, std::vector<int>(3, 1));
  for (Timer* t : timers)
    Destroy(t);

  raise(SIGUSR1);
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.start(5000);
  std::string said;
  while (said.find("delivered") == std::string::npos && watchdog.isActive()) {
    testing::internal::CaptureStderr();
    app_->HandleMessage();
    said += testing::internal::GetCapturedStderr();
  }
  EXPECT_NE(said.find("buzzmote: 3 timer events delivered\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace buzzmote::x11test
